/*
 * Paints a rounded panel, a turning ring and a switch, and provides functions that build styled
 * labels and buttons, cap the length of a text edit and paint covers and title lines. The widgets
 * draw themselves from their current state at each paint, so a change of state only has to ask for
 * an update. The buttons get their look from style sheets instead, which styleButton can set again
 * at any time. The two drawing functions work on the caller's painter and keep nothing between
 * calls.
 */
#include "widgets/library_parts.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

SurfacePanel::SurfacePanel(Shape shape, QWidget* parent)
    : QWidget(parent), m_shape(shape), m_radius(shape == Shape::Sheet ? 24 : 16) {
    // Qt fills nothing behind the panel, so what lies under it shows through outside the rounded
    // corners.
    setAttribute(Qt::WA_NoSystemBackground);
    // Clicks on the panel never reach the barrier behind it.
    setAttribute(Qt::WA_NoMousePropagation);
}

void SurfacePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme theme = AppTheme::of(this);
    const QColor color = m_color.isValid() ? m_color
                         : m_shape == Shape::Sheet ? QColor(0x15, 0x17, 0x1D)
                                                   : theme.dialog.color;
    QPainterPath path;
    const QRectF r = rect();
    // A sheet 400 high with radius 24 gets a path 424 high: its lower curves start at 400, just
    // outside the widget, so the visible bottom corners stay square.
    if (m_shape == Shape::Sheet) {
        // Only the top corners are rounded: extend the rounded rectangle
        // below the bottom edge.
        path.addRoundedRect(r.adjusted(0, 0, 0, m_radius), m_radius, m_radius);
    } else {
        // The outline is one pixel wide and centred on the path; the half-pixel inset keeps it
        // whole inside the widget instead of cutting off its outer half.
        path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }
    p.fillPath(path, color);
    p.setPen(QColor(255, 255, 255, 18));
    p.drawPath(path);
}

BusyRing::BusyRing(int size, QWidget* parent) : QWidget(parent), m_size(size) {
    setFixedSize(size, size);
    m_timer.setInterval(60);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 60 ms each make a full turn in about 720 ms; the modulo
        // brings 330 back to 0.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the ring but never gets thinner than 2: size 28 gives about 3.1, size
    // 16 gives 2.
    const qreal w = std::max(2.0, m_size / 9.0);
    QPen pen(m_color, w, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
    // makes the ring turn clockwise. The span of 270 leaves a quarter open, without which no
    // turning would be seen.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

void BusyRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer runs only between show and hide, so a hidden ring causes no wake-ups; the angle is
    // kept and the turn goes on from there.
    m_timer.start();
}

void BusyRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}

SwitchBox::SwitchBox(const QString& text, const QColor& accent, QWidget* parent)
    : QCheckBox(text, parent), m_accent(accent) {
    setCursor(Qt::PointingHandCursor);
    setProperty("ownFocusMark", true);  // its painting rings its own focus
    setFont(AppFonts::font(14));
}

QSize SwitchBox::sizeHint() const {
    const QFontMetrics fm(font());
    // Must stay in step with paintEvent, where the track ends at 39 and the label starts at 49: 50
    // covers both, and the last 4 are spare room after the text.
    return {40 + 10 + fm.horizontalAdvance(text()) + 4, std::max(26, fm.height() + 6)};
}

void SwitchBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(1, (height() - 20) / 2.0, 38, 20);
    const bool on = isChecked();
    QColor trackColor = on ? m_accent : QColor(0x3A, 0x3D, 0x45);
    if (!isEnabled()) trackColor.setAlphaF(0.45);
    p.setPen(hasFocus() ? QPen(QColor(255, 255, 255, 150), 1.5) : Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, 10, 10);
    const qreal knob = 16;
    // The knob keeps 2 pixels from the track's edge on both sides: its left edge is at 3 when off
    // and at 21 when on.
    const QRectF knobRect(on ? track.right() - knob - 2 : track.left() + 2, track.top() + 2, knob, knob);
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? Qt::white : QColor(200, 200, 200));
    p.drawEllipse(knobRect);
    p.setPen(isEnabled() ? Qt::white : QColor(255, 255, 255, 120));
    p.setFont(font());
    p.drawText(QRectF(track.right() + 10, 0, width() - track.right() - 10, height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
}

namespace library_parts {

QLabel* label(const QString& text, int pixelSize, int weight, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(parent);
    // Left to detect the format itself, QLabel would render a text that looks like HTML as markup;
    // this way tags show as typed.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(AppFonts::font(pixelSize, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QPushButton* button(const QString& text, ButtonKind kind, const QColor& accent, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFont(AppFonts::font(14, 600));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    styleButton(b, kind, accent);
    return b;
}

// Replaces the button's whole style sheet, so it can be called again for a new accent, but any
// rules set on the button elsewhere are lost.
void styleButton(QPushButton* b, ButtonKind kind, const QColor& accent) {
    const QString a = accent.name(QColor::HexRgb);
    switch (kind) {
    case ButtonKind::Filled:
        // The transparent border reserves the 2 pixels that the focus border needs, so the content
        // does not shift when focus comes.
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:2px solid transparent;border-radius:12px;padding:0 18px;}"
                                        "QPushButton:disabled{background:#3a3d45;color:#8a8d95;}"
                                        "QPushButton:focus{border:2px solid rgba(255,255,255,0.6);}")
                             .arg(a, AppColors::_getContrastingTextColor(accent).name()));
        break;
    case ButtonKind::Outlined:
        b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:white;border:1px solid rgba(255,255,255,0.35);"
                                        "border-radius:12px;padding:0 18px;}"
                                        "QPushButton:disabled{color:#6a6d75;border-color:#3a3d45;}"
                                        "QPushButton:focus{border:1px solid rgba(255,255,255,0.7);}"));
        break;
    case ButtonKind::Text:
        b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:none;padding:0 12px;}"
                                        "QPushButton:disabled{color:#6a6d75;}"
                                        "QPushButton:hover{background:rgba(255,255,255,0.06);border-radius:10px;}")
                             .arg(a));
        break;
    }
}

