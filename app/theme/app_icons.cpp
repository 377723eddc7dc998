/*
 * Draws tinted icons from SVG resources and provides the logo. An icon passes through two caches,
 * one for the SVG source by name and one for the finished pixmap. The logo can be decoded ahead on
 * a pool thread as a QImage, and logo() turns it into a pixmap on the calling thread.
 */
#include "theme/app_icons.h"

#include "platform/pure_work.h"

#include <QFuture>
#include <QImage>
#include <QtConcurrent>

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {
QByteArray svgSource(const QString& name) {
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return *it;
    QFile f(QStringLiteral(":/icons/%1.svg").arg(name));
    QByteArray data = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    // A name that cannot be opened is cached as empty too, so the resource is not tried again.
    cache.insert(name, data);
    return data;
}
}  // namespace

namespace AppIcons {
bool exists(const QString& name) { return !svgSource(name).isEmpty(); }

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal dpr) {
    static QHash<QString, QPixmap> cache;
    // All that changes the pixels is in the key, alpha and pixel ratio included.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name, color.name(QColor::HexArgb)).arg(size).arg(dpr);
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    QByteArray svg = svgSource(name);
    if (svg.isEmpty()) return {};
    // The set's files carry no fill: give the root element the colour.
    svg.replace("<svg ", "<svg fill=\"" + color.name(QColor::HexRgb).toLatin1() + "\" fill-opacity=\"" +
                             QByteArray::number(color.alphaF(), 'f', 3) + "\" ");
    QSvgRenderer renderer(svg);
    // A size of 24 at a ratio of 1.5 gives 36 device pixels; at least 1 keeps the pixmap from
    // being null.
    const int px = qMax(1, qRound(size * dpr));
    QPixmap out(px, px);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    }
    // Set after painting, so the painter above works in plain device pixels.
    out.setDevicePixelRatio(dpr);
    cache.insert(key, out);
    return out;
}

QIcon icon(const QString& name, const QColor& color, int size) {
    QIcon i;
    i.addPixmap(pixmap(name, color, size, 1.0));
    i.addPixmap(pixmap(name, color, size, 2.0));
    return i;
}
namespace {
QImage decodeLogo() {
    pure_work::reportThread("logo");
    return QImage(QStringLiteral(":/assets/icons/vexa_logo.png"))
        .scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
QFuture<QImage>& logoDecode() {
    static QFuture<QImage> decode;
    return decode;
}
}  // namespace

void prepareLogo() {
    // A default-constructed future is not valid, which marks a decode that has not been started.
    if (!logoDecode().isValid()) logoDecode() = QtConcurrent::run(pure_work::pool(), decodeLogo);
}

const QPixmap& logo() {
    static const QPixmap shown = [] {
        if (!logoDecode().isValid()) return QPixmap::fromImage(decodeLogo());
        // Waits here if the pool has not finished yet.
        QImage decoded = logoDecode().result();
        logoDecode() = QFuture<QImage>();  // one copy kept, not two
        return QPixmap::fromImage(std::move(decoded));
    }();
    return shown;
}
}  // namespace AppIcons
