#include "utils/checked_upload.h"
#include "platform/whole_file.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>

namespace checked_upload {

Result<Picture> fromBytes(const QByteArray& bytes, const QString& fileName) {
    if (bytes.isEmpty()) return Result<Picture>::failure(QStringLiteral("ImageCheck: la imagen está vacía"));
    if (bytes.size() > kMaxBytes) return Result<Picture>::failure(QStringLiteral("ImageCheck: la imagen es demasiado grande"));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only the picture formats people send, told by their content: readers
    // without a signature (TGA) would take almost any file for a picture.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    static const QList<QByteArray> kAccepted = {"jpeg", "jpg", "png", "gif", "webp", "bmp"};
    if (!kAccepted.contains(format))
        return Result<Picture>::failure(QStringLiteral("ImageCheck: el archivo no es una imagen"));
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);  // the orientation is applied before the metadata goes
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return Result<Picture>::failure(QStringLiteral("ImageCheck: el archivo no es una imagen"));
    if (qint64(size.width()) * size.height() > kMaxPixels)
        return Result<Picture>::failure(QStringLiteral("ImageCheck: la imagen tiene demasiados píxeles"));
    // Nothing sent needs more than this many pixels on its long side; the
    // decoder is asked for that size, so a large photo is never held whole.
    constexpr int kLongestSide = 4096;
    if (std::max(size.width(), size.height()) > kLongestSide)
        reader.setScaledSize(size.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio));
    reader.setAllocationLimit(int(kMaxPixels * 4 / (1024 * 1024)) + 1);
    const QImage decoded = reader.read();
    if (decoded.isNull()) return Result<Picture>::failure(QStringLiteral("ImageCheck: el archivo no es una imagen"));

    // A picture built from the pixels alone carries none of the decoded
    // file's text entries, which the encoders would write back.
    // A PNG (or any picture with transparency) stays a PNG; others become JPEG.
    const bool alpha = decoded.hasAlphaChannel() || format == "png";
    const QImage pixels = decoded.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const QImage clean = QImage(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format()).copy();

    Picture out;
    QBuffer encoded(&out.bytes);
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, alpha ? "png" : "jpeg");
    if (!alpha) writer.setQuality(90);
    if (!writer.write(clean))
        return Result<Picture>::failure(QStringLiteral("ImageCheck: no se pudo preparar la imagen"));
    const QString base = QFileInfo(fileName).completeBaseName();
    out.fileName = (base.isEmpty() ? QStringLiteral("imagen") : base) + (alpha ? QStringLiteral(".png") : QStringLiteral(".jpg"));
    out.contentType = alpha ? "image/png" : "image/jpeg";
    out.image = clean;
    return out;
}

Result<Picture> fromFile(const QString& path) {
    const Result<QByteArray> bytes = readWholeFile(path, kMaxBytes);
    if (!bytes) return Result<Picture>::failure(bytes.error());
    return fromBytes(bytes.value(), QFileInfo(path).fileName());
}

}  // namespace checked_upload
