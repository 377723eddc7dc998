/*
 * Judges a body from two small samples: its first bytes and a window after a leading ID3v2 tag.
 * The samples come from chunks fed in stream order or from the needed parts of a file, and the
 * running offset also counts skipped bytes, so it ends as the total size. Audio is tried as MPEG
 * frames first and then by other signatures, while covers need only the first bytes.
 */
#include "services/media_file_check.h"

#include <QFile>
#include <algorithm>

namespace media_file_check {
namespace {
constexpr qint64 kHeadBytes = 16;
constexpr qint64 kWindowBytes = 8192;

// The caller must make sure that at + 3 lies inside the array. Casting to quint8 first keeps a
// byte such as 0xFF from being sign-extended over the higher bits.
quint32 be32(const QByteArray& b, int at) {
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8) |
           quint32(quint8(b[at + 3]));
}

// Length of a leading ID3v2 tag with its header (and footer), 0 when none.
qint64 id3Length(const QByteArray& head) {
    if (head.size() < 10 || !head.startsWith("ID3")) return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) {
        if (quint8(head[i]) & 0x80) return 0;
        // Each size byte carries seven bits: 00 00 02 01 is 2 * 128 + 1 = 257, so the tag ends at
        // 267 without a footer. A byte with its high bit set makes the tag count as absent.
        size = (size << 7) | quint8(head[i]);
    }
    const bool footer = quint8(head[5]) & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

struct Frame {
    int at = 0;
    int bitrateKbps = 0;
    int sampleRate = 0;
    int samplesPerFrame = 0;
    bool mpeg1 = false;
    bool mono = false;
};

// Decodes one four-byte MPEG audio header. FF FB 90 00 gives version 3, layer 1 and bitrate index
// 9: 128 kbit/s, 44100 Hz, 1152 samples per frame, not mono.
std::optional<Frame> frameAt(const QByteArray& w, int at) {
    if (at + 4 > w.size()) return std::nullopt;
    const quint8 b1 = quint8(w[at + 1]), b2 = quint8(w[at + 2]), b3 = quint8(w[at + 3]);
    if (quint8(w[at]) != 0xFF || (b1 & 0xE0) != 0xE0) return std::nullopt;
    const int version = (b1 >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (b1 >> 1) & 3;    // 1: III, 2: II, 3: I
    const int bitrateIndex = (b2 >> 4) & 0xF;
    const int rateIndex = (b2 >> 2) & 3;
    // Besides refusing reserved values, this keeps the table lookups below in range: bitrateIndex
    // - 1 stays in 0..13 and rateIndex in 0..2.
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return std::nullopt;
    static const int v1[3][14] = {{32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                  {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                  {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
    static const int v2[2][14] = {{32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                  {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    static const int rates[3] = {44100, 48000, 32000};
    Frame f;
    f.at = at;
    f.mpeg1 = version == 3;
    const int layerRow = 3 - layer;  // 0: I, 1: II, 2: III
    f.bitrateKbps = f.mpeg1 ? v1[layerRow][bitrateIndex - 1] : v2[layerRow == 0 ? 0 : 1][bitrateIndex - 1];
    f.sampleRate = rates[rateIndex] / (f.mpeg1 ? 1 : (version == 2 ? 2 : 4));
    f.samplesPerFrame = layerRow == 0 ? 384 : (layerRow == 2 && !f.mpeg1 ? 576 : 1152);
    f.mono = ((b3 >> 6) & 3) == 3;
    return f;
}

std::optional<Frame> firstFrame(const QByteArray& w) {
    for (int at = 0; at + 4 <= w.size(); ++at)
        if (auto f = frameAt(w, at)) return f;
    return std::nullopt;
}

// The ADTS mask 0xF6 ignores the version and protection bits, so a second byte of F0, F1, F8 or F9
// matches. frameAt refuses those headers because their layer bits are 0.
bool otherAudioSignature(const QByteArray& h) {
    if (h.startsWith("OggS") || h.startsWith("fLaC")) return true;
    if (h.size() >= 12 && h.startsWith("RIFF") && h.mid(8, 4) == "WAVE") return true;
    if (h.size() >= 8 && h.mid(4, 4) == "ftyp") return true;  // MP4 / M4A
    // AAC in ADTS frames: the MPEG sync with layer bits 00.
    if (h.size() >= 2 && quint8(h[0]) == 0xFF && (quint8(h[1]) & 0xF6) == 0xF0) return true;
    return false;
}
}  // namespace

void Sniffer::feed(const QByteArray& chunk) {
    const qint64 start = m_offset;
    const qint64 end = start + chunk.size();
    if (m_head.size() < kHeadBytes && start < kHeadBytes)
        m_head.append(chunk.left(int(std::min<qint64>(kHeadBytes - start, chunk.size()))));
    // The tag length is settled once, when ten bytes of head are there. A shorter body keeps
    // m_tagEnd at -1 and its window empty.
    if (m_tagEnd < 0 && m_head.size() >= 10) m_tagEnd = id3Length(m_head);
    if (m_tagEnd >= 0 && m_afterTag.size() < kWindowBytes) {
        // Copies only the part of the chunk that overlaps the rest of the window. With a tag
        // ending at 5000 and a chunk covering 4096 to 8192, it takes 3192 bytes from position 904.
        const qint64 from = std::max(start, m_tagEnd + m_afterTag.size());
        const qint64 to = std::min(end, m_tagEnd + kWindowBytes);
        if (to > from) m_afterTag.append(chunk.mid(int(from - start), int(to - from)));
    }
    m_offset = end;
}

void Sniffer::skip(qint64 bytes) { m_offset += std::max<qint64>(0, bytes); }

std::optional<Sniffer> sniffFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    Sniffer s;
    s.feed(file.read(kHeadBytes));
    const qint64 tag = std::max<qint64>(0, s.tagEnd());
    // A tag longer than the head is jumped over, and skip() moves the sniffer's offset along with
    // the file position. Otherwise feed() would place the next bytes inside the tag.
    if (tag > s.size()) {
        if (!file.seek(tag)) return std::nullopt;
        s.skip(tag - s.size());
    }
    s.feed(file.read(kWindowBytes));
    s.skip(file.size() - s.size());
    return s;
}

std::optional<qint64> mp3PlayingMs(const Sniffer& bytes) {
    const QByteArray& w = bytes.afterTag();
    const auto f = firstFrame(w);
    if (!f) return std::nullopt;
    // A Xing or Info frame gives the frame count of a variable bit rate file.
    const int side = f->mpeg1 ? (f->mono ? 17 : 32) : (f->mono ? 9 : 17);
    const int tagAt = f->at + 4 + side;
    // Twelve bytes are needed: the name, the flags and the frame count. Bit 0 of the flags says
    // that the count is present.
    if (tagAt + 12 <= w.size()) {
        const QByteArray id = w.mid(tagAt, 4);
        if ((id == "Xing" || id == "Info") && (be32(w, tagAt + 4) & 1)) {
            const qint64 frames = be32(w, tagAt + 8);
            // 10000 frames of 1152 samples at 44100 Hz give 261224 ms. `frames` is 64-bit because
            // the product outgrows 32 bits.
            return frames * f->samplesPerFrame * 1000 / f->sampleRate;
        }
    }
    const qint64 audioBytes = bytes.size() - std::max<qint64>(0, bytes.tagEnd()) - f->at;
    // At 128 kbit/s, 4000000 audio bytes give 250000 ms.
    return audioBytes * 8 / f->bitrateKbps;  // bits / (kbit/s) = ms
}

std::optional<QString> judgeAudio(const Sniffer& bytes, qint64 declaredMs) {
    if (bytes.size() == 0) return QStringLiteral("cuerpo vacío");
    if (const auto ms = mp3PlayingMs(bytes)) {
        // For a declared 200000 ms, 99999 ms is refused and 100000 ms passes; audio longer than
        // declared is accepted.
        if (declaredMs > 0 && double(*ms) < kMinimumPlayingShare * double(declaredMs))
            return QStringLiteral("el audio dura %1 ms de los %2 declarados").arg(*ms).arg(declaredMs);
        return std::nullopt;
    }
    if (otherAudioSignature(bytes.afterTag()) || otherAudioSignature(bytes.head())) return std::nullopt;
    return QStringLiteral("el cuerpo no es audio");
}

std::optional<QString> judgeCover(const Sniffer& bytes) {
    const QByteArray& h = bytes.head();
    // RIFF also opens WAVE files, so the name at bytes 8 to 11 has to be compared as well.
    if (h.startsWith("\xFF\xD8\xFF") || h.startsWith("\x89PNG\r\n\x1a\n") || h.startsWith("GIF8") ||
        (h.size() >= 12 && h.startsWith("RIFF") && h.mid(8, 4) == "WEBP"))
        return std::nullopt;
    return QStringLiteral("el cuerpo no es una imagen");
}

}  // namespace media_file_check
