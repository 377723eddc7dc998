#pragma once
// Recordings that choose the stand-in's identification answer: a WAV file
// whose samples carry a marker followed by the answer's JSON text and a zero
// byte. The identification endpoints answer that JSON as it stands, so a
// test's fake microphone picks the outcome it wants.
#include <QByteArray>
#include <QtEndian>
#include <cstring>
#include <optional>

namespace standin {

inline const QByteArray& identifyAnswerMarker() {
    static const QByteArray m = QByteArrayLiteral("VEXA-STANDIN-ANSWER:");
    return m;
}

// A WAV file of `totalBytes` bytes (44-byte header, then the marker, the
// answer and silence); an empty answer gives plain silence.
inline QByteArray identifyRecording(const QByteArray& answerJson, int totalBytes) {
    QByteArray data;
    if (!answerJson.isEmpty()) data = identifyAnswerMarker() + answerJson + '\0';
    const int size = qMax(totalBytes, 0);
    QByteArray out(size, '\0');
    QByteArray header(44, '\0');
    char* h = header.data();
    const quint32 dataBytes = quint32(qMax(size - 44, 0));
    memcpy(h, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataBytes, h + 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(2, h + 22);
    qToLittleEndian<quint32>(44100, h + 24);
    qToLittleEndian<quint32>(44100 * 4, h + 28);
    qToLittleEndian<quint16>(4, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, h + 40);
    memcpy(out.data(), header.constData(), size_t(qMin(size, 44)));
    if (size > 44) memcpy(out.data() + 44, data.constData(), size_t(qMin<qsizetype>(data.size(), size - 44)));
    return out;
}

// The answer JSON a recording carries, if any.
inline std::optional<QByteArray> identifyAnswerIn(const QByteArray& upload) {
    const qsizetype at = upload.indexOf(identifyAnswerMarker());
    if (at < 0) return std::nullopt;
    const qsizetype from = at + identifyAnswerMarker().size();
    const qsizetype end = upload.indexOf('\0', from);
    if (end < 0) return std::nullopt;
    return upload.mid(from, end - from);
}

}  // namespace standin
