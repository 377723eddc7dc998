// Audio bodies of an exact size for the client's preload window:
// "/media/precarga/<bytes>/<name>" answers <bytes> bytes (a seed clip behind
// an ID3 padding tag when it is that large, else the start of an empty tag
// padded with zeros). Range requests get 206 slices; "respuesta=206" makes
// the server answer the whole body as 206 without being asked for a range.
#include "standin_media_size.h"
#include "standin_routes.h"
#include "standin_server.h"

#include <QDir>
#include <QFile>

namespace {
constexpr qint64 kMaxPreloadBytes = 64LL * 1024 * 1024;

QByteArray bodyOfSize(const QString& mediaDir, qint64 size) {
    QFile clip(QDir(mediaDir).filePath(QStringLiteral("clips/pista_1.mp3")));
    const QByteArray audio = clip.open(QIODevice::ReadOnly) ? clip.readAll() : QByteArray();
    const qint64 padding = size - audio.size() - 10;
    if (padding >= 0) return id3PaddingTag(padding) + audio;
    return id3PaddingTag(qMax<qint64>(size - 10, 0)).left(size);
}
}  // namespace

void registerPreloadRoutes(StandinServer& server) {
    server.on("GET", QStringLiteral("/media/precarga/{size}/{file}"), [&server](StandinRequest& r) {
        bool ok = false;
        const qint64 size = r.params.value(QStringLiteral("size")).toLongLong(&ok);
        if (!ok || size < 0 || size > kMaxPreloadBytes) return StandinReply::notFound();
        StandinReply reply = StandinReply::text(bodyOfSize(server.mediaDir(), size), 200, "audio/mpeg");
        if (r.queryValue(QStringLiteral("respuesta")) == QLatin1String("206")) {
            reply.status = 206;
            reply.withHeader("Content-Range", "bytes 0-" + QByteArray::number(qMax<qint64>(size - 1, 0)) + '/' +
                                                  QByteArray::number(size));
            return reply;
        }
        return reply.withHeader("Accept-Ranges", "bytes");
    });
}
