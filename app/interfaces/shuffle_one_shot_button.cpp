/*
 * Spins the shuffle icon one turn on a click, then runs it back. press() sets the target and the
 * busy flag, the animation writes the shown angle at each step and asks for a repaint, and
 * paintEvent draws from that angle and flag. A single-shot timer ends the busy time and starts the
 * way back.
 */
#include "interfaces/shuffle_one_shot_button.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kSoft(255, 255, 255, 138);
}  // namespace

// ---------------------------------------------------------------------------

ShuffleOneShotButton::ShuffleOneShotButton(std::function<void()> onPressed, int size, QWidget* parent)
    : QToolButton(parent), m_onPressed(std::move(onPressed)), m_size(size) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Aleatorio"));
    setToolTip(QStringLiteral("Aleatorio"));
    setFixedSize(size + 16, size + 16);
    m_spin.setDuration(300);
    m_spin.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shownTurns = v.toDouble();
        update();
    });
    connect(this, &QToolButton::clicked, this, &ShuffleOneShotButton::press);
}

void ShuffleOneShotButton::setGlyphSize(int size) {
    if (size == m_size) return;
    m_size = size;
    setFixedSize(size + 16, size + 16);
    update();
}

void ShuffleOneShotButton::press() {
    if (m_busy) return;
    m_turns += 1;
    m_busy = true;
    m_spin.stop();
    // Starts from the angle on screen, not from 0, so a press while the icon is still turning back
    // goes on without a jump.
    m_spin.setStartValue(m_shownTurns);
    m_spin.setEndValue(m_turns);
    m_spin.start();
    update();
    if (m_onPressed) m_onPressed();
    QPointer<ShuffleOneShotButton> self(this);
    QTimer::singleShot(kBusyMs, this, [self] {
        if (!self) return;
        self->m_busy = false;
        // The 300 ms spin is cut short at 200 ms, at about 0.96 of a turn with OutCubic, and runs
        // back to 0 from there. Presses count again during that return.
        self->m_turns = 0;
        self->m_spin.stop();
        self->m_spin.setStartValue(self->m_shownTurns);
        self->m_spin.setEndValue(0.0);
        self->m_spin.start();
        self->update();
    });
}

void ShuffleOneShotButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        QPainterPath hover;
        hover.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(hover, QColor(255, 255, 255, isDown() ? 40 : 20));
    }
    const QColor colour = m_busy ? UiLook::accent(this) : kSoft;
    // The origin moves to the centre before the rotation, so the icon turns about its own middle.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_shownTurns * 360.0);
    p.drawPixmap(QRectF(-m_size / 2.0, -m_size / 2.0, m_size, m_size),
                 AppIcons::pixmap(QStringLiteral("shuffle"), colour, m_size, devicePixelRatioF()), QRectF());
}

// ---------------------------------------------------------------------------