QPushButton* iconButton(const QString& icon, const QString& tooltip, const QColor& color, int size, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setIcon(AppIcons::icon(icon, color, size));
    b->setIconSize(QSize(size, size));
    b->setToolTip(tooltip);
    // The button has no text, so the tooltip also serves as its name for screen readers.
    b->setAccessibleName(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(size + 16, size + 16);
    // The radius is half the fixed side, which makes the hover background a circle: an icon of 24
    // gives a side of 40 and a radius of 20.
    b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;border-radius:%1px;}"
                                    "QPushButton:hover{background:rgba(255,255,255,0.08);}"
                                    "QPushButton:disabled{background:transparent;}")
                         .arg((size + 16) / 2));
    return b;
}

QWidget* dragHandle(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setFixedSize(40, 4);
    w->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.25);border-radius:2px;"));
    return w;
}

QString fieldStyle() {
    return QStringLiteral("QLineEdit,QPlainTextEdit{background:rgba(255,255,255,0.06);color:white;"
                          "border:1px solid rgba(255,255,255,0.14);border-radius:10px;padding:8px 10px;"
                          "selection-background-color:#2f6fdf;}"
                          "QLineEdit:focus,QPlainTextEdit:focus{border:1px solid rgba(255,255,255,0.45);}");
}
}  // namespace library_parts

#include <QPlainTextEdit>
#include <QTextCursor>

namespace library_parts {
void limitLength(QPlainTextEdit* edit, int maxChars) {
    // With the edit as context the connection ends with it. Text already too long at this point
    // stays until the next change. Length is counted in UTF-16 units, so most emoji count as two
    // or more.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxChars] {
        const QString text = edit->toPlainText();
        if (text.size() <= maxChars) return;
        // Taken before the text is replaced, as setPlainText moves the cursor back to the start.
        QTextCursor cursor = edit->textCursor();
        // Cut what came in at the cursor first (a paste in the middle keeps
        // the text after it), then anything still beyond the limit.
        const int excess = int(text.size()) - maxChars;
        QString kept = text;
        // With a limit of 10, pasting 4 characters at position 3 of an 8-character text gives 12
        // with the cursor at 7. The excess is 2, so positions 5 and 6 go: the end of the paste,
        // not the old text behind it.
        const int cutAt = std::max(0, cursor.position() - excess);
        kept.remove(cutAt, std::min<int>(excess, int(kept.size()) - cutAt));
        if (kept.size() > maxChars) kept.truncate(maxChars);
        // Keeps setPlainText from emitting textChanged and entering this handler again.
        const QSignalBlocker block(edit);
        edit->setPlainText(kept);
        cursor = edit->textCursor();
        cursor.setPosition(std::min<int>(cutAt, int(kept.size())));
        edit->setTextCursor(cursor);
        // Listeners after us see the final text.
        Q_EMIT edit->textChanged();
    });
}
}  // namespace library_parts


namespace library_parts {
void drawCover(QPainter* p, const QRectF& rect, const QImage& image, qreal radius, const QString& icon, int iconSize,
               const QColor& background) {
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    if (!image.isNull()) {
        p->save();
        p->setClipPath(clip);
        // The image grows until it covers the rectangle and the clip cuts off the rest: 200x100
        // into 50x50 becomes 100x50, losing 25 on each side.
        const QSizeF scaled = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        p->drawImage(QRectF(rect.center().x() - scaled.width() / 2, rect.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height()),
                     image);
        p->restore();
        return;
    }
    if (background.isValid()) p->fillPath(clip, background);
    p->drawPixmap(QPointF(rect.center().x() - iconSize / 2.0, rect.center().y() - iconSize / 2.0),
                  AppIcons::pixmap(icon, QColor(255, 255, 255, 150), iconSize, p->device()->devicePixelRatioF()));
}

// Leaves the subtitle's font and pen set on the painter, so a caller that needs its own must save
// them first.
void drawTitleLines(QPainter* p, const QRect& rect, const QString& title, const QFont& titleFont,
                    const QString& subtitle, const QFont& subtitleFont, const QColor& subtitleColor) {
    const QFontMetrics tm(titleFont), sm(subtitleFont);
    const int w = rect.width();
    p->setFont(titleFont);
    p->setPen(Qt::white);
    // The lines are placed from the centre outwards by their font heights, not fitted to the
    // rectangle: if it is too low for both, they reach beyond its top and bottom.
    p->drawText(QRect(rect.left(), rect.center().y() - tm.height() - 1, w, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(title, Qt::ElideRight, w));
    p->setFont(subtitleFont);
    p->setPen(subtitleColor);
    p->drawText(QRect(rect.left(), rect.center().y() + 2, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(subtitle, Qt::ElideRight, w));
}
}  // namespace library_parts
