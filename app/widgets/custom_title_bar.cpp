/*
 * Draws the window's title bar and turns mouse input on it into calls on the window manager and
 * the display-mode controller. State comes back by a separate path: the manager's listener
 * callbacks choose the maximise icon, and the controller's change signal chooses the highlighted
 * mode button. The click handlers therefore set no button state themselves, and changes made
 * elsewhere show up as well. Listening to the manager begins when the bar is shown, and the
 * destructor ends it.
 */
#include "widgets/custom_title_bar.h"
#include "core/desktop_window_manager.h"
#include "core/service_registry.h"
#include "services/window_layout_mode_controller.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/app_version.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace {
const QColor kBarBackground = QColor::fromRgba(0xFF08090D);
const QColor kBottomLine = QColor::fromRgba(0xFFB91C1C);
const QColor kSeparator = QColor::fromRgba(0xFF1D1F27);
const QColor kForeground = QColor::fromRgba(0xFFD0D3DA);  // light grey

// Runs from the left edge to the right one; both colours are 0xAARRGGBB values.
QLinearGradient horizontal(const QRect& r, quint32 from, quint32 to) {
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor::fromRgba(from));
    g.setColorAt(1, QColor::fromRgba(to));
    return g;
}

// The drag area: a press and move starts a native window move; a double
// click toggles maximise.
class DragArea : public QWidget {
public:
    std::function<void()> onDrag;
    std::function<void()> onDoubleClick;
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) m_pressPos = e->position().toPoint();
        m_pressed = e->button() == Qt::LeftButton;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // The distance is |dx| + |dy| from the press: moving from (10, 10) to (12, 11) gives 3 and
        // starts the drag, while a smaller tremble during a click does not.
        if (m_pressed && (e->position().toPoint() - m_pressPos).manhattanLength() >= 3) {
            // Cleared before the callback, so one press starts at most one window move, even if
            // the window system keeps the release event for itself.
            m_pressed = false;
            if (onDrag) onDrag();
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_pressed = false; }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // Qt sends this event in place of the second press, so moving the mouse with the button
        // still held does not start a drag.
        m_pressed = false;
        if (e->button() == Qt::LeftButton && onDoubleClick) onDoubleClick();
    }

private:
    QPoint m_pressPos;
    bool m_pressed = false;
};

// The title on one line, cut with an ellipsis when the drag area is narrow.
class ElidedTitle : public QLabel {
public:
    ElidedTitle(const QString& text, QWidget* parent) : QLabel(parent), m_full(text) {
        setTextFormat(Qt::PlainText);
        setText(text);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Cut from the full title and not from the text shown; otherwise letters lost in a narrow
        // window would not come back when it widens.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

const char* const kMaximizeIcon = "square-outline";
const char* const kRestoreIcon = "window-restore";

struct ModeInfo {
    AppDisplayMode mode;
    const char* label;
    const char* tooltip;
};
// The position in this table is also the index into m_modes and the order on screen, so the loops
// over both must keep the same count.
const ModeInfo kModes[3] = {{AppDisplayMode::pc, "PC", "Modo PC"},
                            {AppDisplayMode::mobile, "CEL", "Modo celular"},
                            {AppDisplayMode::economy, "ECO", "Modo directo y ahorro"}};
}  // namespace

TitleBarButton::TitleBarButton(Kind kind, const QString& labelOrIcon, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind), m_content(labelOrIcon) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab like every control; a click leaves the focus where it is.
    setFocusPolicy(Qt::TabFocus);
    // The bar's kMinimumWidth adds up these same constants: 46 for the drag area, 3 * 48 and 3 *
    // 44 make 322 pixels.
    const int w = kind == Kind::ModeLabel ? CustomTitleBar::kModeButtonWidth : CustomTitleBar::kWindowButtonWidth;
    setFixedSize(w, CustomTitleBar::kHeight);
}

