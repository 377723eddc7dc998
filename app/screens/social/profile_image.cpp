/*
 * Loads a picture from an outside address and paints it cropped to cover its widget. setAddress()
 * clears the old picture, starts the asynchronous load() and repaints when the answer arrives.
 * m_generation ties the two together: setAddress() and setImage() both raise it, so an answer that
 * comes back under an older number is dropped.
 */
#include "screens/social/profile_image.h"
#include "services/media_address.h"
#include "platform/detach.h"
#include "platform/http.h"
#include "services/app_api_config.h"
#include "services/artwork_cache.h"
#include "theme/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>

bool profile_image::isLoadableAddress(const QString& address) {
    return !media_address::fromOutside(address).isEmpty();
}

QCoro::Task<QImage> profile_image::load(QString address) {
    const QString absolute = media_address::fromOutside(address);
    if (absolute.isEmpty()) co_return QImage();
    HttpRequest request;
    request.url = QUrl(absolute);
    request.timeoutMs = 20000;
    request.maxBodyBytes = kMaxBytes;
    request.crossOriginRedirects = true;
    const HttpResponse response = co_await Http::send(request);
    if (!response.isOk() || response.body.size() > kMaxBytes) co_return QImage();
    // A small file may still declare a huge picture: decoded at most at the
    // size covers are, and refused past the same pixel bound.
    co_return decodeBoundedImage(response.body);
}

ProfileImageView::ProfileImageView(bool round, QWidget* parent) : QWidget(parent), m_round(round) {}

void ProfileImageView::setAddress(const QString& address) {
    // The same address is asked for again while there is no picture, so a failed load can be
    // retried by setting it once more.
    if (address == m_address && !m_image.isNull()) return;
    m_address = address;
    m_image = QImage();
    const int generation = ++m_generation;
    update();
    if (!profile_image::isLoadableAddress(address)) {
        // An empty address just shows the placeholder; a refused one reports failure before
        // setAddress() returns.
        if (!address.isEmpty()) Q_EMIT loaded(false);
        return;
    }
    QPointer<ProfileImageView> self(this);
    // The lambda object is gone after this statement while its coroutine still waits, so the
    // values travel as parameters, which the coroutine frame keeps.
    detach([](QPointer<ProfileImageView> self, QString address, int generation) -> QCoro::Task<void> {
        const QImage image = co_await profile_image::load(address);
        if (!self || self->m_generation != generation) co_return;
        self->m_image = image;
        self->update();
        Q_EMIT self->loaded(!image.isNull());
    }(self, address, generation));
}

void ProfileImageView::setImage(const QImage& image) {
    ++m_generation;
    m_address.clear();
    m_image = image;
    update();
}

void ProfileImageView::setPlaceholder(const QString& icon, const QColor& fill) {
    m_icon = icon;
    m_fill = fill;
    update();
}

void ProfileImageView::setFraming(double zoom, QPointF shift) {
    m_zoom = zoom;
    m_shift = shift;
    update();
}

void ProfileImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    QPainterPath clip;
    if (m_round) clip.addEllipse(box);
    else clip.addRoundedRect(box, 12, 12);
    p.setClipPath(clip);
    p.fillRect(box, m_fill);
    if (m_image.isNull()) {
        const int s = std::max(12, int(std::min(width(), height()) / 2));
        p.drawPixmap(QPointF((width() - s) / 2.0, (height() - s) / 2.0),
                     AppIcons::pixmap(m_icon, QColor(255, 255, 255, 150), s, devicePixelRatioF()));
        return;
    }
    const QSizeF src = m_image.size();
    // A 400x400 picture in a 200x100 box gives max(0.5, 0.25) = 0.5: it is drawn 200x200 and the
    // clip hides 50 pixels above and below. The smaller ratio would leave empty bands.
    const double cover = std::max(box.width() / src.width(), box.height() / src.height()) * m_zoom;
    const QSizeF drawn = src * cover;
    const QRectF target(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2) + m_shift, drawn);
    p.drawImage(target, m_image);
}
