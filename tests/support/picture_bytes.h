#pragma once
// Pictures as bytes for tests of what the client decodes or uploads.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace picture_bytes {
// `image` encoded in `format` ("PNG", "JPEG", ...).
inline QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, format, quality);
    return bytes;
}

// A PNG whose header claims `w` x `h` pixels: small on the wire, huge decoded.
inline QByteArray claimedPng(quint32 w, quint32 h) {
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    QByteArray png = encoded(tiny, "PNG");
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, w);
    put32(20, h);
    // The header's CRC over "IHDR" and its 13 bytes.
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 12 + 17; ++i) {
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(29, crc ^ 0xFFFFFFFFu);
    return png;
}
}  // namespace picture_bytes