void TitleBarButton::setContent(const QString& content) {
    if (m_content == content) return;
    m_content = content;
    update();
}

void TitleBarButton::setActive(bool active) {
    if (m_active == active) return;
    m_active = active;
    update();
}

// The constructor fixed the size, so the current size is also the wanted one.
QSize TitleBarButton::sizeHint() const { return size(); }

void TitleBarButton::enterEvent(QEnterEvent* e) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void TitleBarButton::leaveEvent(QEvent* e) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void TitleBarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, 0, -1);  // the bar's bottom line stays visible
    // The close button is tested first and keeps its red whether or not it is active.
    if (m_kind == Kind::Close) p.fillRect(r, horizontal(r, 0xFF8B1A1A, 0xFF4A0D0D));
    else if (m_active) p.fillRect(r, horizontal(r, 0xFF273043, 0xFF171923));
    else p.fillRect(r, horizontal(r, 0xFF171923, 0xFF101118));
    // Ink response: a light wash while hovered, stronger while pressed.
    if (isDown()) p.fillRect(r, QColor(255, 255, 255, 40));
    else if (m_hover) p.fillRect(r, QColor(255, 255, 255, 18));
    p.fillRect(QRect(0, 0, 1, r.height()), kSeparator);
    const QColor fg = m_kind == Kind::Close ? QColor(Qt::white) : kForeground;
    if (m_kind == Kind::ModeLabel) {
        QFont f = AppFonts::font(11, 800);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.35);
        p.setFont(f);
        p.setPen(fg);
        p.drawText(r, Qt::AlignCenter, m_content);
    } else {
        const QPixmap icon = AppIcons::pixmap(m_content, fg, 16, devicePixelRatioF());
        // Centred in the area above the bottom line: with a height of 35 the icon starts at y =
        // 9.5, hence the floating-point position.
        p.drawPixmap(QPointF((width() - 16) / 2.0, (r.height() - 16) / 2.0), icon);
    }
}

CustomTitleBar::CustomTitleBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* drag = new DragArea(this);
    m_dragArea = drag;
    auto* dragRow = new QHBoxLayout(drag);
    dragRow->setContentsMargins(12, 0, 8, 0);
    dragRow->setSpacing(8);
    auto* note = new QLabel(drag);
    note->setPixmap(AppIcons::pixmap(QStringLiteral("music-note"), kForeground, 18, devicePixelRatioF()));
    note->setFixedSize(18, 18);
    // Lets presses on the note fall through to the drag area, which would otherwise not see them;
    // the title does the same.
    note->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* title = new ElidedTitle(AppVersion::productName(), drag);
    title->setObjectName(QStringLiteral("titleBarTitle"));
    title->setFont(AppFonts::font(13, 700));
    title->setStyleSheet(QStringLiteral("color: #D0D3DA;"));
    // The title's own text width is ignored by the layout, so a long name cannot force the bar
    // wider. The stretch factor gives it whatever space is left.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragRow->addWidget(note);
    dragRow->addWidget(title, 1);
    drag->onDrag = [this] {
        // Looked up when the drag starts, not when the bar is built; without a manager the drag
        // does nothing.
        if (auto* wm = windowManager()) wm->startDragging();
    };
    drag->onDoubleClick = [this] { toggleMaximize(); };
    row->addWidget(drag, 1);

    for (int i = 0; i < 3; ++i) {
        const ModeInfo& info = kModes[i];
        m_modes[i] = new TitleBarButton(TitleBarButton::Kind::ModeLabel, QString::fromLatin1(info.label),
                                        QString::fromUtf8(info.tooltip), this);
        // The handler captures its own copy of the mode, so each button keeps the mode of its own
        // loop pass.
        const AppDisplayMode mode = info.mode;
        connect(m_modes[i], &QAbstractButton::clicked, this, [this, mode] { _setMode(mode); });
        row->addWidget(m_modes[i]);
    }
    m_minimize = new TitleBarButton(TitleBarButton::Kind::Window, QStringLiteral("minus"), QStringLiteral("Minimizar"), this);
    m_maximize = new TitleBarButton(TitleBarButton::Kind::Window, QString::fromLatin1(kMaximizeIcon),
                                    QStringLiteral("Maximizar"), this);
    m_close = new TitleBarButton(TitleBarButton::Kind::Close, QStringLiteral("close"), QStringLiteral("Cerrar"), this);
    // A screen reader tells it from the close buttons of the dialogs over
    // the page: this one ends the program.
    m_close->setAccessibleName(QStringLiteral("Cerrar ventana"));
    connect(m_minimize, &QAbstractButton::clicked, this, [this] {
        if (auto* wm = windowManager()) wm->minimize();
    });
    connect(m_maximize, &QAbstractButton::clicked, this, &CustomTitleBar::toggleMaximize);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (auto* wm = windowManager()) wm->close();
    });
    row->addWidget(m_minimize);
    row->addWidget(m_maximize);
    row->addWidget(m_close);

    // The signal only reports changes, so the call after it sets the highlight for the mode
    // already in force.
    connect(&WindowLayoutModeController::displayMode(), &NotifierBase::changed, this, &CustomTitleBar::syncModeButtons);
    syncModeButtons();
}

