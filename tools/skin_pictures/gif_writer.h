// A small animated-GIF writer for the picture generators (Qt reads GIFs but
// cannot write them). One global palette of up to 255 colours chosen from
// the frames by frequency, index 0 transparent (alpha below 128), looping
// for ever, LZW-coded as the format asks. Deterministic: the same frames
// give the same bytes.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <algorithm>
#include <array>
#include <vector>

namespace gif_writer {

namespace detail {
struct Bits {
    QByteArray out;   // finished sub-block data, before blocking
    quint32 acc = 0;
    int count = 0;
    void put(int code, int size) {
        acc |= quint32(code) << count;
        count += size;
        while (count >= 8) {
            out.append(char(acc & 0xFF));
            acc >>= 8;
            count -= 8;
        }
    }
    void flush() {
        if (count > 0) out.append(char(acc & 0xFF));
        acc = 0;
        count = 0;
    }
};

inline QByteArray lzw(const std::vector<quint8>& pixels) {
    const int minCode = 8, clear = 1 << minCode, end = clear + 1;
    Bits bits;
    int size = minCode + 1, maxCode = end;
    // next[code * 256 + value]: the code of prefix `code` followed by `value`.
    std::vector<quint16> next(4096 * 256, 0);
    bits.put(clear, size);
    int cur = -1;
    for (quint8 v : pixels) {
        if (cur < 0) {
            cur = v;
        } else if (next[size_t(cur) * 256 + v]) {
            cur = next[size_t(cur) * 256 + v];
        } else {
            bits.put(cur, size);
            next[size_t(cur) * 256 + v] = quint16(++maxCode);
            if (maxCode >= (1 << size)) ++size;
            if (maxCode == 4095) {
                bits.put(clear, size);
                std::fill(next.begin(), next.end(), 0);
                size = minCode + 1;
                maxCode = end;
            }
            cur = v;
        }
    }
    bits.put(cur, size);
    bits.put(clear, size);
    bits.put(end, minCode + 1);
    bits.flush();
    QByteArray blocks;
    for (qsizetype i = 0; i < bits.out.size(); i += 255) {
        const qsizetype n = std::min<qsizetype>(255, bits.out.size() - i);
        blocks.append(char(n));
        blocks.append(bits.out.mid(i, n));
    }
    blocks.append(char(0));
    return blocks;
}

inline void le16(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
}  // namespace detail

// Frames must share one size; `delayMs` is each frame's time (rounded to
// the format's hundredths of a second).
inline QByteArray encode(const QList<QImage>& frames, int delayMs) {
    if (frames.isEmpty()) return {};
    const int w = frames[0].width(), h = frames[0].height();
    QList<QImage> plain;
    QHash<QRgb, int> count;
    for (const QImage& f : frames) {
        const QImage img = f.convertToFormat(QImage::Format_ARGB32);
        plain << img;
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                if (qAlpha(row[x]) >= 128) ++count[row[x] | 0xFF000000u];
        }
    }
    QList<QPair<int, QRgb>> byUse;
    for (auto it = count.cbegin(); it != count.cend(); ++it) byUse.append({-it.value(), it.key()});
    std::sort(byUse.begin(), byUse.end());
    std::vector<QRgb> palette{0};
    for (const auto& [n, c] : byUse) {
        if (palette.size() == 256) break;
        palette.push_back(c);
    }
    palette.resize(256, 0);
    QHash<QRgb, quint8> nearest;
    auto indexOf = [&](QRgb c) -> quint8 {
        if (qAlpha(c) < 128) return 0;
        c |= 0xFF000000u;
        const auto hit = nearest.constFind(c);
        if (hit != nearest.cend()) return *hit;
        int best = 1;
        long bestD = -1;
        for (int i = 1; i < int(count.size() + 1) && i < 256; ++i) {
            const long dr = qRed(c) - qRed(palette[i]), dg = qGreen(c) - qGreen(palette[i]), db = qBlue(c) - qBlue(palette[i]);
            const long d = dr * dr + dg * dg + db * db;
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = i;
            }
        }
        nearest.insert(c, quint8(best));
        return quint8(best);
    };
    QByteArray gif("GIF89a");
    detail::le16(gif, w);
    detail::le16(gif, h);
    gif.append(char(0xF7));  // global palette of 256 entries, 8 bits a channel
    gif.append(char(0));
    gif.append(char(0));
    for (QRgb c : palette) {
        gif.append(char(qRed(c)));
        gif.append(char(qGreen(c)));
        gif.append(char(qBlue(c)));
    }
    // Loop for ever.
    gif.append(QByteArray::fromHex("21FF0B"));
    gif.append("NETSCAPE2.0");
    gif.append(QByteArray::fromHex("0301000000"));
    for (const QImage& img : plain) {
        // Graphic control: restore to background after each frame, index 0 clear.
        gif.append(QByteArray::fromHex("21F904"));
        gif.append(char(0x09));
        detail::le16(gif, (delayMs + 5) / 10);
        gif.append(char(0));
        gif.append(char(0));
        gif.append(char(0x2C));
        detail::le16(gif, 0);
        detail::le16(gif, 0);
        detail::le16(gif, w);
        detail::le16(gif, h);
        gif.append(char(0));
        std::vector<quint8> pixels;
        pixels.reserve(size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) pixels.push_back(indexOf(row[x]));
        }
        gif.append(char(8));
        gif.append(detail::lzw(pixels));
    }
    gif.append(char(0x3B));
    return gif;
}

}  // namespace gif_writer
