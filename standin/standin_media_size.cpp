/*
 * Grows successful media replies to a minimum size that is kept per server, in one map keyed by
 * the server's address. Setting a minimum stores an entry, padding a reply looks it up, and a
 * reset or the server's destruction removes it. A server without an entry reads as zero, which
 * leaves its replies alone.
 */
#include "standin_media_size.h"
#include "standin_server.h"

#include <QHash>

namespace {
struct Minimums {
    qint64 audio = 0;
    qint64 cover = 0;
};
QHash<const StandinServer*, Minimums>& minimums() {
    static QHash<const StandinServer*, Minimums> m;
    return m;
}

// Spreads the number over four bytes of seven bits, high byte first, as ID3v2 sizes require. For
// example, 5990 gives 00 00 2E 66, since 46 * 128 + 102 = 5990.
QByteArray syncsafe(quint32 n) {
    QByteArray b(4, 0);
    for (int i = 3; i >= 0; --i) {
        b[i] = static_cast<char>(n & 0x7f);
        n >>= 7;
    }
    return b;
}

void padMp3(QByteArray& body, qint64 minimum) {
    const qint64 padding = minimum - body.size() - 10;
    if (padding <= 0)
        return;
    body.prepend(id3PaddingTag(padding));
}

void padJpeg(QByteArray& body, qint64 minimum) {
    if (body.size() < 2 || static_cast<uchar>(body[0]) != 0xFF || static_cast<uchar>(body[1]) != 0xD8)
        return;
    QByteArray segments;
    qint64 missing = minimum - body.size();
    while (missing > 0) {
        // The length field counts its own two bytes, so 65533 data bytes is the most it can hold.
        // Each segment adds four bytes beyond its data: with 10 missing, 6 spaces fill the gap
        // exactly.
        const int data = static_cast<int>(qMin<qint64>(65533, qMax<qint64>(1, missing - 4)));
        segments += QByteArray("\xFF\xFE", 2);
        segments += static_cast<char>(((data + 2) >> 8) & 0xFF);
        segments += static_cast<char>((data + 2) & 0xFF);
        segments += QByteArray(data, ' ');
        missing -= data + 4;
    }
    body.insert(2, segments);
}
}  // namespace

QByteArray id3PaddingTag(qint64 padding) {
    QByteArray tag("ID3\x03\x00\x00", 6);
    tag += syncsafe(static_cast<quint32>(padding));
    tag += QByteArray(padding, '\0');
    return tag;
}

void setStandinMinimumMediaBytes(StandinServer& server, qint64 audioBytes, qint64 coverBytes) {
    minimums().insert(&server, Minimums{audioBytes, coverBytes});
}

void padStandinMedia(const StandinServer& server, StandinReply& reply, StandinMediaKind kind) {
    if (reply.status != 200)
        return;
    const Minimums m = minimums().value(&server);
    const qint64 minimum = kind == StandinMediaKind::Audio ? m.audio : m.cover;
    if (minimum <= reply.body.size())
        return;
    if (kind == StandinMediaKind::Audio)
        padMp3(reply.body, minimum);
    else
        padJpeg(reply.body, minimum);
}

void registerMediaSizeRoutes(StandinServer& server) {
    StandinServer* key = &server;
    server.onReset([key] { minimums().remove(key); });
    // The address serves only as a key here and is never dereferenced. Without this, a later
    // server at the same address would inherit the old minimums.
    QObject::connect(&server, &QObject::destroyed, [key] { minimums().remove(key); });
}