CustomTitleBar::~CustomTitleBar() {
    // The weak pointer tells whether the manager still exists; one that was destroyed first is not
    // touched.
    if (auto wm = m_followed.lock()) wm->removeListener(this);
}

void CustomTitleBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs at each show, because the manager may not have been registered earlier. The icon is
    // then read afresh, since the window may have been maximised before the bar was listening.
    followWindow();
    syncMaximizeButton();
}

void CustomTitleBar::followWindow() {
    // Expired means never followed or the manager is gone. A live one is not followed twice, so
    // repeated shows do not add the listener again.
    if (!m_followed.expired()) return;
    auto wm = ServiceRegistry::of(this).get<DesktopWindowManager>();
    if (!wm) return;
    wm->addListener(this);
    m_followed = wm;
}

void CustomTitleBar::syncMaximizeButton() {
    auto* wm = windowManager();
    // Without a manager the window counts as not maximised and the button keeps the plain icon.
    const bool maximized = wm && wm->isMaximized();
    m_maximize->setContent(QString::fromLatin1(maximized ? kRestoreIcon : kMaximizeIcon));
}

TitleBarButton* CustomTitleBar::modeButton(AppDisplayMode mode) const {
    for (int i = 0; i < 3; ++i) {
        if (kModes[i].mode == mode) return m_modes[i];
    }
    // A mode that is not in the table has no button, so callers must allow for null.
    return nullptr;
}

void CustomTitleBar::syncModeButtons() {
    const AppDisplayMode current = WindowLayoutModeController::currentMode();
    for (int i = 0; i < 3; ++i) m_modes[i]->setActive(kModes[i].mode == current);
}

// The highlight is not moved here; it follows through the controller's change signal and
// syncModeButtons.
void CustomTitleBar::_setMode(AppDisplayMode mode) { WindowLayoutModeController::setMode(mode); }

// The returned pointer does not own the manager and may be null. Callers test it, use it at once
// and do not store it.
DesktopWindowManager* CustomTitleBar::windowManager() const {
    return ServiceRegistry::of(this).get<DesktopWindowManager>().get();
}

// Shared by the button and the double click on the drag area. The icon changes only when the
// manager reports the new state to the listener callbacks.
void CustomTitleBar::toggleMaximize() {
    auto* wm = windowManager();
    if (!wm) return;
    if (wm->isMaximized()) wm->unmaximize();
    else wm->maximize();
}

void CustomTitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBarBackground);
    // The lowest pixel row carries the line; the buttons fill one row less than their height so
    // that it runs on beneath them.
    p.fillRect(QRect(0, height() - 1, width(), 1), kBottomLine);
}
