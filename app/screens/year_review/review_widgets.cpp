/*
 * Paints the progress segments, the song pill and the opening card by hand. The setters only
 * record the new target and a start time, and each paint works out its progress from the clock, so
 * a late frame skips ahead instead of stretching the animation. The 16 ms timers do nothing but
 * ask for repaints and stop themselves once the duration has passed. Changing a target while a
 * change is still running restarts it from the previous target, not from what is on screen.
 */
#include "screens/year_review/review_widgets.h"
#include "platform/clock.h"
#include "screens/year_review/review_motion.h"
#include "theme/app_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
// Elapsed time keeps growing after an animation ends, so progress is pinned to 1 here.
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Tries key a before key b and takes the first text that is not blank. A value made only of spaces
// counts as absent, and the text is returned untrimmed.
QString songText(const Json& song, const char* a, const char* b, const QString& fallback) {
    for (const char* key : {a, b}) {
        if (!song.is_object() || !song.contains(key)) continue;
        const QString t = json::text(song[key]);
        if (!t.trimmed().isEmpty()) return t;
    }
    return fallback;
}
}  // namespace

ReviewProgressSegments::ReviewProgressSegments(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The repaint is requested before the stop test, so the tick that ends the timer still
        // draws the finished state.
        update();
        if (Clock::nowMs() - m_changedAt >= kChangeMs) m_timer.stop();
    });
}

void ReviewProgressSegments::setState(int count, int current) {
    // An unchanged state must return here, because callers refresh freely and would otherwise
    // restart the animation.
    if (count == m_count && current == m_current) return;
    m_from = m_current;
    m_count = count;
    m_current = current;
    m_changedAt = Clock::nowMs();
    m_timer.start();
    update();
}

void ReviewProgressSegments::paintEvent(QPaintEvent*) {
    if (m_count <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = review_motion::easeOut(clamp01(double(Clock::nowMs() - m_changedAt) / kChangeMs));
    const double gap = 4;
    // The gaps are taken off first: 5 segments in 200 px give (200 - 16) / 5 = 36.8 px each,
    // starting at 0, 40.8, 81.6 and so on.
    const double w = (width() - gap * (m_count - 1)) / m_count;
    for (int i = 0; i < m_count; ++i) {
        const bool wasOn = i <= m_from, on = i <= m_current;
        // Blends from the old look to the new one. Going from page 1 to 2, segment 2 runs from
        // 0.28 to 1.0 and reads 0.64 at t = 0.5, while its height goes from 3 to 5. Segment 1
        // stays solid and shrinks from 5 to 3.
        const double alpha = (wasOn ? 1.0 : 0.28) + ((on ? 1.0 : 0.28) - (wasOn ? 1.0 : 0.28)) * t;
        const double h0 = i == m_from ? 5 : 3, h1 = i == m_current ? 5 : 3;
        const double h = h0 + (h1 - h0) * t;
        const QRectF r(i * (w + gap), height() / 2.0 - h / 2, w, h);
        if (i == m_current) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, int(60 * t)));
            p.drawRoundedRect(r.adjusted(-1.5, -2.5, 1.5, 2.5), 4, 4);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, int(255 * alpha)));
        p.drawRoundedRect(r, h / 2, h / 2);
    }
}

ReviewNowPlayingPill::ReviewNowPlayingPill(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Fragmento en reproducción"));
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        update();
        if (Clock::nowMs() - m_changedAt >= kFadeMs) m_timer.stop();
    });
    hide();
}

QString ReviewNowPlayingPill::titleOf(const Json& song) { return songText(song, "titulo", "title", QStringLiteral("Cancion")); }
QString ReviewNowPlayingPill::artistOf(const Json& song) {
    return songText(song, "artista", "artist", QStringLiteral("Vexa Rodiz"));
}

void ReviewNowPlayingPill::setSong(const std::optional<Json>& song) {
    if (!song) {
        // Forgetting the song makes the next one fade in from nothing, since a null m_old is
        // skipped by paintSong.
        m_song = Json();
        hide();
        return;
    }
    // The id decides, so fresh data for the same song replaces the text without another fade.
    const bool sameId = m_song.is_object() && song->is_object() && m_song.value("id", Json()) == song->value("id", Json());
    if (!sameId) {
        m_old = m_song;
        m_changedAt = Clock::nowMs();
        m_timer.start();
    }
    m_song = *song;
    setAccessibleDescription(titleOf(m_song) + QStringLiteral(" · ") + artistOf(m_song));
    show();
    raise();
    update();
}

