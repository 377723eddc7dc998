/*
 * Paints a wait card by hand and shows it as a dialog route. The pulse animation drives the
 * repaints and is also the clock for the spinner or the sweeping bar, while a separate timer
 * advances the message and restarts a short cross-fade. sizeHint and paintEvent add up the same
 * heights, so a change of spacing has to be made in both. The functions at the end are called in
 * order: showDialog, closeDialog once the work has ended, then waitClosed with the same route.
 */
#include "widgets/music_loading_dialog.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextOption>

namespace {
// Read once, when a dialog is constructed, and applied to the message rotation alone; the pulse
// and the cross-fade keep their real durations.
double g_timeScale = 1.0;
constexpr int kPadding = 26;
constexpr int kSpinnerRoom = 12;  // the ring round the circle needs room above it
constexpr int kCircle = 82;
}  // namespace

void MusicLoadingDialog::setTimeScaleForTests(double scale) { g_timeScale = scale; }

MusicLoadingDialog::MusicLoadingDialog(QString title, QStringList messages, QColor accent, QString icon,
                                       QWidget* parent)
    : MusicLoadingDialog(MusicLoadingSpec{std::move(title), std::move(messages), accent, std::move(icon)}, parent) {}

// All timers start here, so messages already turn before the dialog is first shown. m_fade begins
// at 1, which paints the first message at full strength.
MusicLoadingDialog::MusicLoadingDialog(const MusicLoadingSpec& spec, QWidget* parent)
    : QWidget(parent), m_title(spec.title), m_messages(spec.messages), m_accent(spec.accent), m_icon(spec.icon),
      m_rotationMs(spec.rotationMs), m_fadeMs(spec.fadeMs), m_spinner(spec.spinner) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_pulseAnimation.setStartValue(0.0);
    m_pulseAnimation.setKeyValueAt(0.5, 1.0);
    m_pulseAnimation.setEndValue(0.0);
    // One loop lasts 3000 ms: the pulse reaches 1 at 1500 ms and is back at 0 at the end, so the
    // endless loop has no jump.
    m_pulseAnimation.setDuration(2 * kPulseMs);  // forward then back
    m_pulseAnimation.setLoopCount(-1);
    connect(&m_pulseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_pulse = v.toDouble();
        update();
    });
    m_pulseAnimation.start();
    m_fadeAnimation.setStartValue(0.0);
    m_fadeAnimation.setEndValue(1.0);
    m_fadeAnimation.setDuration(m_fadeMs);
    connect(&m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fade = v.toDouble();
        update();
    });
    // The floor of 1 ms matters for tiny test scales: 1350 * 0.0001 truncates to 0, and a zero
    // interval would fire on every pass of the event loop.
    m_rotation.setInterval(qMax(1, int(m_rotationMs * g_timeScale)));
    connect(&m_rotation, &QTimer::timeout, this, &MusicLoadingDialog::tick);
    m_rotation.start();
}

int MusicLoadingDialog::top() const { return m_spinner ? kSpinnerRoom : 0; }

// tick wraps m_index within the list, so an empty list is the one case that needs the fallback
// text.
QString MusicLoadingDialog::currentMessage() const {
    return m_messages.isEmpty() ? kFallbackMessage : m_messages.at(m_index);
}

void MusicLoadingDialog::tick() {
    if (m_messages.isEmpty()) return;
    // With a single message next is (0 + 1) % 1 = 0, the current index, so nothing fades and no
    // signal is sent.
    const int next = (m_index + 1) % int(m_messages.size());
    if (next == m_index) return;
    // Taken before m_index moves, since currentMessage reads the index.
    m_previousMessage = currentMessage();
    m_index = next;
    m_fade = 0;
    // start() does nothing on a running animation, so the stop is what restarts a fade that
    // outlasts the rotation interval.
    m_fadeAnimation.stop();
    m_fadeAnimation.start();
    update();
    Q_EMIT messageChanged(m_index, currentMessage());
}

// Apart from the title and message heights the sum is 190 with the bar and 178 with the spinner.
// The title is measured at the inner width of 308 that paintEvent has when the dialog is 360 wide.
QSize MusicLoadingDialog::sizeHint() const {
    const int width = 360;
    const QFontMetrics title(AppFonts::font(21, 900));
    const QFontMetrics msg(AppFonts::font(14));
    const int inner = width - 2 * kPadding;
    const int titleH = title.boundingRect(QRect(0, 0, inner, 1000), Qt::TextWordWrap, m_title).height();
    // Room for two lines is kept whatever the message, so the card doesn't change height as
    // messages turn.
    const int msgH = int(msg.height() * 1.35 * 2);
    // The spinner replaces the bar below the message.
    const int below = m_spinner ? 0 : 20 + 4;
    return QSize(width, kPadding + top() + kCircle + 22 + titleH + 10 + msgH + below + kPadding);
}

void MusicLoadingDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bg;
    bg.addRoundedRect(QRectF(rect()), 28, 28);
    p.fillPath(bg, QColor::fromRgba(0xFF0D1018));

    const int inner = width() - 2 * kPadding;
    // The pulsing circle with its glow.
    const QPointF centre(width() / 2.0, kPadding + top() + kCircle / 2.0);
    // The circle breathes between 0.92 and 1.04 of its nominal size, a radius of about 37.7 to
    // 42.6.
    const double scale = 0.92 + 0.12 * m_pulse;
    const double radius = kCircle / 2.0 * scale;
    QColor glow = m_accent;
    glow.setAlphaF(float(0.2 + 0.22 * m_pulse));
    const double blur = 22 + 18 * m_pulse;
    // Six discs, each with a sixth of the glow's alpha, are stacked from the largest to the
    // smallest. They overlap more towards the centre, which gives a soft falloff without a blur
    // effect.
    for (int i = 6; i >= 1; --i) {
        QColor g = glow;
        g.setAlphaF(glow.alphaF() / 6.0f);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(centre, radius + blur * i / 6.0, radius + blur * i / 6.0);
    }
    QRadialGradient gradient(centre, radius);
    QColor c0 = m_accent, c1 = m_accent;
    c0.setAlphaF(0.9f);
    c1.setAlphaF(0.22f);
    gradient.setColorAt(0, c0);
    gradient.setColorAt(1, c1);
    p.setBrush(gradient);
    p.drawEllipse(centre, radius, radius);
    const QPixmap icon = AppIcons::pixmap(m_icon, Qt::white, 36, devicePixelRatioF());
    p.drawPixmap(QPointF(centre.x() - 18, centre.y() - 18), icon);

    int y = kPadding + top() + kCircle + 22;
    p.setPen(Qt::white);
    p.setFont(AppFonts::font(21, 900));
    const QRect titleRect = p.boundingRect(QRect(kPadding, y, inner, 1000), Qt::AlignHCenter | Qt::TextWordWrap, m_title);
    p.drawText(QRect(kPadding, y, inner, titleRect.height()), Qt::AlignHCenter | Qt::TextWordWrap, m_title);
    y += titleRect.height() + 10;

    const QFont msgFont = AppFonts::font(14);
    const int msgH = int(QFontMetrics(msgFont).height() * 1.35 * 2);
    p.setFont(msgFont);
    const QRect msgRect(kPadding, y, inner, msgH);
    QColor msgColor = QColor::fromRgba(0xFFD7DCE5);
    // Both lines share one rectangle: at m_fade 0.25 the old one has alpha 0.75 and the new one
    // 0.25.
    if (m_fade < 1 && !m_previousMessage.isEmpty()) {
        QColor old = msgColor;
        old.setAlphaF(float(1 - m_fade));
        p.setPen(old);
        p.drawText(msgRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_previousMessage);
    }
    msgColor.setAlphaF(float(m_fade));
    p.setPen(msgColor);
    p.drawText(msgRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, currentMessage());
    y += msgH + 20;

    if (m_spinner) {
        // A turning arc round the icon: the circular progress indicator.
        const double turn = std::fmod(m_pulseAnimation.currentTime() / 1000.0, 1.0);
        // Based on the nominal circle, not the pulsing radius, so the ring stays still at radius
        // 50 while the circle inside it grows to 42.6.
        const double r = kCircle / 2.0 + 9;
        const QRectF ring(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 30), 4));
        p.drawEllipse(ring);
        p.setPen(QPen(m_accent, 4, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree, and the negative start turns the 100 degree arc
        // clockwise.
        p.drawArc(ring, int(-turn * 360 * 16), 100 * 16);
        return;
    }
    // Endless progress bar: a segment sweeping along the track.
    const QRectF track(kPadding, y, inner, 4);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 2, 2);
    p.fillPath(trackPath, QColor(255, 255, 255, 26));
    // currentTime keeps counting across the pulse loops, so the 1200 ms sweep doesn't jump when
    // the 3000 ms pulse starts over.
    const double phase = std::fmod(m_pulseAnimation.currentTime() / 1200.0, 1.0);
    const double segW = inner * 0.35;
    // The segment starts wholly left of the track and ends wholly right of it, so the wrap is
    // unseen. With inner 308 it is 107.8 wide and x runs from -81.8 to 334; the intersection cuts
    // off what sticks out.
    const double x = track.left() - segW + (inner + segW) * phase;
    const QRectF seg = QRectF(x, y, segW, 4).intersected(track);
    QPainterPath segPath;
    segPath.addRoundedRect(seg, 2, 2);
    p.fillPath(segPath, m_accent);
}

namespace loading_detail {
QPointer<Route> showDialog(const QWidget* context, const MusicLoadingSpec& spec) {
    AppNavigator* nav = rootNavigatorKey();
    if (!nav) nav = AppNavigator::of(context);
    if (!nav) return {};
    RouteOptions options;
    options.name = QStringLiteral("music-loading");
    // Neither a click on the barrier nor the back action closes the route, which leaves closing to
    // closeDialog.
    options.barrierDismissible = false;
    options.popOnBack = false;
    return nav->push(new MusicLoadingDialog(spec), RouteKind::Dialog, options);
}

void closeDialog(const QPointer<Route>& route) {
    // Null when no navigator was found or the route has already been destroyed; both need no
    // closing.
    if (!route) return;
    // Only the dialog's own route is closed, whatever was pushed above it.
    if (auto* nav = qobject_cast<AppNavigator*>(route->parent())) nav->removeRoute(route);
}

// The pointer is taken by value so that the suspended coroutine holds its own copy. A null route
// completes at once.
QCoro::Task<void> waitClosed(QPointer<Route> route) {
    if (route) co_await route->completion();
}
}  // namespace loading_detail
