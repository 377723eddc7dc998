#include "reproductores/full_player.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/format_playback_duration.h"
#include "widgets/cached_image.h"
#include "widgets/glass_backdrop.h"

#include <QMouseEvent>
#include <QPainter>

FullPlayer::FullPlayer(Config config, QWidget* parent) : QWidget(parent), m_cover(new CachedImage(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_cover->setCornerRadius(22);
    m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    setConfig(std::move(config));
}

void FullPlayer::setConfig(Config config) {
    m_config = std::move(config);
    const Song* s = m_config.currentSong.get();
    QString cover;
    if (s) cover = (s->thumbOffline && !s->thumbOffline->isEmpty()) ? *s->thumbOffline : s->thumb.value_or(QString());
    m_cover->setSource(cover.trimmed());
    update();
}

void FullPlayer::resizeEvent(QResizeEvent*) {
    const int side = std::max(120, std::min(width() - 64, height() / 2 - 40));
    m_cover->setGeometry((width() - side) / 2, 80, side, side);
}

QRect FullPlayer::buttonRect(int slot) const {
    const int y = m_cover->geometry().bottom() + 140;
    const int s = slot == 1 ? 72 : 52;
    const int cx = width() / 2 + (slot - 1) * 96;
    return QRect(cx - s / 2, y - s / 2, s, s);
}

void FullPlayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = UiLook::accent(this);
    QLinearGradient g(0, 0, 0, height());
    QColor top = accent;
    top.setAlphaF(0.35f);
    g.setColorAt(0, QColor::fromRgba(0xFF0B1020));
    g.setColorAt(1, QColor::fromRgba(0xFF05070D));
    p.fillRect(rect(), g);
    p.fillRect(QRect(0, 0, width(), height() / 2), QBrush(top, Qt::Dense7Pattern));
    p.drawPixmap(closeRect().adjusted(8, 8, -8, -8),
                 AppIcons::pixmap(QStringLiteral("chevron-down"), Qt::white, 24, devicePixelRatioF()));
    const Song* s = m_config.currentSong.get();
    const int y = m_cover->geometry().bottom() + 24;
    p.setPen(Qt::white);
    p.setFont(AppFonts::font(22, 900));
    p.drawText(QRect(24, y, width() - 48, 30), Qt::AlignCenter,
               p.fontMetrics().elidedText(s ? s->title : QString(), Qt::ElideRight, width() - 48));
    p.setPen(QColor(255, 255, 255, 160));
    p.setFont(AppFonts::font(14, 600));
    p.drawText(QRect(24, y + 32, width() - 48, 22), Qt::AlignCenter, s ? s->artist.value_or(QString()) : QString());
    // Progress with the elapsed and total times.
    const QRect bar(32, y + 70, width() - 64, 4);
    p.fillRect(bar, QColor(255, 255, 255, 40));
    if (m_config.duration > 0)
        p.fillRect(QRect(bar.left(), bar.top(),
                         int(bar.width() * std::clamp(double(m_config.position) / m_config.duration, 0.0, 1.0)), 4),
                   accent);
    p.setFont(AppFonts::font(11, 500));
    p.setPen(QColor(255, 255, 255, 150));
    p.drawText(QRect(bar.left(), bar.bottom() + 6, 80, 16), Qt::AlignLeft, formatPlaybackDurationMs(m_config.position));
    p.drawText(QRect(bar.right() - 80, bar.bottom() + 6, 80, 16), Qt::AlignRight,
               formatPlaybackDurationMs(m_config.duration));
    const QStringList icons{QStringLiteral("skip-previous"),
                            m_config.isPlaying ? QStringLiteral("pause") : QStringLiteral("play"),
                            QStringLiteral("skip-next")};
    for (int i = 0; i < 3; ++i) {
        const QRect r = buttonRect(i);
        if (i == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(r);
        }
        const int is = i == 1 ? 38 : 34;
        p.drawPixmap(QRect(r.center().x() - is / 2 + 1, r.center().y() - is / 2 + 1, is, is),
                     AppIcons::pixmap(icons[i], Qt::white, is, devicePixelRatioF()));
    }
}

void FullPlayer::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (closeRect().contains(pos)) {
        if (m_config.onClose) m_config.onClose();
        return;
    }
    const std::function<void()>* actions[] = {&m_config.onPrevious, &m_config.onPlayPause, &m_config.onNext};
    for (int i = 0; i < 3; ++i)
        if (buttonRect(i).contains(pos) && *actions[i]) return (*actions[i])();
}
