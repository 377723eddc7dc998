/*
 * Loads a picture in a detached coroutine and paints it, or a placeholder while there is none.
 * Each accepted source raises a generation number, and an answer is used only if its number is
 * still the current one. All of this state is the widget's own.
 */
#include "widgets/cached_image.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "services/artwork_cache.h"
#include "servicios/settings_notifier.h"
#include "theme/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

CachedImage::CachedImage(QWidget* parent) : QWidget(parent) {}

void CachedImage::setCornerRadius(int radius) {
    m_radius = radius;
    update();
}

void CachedImage::setPlaceholderIcon(const QString& icon) {
    m_icon = icon;
    update();
}

void CachedImage::setSource(const QString& source) {
    // The same source is skipped once loaded, but asked for again after a failed load.
    if (source == m_source && (isLoaded() || source.isEmpty())) return;
    m_source = source;
    m_image = QImage();
    // Raised for an empty source too, so a load still running cannot bring back the old picture.
    const int generation = ++m_generation;
    update();
    if (source.isEmpty()) return;
    ArtworkCacheProfile* profile = m_profile;
    if (!profile) {
        auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
        profile = &ArtworkCacheManager::fromPreference(settings ? settings->cacheAggressiveness
                                                                : CacheAggressiveness::balanced);
    }
    QPointer<CachedImage> self(this);
    // Everything is passed as a parameter, not captured: parameters live in the coroutine's frame,
    // while the lambda object is gone after the first suspension.
    detach([](QPointer<CachedImage> self, ArtworkCacheProfile* profile, QString source,
              int generation) -> QCoro::Task<void> {
        const QImage image = co_await profile->loadImage(source);
        if (!self || self->m_generation != generation) co_return;
        self->m_image = image;
        self->update();
        Q_EMIT self->loaded(!image.isNull());
    }(self, profile, source, generation));
}

void CachedImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.setClipPath(clip);
    if (m_image.isNull()) {
        p.fillRect(rect(), QColor::fromRgba(0xFF1A1D24));
        const int s = std::max(12, std::min(width(), height()) / 3);
        p.drawPixmap(QRect((width() - s) / 2, (height() - s) / 2, s, s),
                     AppIcons::pixmap(m_icon, QColor(255, 255, 255, 90), s, devicePixelRatioF()));
        return;
    }
    // Fill the widget, cropping the longer side.
    const QSizeF target = size();
    QSizeF src = m_image.size();
    // The larger ratio covers both sides. A 400x300 image in a 200x200 widget gives max(0.5,
    // 0.667), so a 300x300 part starting at x = 50 is drawn.
    const double scale = std::max(target.width() / src.width(), target.height() / src.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    const QRectF from((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2, shown.width(),
                      shown.height());
    p.drawImage(QRectF(QPointF(0, 0), target), m_image, from);
}
