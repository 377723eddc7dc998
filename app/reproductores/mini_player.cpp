#include "reproductores/mini_player.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/cached_image.h"
#include "widgets/glass_backdrop.h"
#include "widgets/mobile/vexa_mobile_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
QString coverOf(const SongPtr& song) {
    if (!song) return {};
    if (song->thumbOffline && !song->thumbOffline->isEmpty()) return *song->thumbOffline;
    return song->thumb.value_or(QString()).trimmed();
}
}  // namespace

MiniPlayer::MiniPlayer(Config config, QWidget* parent) : QWidget(parent), m_cover(new CachedImage(this)) {
    setCursor(Qt::PointingHandCursor);
    m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    setConfig(std::move(config));
    UiLook::follow(this, [this] { update(); });
}

void MiniPlayer::setConfig(Config config) {
    m_config = std::move(config);
    m_cover->setSource(coverOf(m_config.currentSong));
    update();
}

QRect MiniPlayer::buttonRect(int slot) const {
    const int s = 40;
    const int right = width() - 12;
    const int y = (height() - s) / 2;
    // From the right: heart, next, play, previous.
    const int fromRight = 3 - slot;
    return QRect(right - (fromRight + 1) * s - fromRight * 4, y, s, s);
}

void MiniPlayer::resizeEvent(QResizeEvent*) {
    const int c = width() <= 430 ? 48 : 60;
    m_cover->setCornerRadius(10);
    m_cover->setGeometry(12, (height() - c) / 2, c, c);
}

void MiniPlayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = UiLook::accent(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(6.5, 2.5, -6.5, -4.5), 18, 18);
    p.fillPath(shape, VexaMobileColors::tintedSurface(accent));
    p.setPen(QPen(QColor(255, 255, 255, 19), 1));
    p.drawPath(shape);
    const Song* song = m_config.currentSong.get();
    const int textLeft = m_cover->geometry().right() + 12;
    const int textRight = buttonRect(0).left() - 8;
    p.setPen(Qt::white);
    p.setFont(AppFonts::font(14, 800));
    const QString title = song ? song->title : QString();
    p.drawText(QRect(textLeft, height() / 2 - 20, textRight - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(title, Qt::ElideRight, textRight - textLeft));
    p.setPen(QColor(255, 255, 255, 140));
    p.setFont(AppFonts::font(12, 500));
    const QString artist = song ? song->artist.value_or(QString()) : QString();
    p.drawText(QRect(textLeft, height() / 2 + 1, textRight - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(artist, Qt::ElideRight, textRight - textLeft));
    const QStringList icons{QStringLiteral("skip-previous"), m_config.isPlaying ? QStringLiteral("pause") : QStringLiteral("play"),
                            QStringLiteral("skip-next"),
                            m_config.isFavorite ? QStringLiteral("heart") : QStringLiteral("heart-outline")};
    for (int i = 0; i < 4; ++i) {
        const QRect r = buttonRect(i);
        if (i == 1) {
            p.setPen(QPen(accent, 3.4));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(r).adjusted(2, 2, -2, -2));
        }
        const QColor c = (i == 3 && m_config.isFavorite) ? accent : QColor(Qt::white);
        const int s = i == 1 ? 26 : 22;
        p.drawPixmap(QRect(r.center().x() - s / 2 + 1, r.center().y() - s / 2 + 1, s, s),
                     AppIcons::pixmap(icons[i], c, s, devicePixelRatioF()));
    }
    // Progress along the bottom edge of the bar.
    if (m_config.duration > 0) {
        const double f = std::clamp(double(m_config.position) / double(m_config.duration), 0.0, 1.0);
        p.fillRect(QRectF(20, height() - 7, (width() - 40) * f, 2), accent);
    }
}

void MiniPlayer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    const QPoint pos = event->position().toPoint();
    const std::function<void()>* actions[] = {&m_config.onPrevious, &m_config.onPlayPause, &m_config.onNext,
                                              &m_config.onToggleFavorite};
    for (int i = 0; i < 4; ++i) {
        if (buttonRect(i).contains(pos)) {
            if (*actions[i]) (*actions[i])();
            return;
        }
    }
    if (m_config.onOpenFullPlayer) m_config.onOpenFullPlayer();
}