QSize ReviewNowPlayingPill::sizeHint() const { return {kMaxWidth, 54}; }

void ReviewNowPlayingPill::paintSong(QPainter& p, const Json& song, double opacity) {
    if (!song.is_object() || opacity <= 0) return;
    // Opacity, font and pen are restored so the first song's settings do not leak into the second
    // one drawn by the same painter.
    p.save();
    p.setOpacity(opacity);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QRectF badge(8, (height() - 38) / 2.0, 38, 38);
    p.setBrush(Qt::white);
    p.drawEllipse(badge);
    p.drawPixmap(badge.adjusted(9, 9, -9, -9).toRect(), AppIcons::pixmap(QStringLiteral("equalizer"), QColor(0x11, 0x11, 0x11), 20, devicePixelRatioF()));
    // The badge ends at 46, so text starts at 56; at the full 430 px that leaves 352 px before
    // eliding.
    const double x = badge.right() + 10, w = width() - x - 22;
    QFont tf;
    tf.setPixelSize(14);
    tf.setWeight(QFont::Bold);
    QFont af;
    af.setPixelSize(12);
    p.setFont(tf);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, 8, w, 20), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(tf).elidedText(titleOf(song), Qt::ElideRight, w));
    p.setFont(af);
    p.setPen(QColor(255, 255, 255, 160));
    p.drawText(QRectF(x, 28, w, 17), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(af).elidedText(artistOf(song), Qt::ElideRight, w));
    p.restore();
}

void ReviewNowPlayingPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = clamp01(double(Clock::nowMs() - m_changedAt) / kFadeMs);
    paintSong(p, m_old, 1 - t);
    paintSong(p, m_song, t);
}

ReviewIntroOverlay::ReviewIntroOverlay(QWidget* parent) : QWidget(parent), m_start(Clock::nowMs()) {
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &ReviewIntroOverlay::tick);
    m_timer.start();
}

double ReviewIntroOverlay::value() const {
    // Reduced effects count as finished, so the next tick hides the card.
    if (m_reduced) return 1;
    return clamp01(double(Clock::nowMs() - m_start) / kIntroMs);
}

void ReviewIntroOverlay::setReducedEffects(bool reduced) {
    m_reduced = reduced;
    // Ticking at once applies the change without waiting for a timer that may already have
    // stopped.
    tick();
}

void ReviewIntroOverlay::tick() {
    const double t = value();
    // From about 1512 ms clicks reach the pages below while the card is still fading.
    setAttribute(Qt::WA_TransparentForMouseEvents, t > 0.72);
    if (t >= 1) {
        m_timer.stop();
        hide();
        return;
    }
    update();
}

void ReviewIntroOverlay::paintEvent(QPaintEvent*) {
    const double t = value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The fade covers the last 32 %, from about 1428 ms, after the spring below has ended at 1302
    // ms.
    p.setOpacity(1 - review_motion::easeIn(clamp01((t - 0.68) / 0.32)));
    p.fillRect(rect(), Qt::black);
    const double s = 0.72 + 0.28 * review_motion::elasticOut(std::min(t / 0.62, 1.0));
    // Moving the origin to the centre before scaling makes the card grow around its middle, and
    // the coordinates below are relative to it.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(s, s);
    // The sparkle in the warm gradient, left to right.
    const int is = 96;
    QImage icon = AppIcons::pixmap(QStringLiteral("creation"), Qt::white, is, 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter ip(&icon);
        // SourceIn keeps the icon's alpha and replaces its colour, so the gradient shows only
        // inside the shape.
        ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient g(0, 0, is, 0);
        g.setColorAt(0, QColor::fromRgba(0xFFFFBE0B));
        g.setColorAt(0.5, QColor::fromRgba(0xFFFF4D2E));
        g.setColorAt(1, QColor::fromRgba(0xFFFF1684));
        ip.fillRect(icon.rect(), g);
    }
    p.drawImage(QRectF(-is / 2.0, -is - 10, is, is), icon);
    QFont f;
    f.setPixelSize(width() < 500 ? 22 : 30);
    f.setWeight(QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(-width() / 2.0, 6, width(), 48), Qt::AlignCenter, QStringLiteral("TU AÑO EN VEXA MUSIC"));
}
