/*
 * Supplies the building blocks of the settings pages: the page with its title bar and scrolling
 * column, the translucent panel, the rows with their switches, dividers and chips, and a pop-up
 * menu of choices. A page puts rows into panels through addPanel(), and a row reports a tap or a
 * flipped switch through the callback it was given. Colours come from UiLook, asked for the widget
 * itself; followLook() joins a block to look changes at its first show and runs its refresh then
 * and after. Parents own their blocks in the usual Qt way, so rows handed to a panel belong to it.
 */
#include "screens/settings/settings_blocks.h"
#include "screens/page_back_button.h"
#include "core/navigator.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"
#include "widgets/text_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace settings_ui {
// Picks black or white text for a background from its relative luminance l, ignoring alpha. The
// test (l + 0.05)² > 0.15 turns to black at l of about 0.337. Pure green has l = 0.7152, which
// gives 0.586 and so black; pure red has l = 0.2126, which gives 0.069 and so white.
QColor contrastOn(const QColor& color) {
    // Undoes the sRGB curve, as luminance is a sum of linear light: a channel of 0.5 counts as
    // about 0.214.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double l = 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
    return (l + 0.05) * (l + 0.05) > 0.15 ? QColor(Qt::black) : QColor(Qt::white);
}

namespace {
// Runs a callback once, at the next Show event of its parent widget. As a child of that widget it
// dies with it, so the callback never runs for a widget that was never shown.
class FirstShow : public QObject {
public:
    FirstShow(QWidget* widget, std::function<void()> fn) : QObject(widget), m_fn(std::move(fn)) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Show) {
            // The clean-up comes before the call because the callback may destroy the widget and
            // this child with it. The callback is moved to a local so it outlives the object, and
            // deleteLater() is used since the object is still inside its own event filter. Nothing
            // after the call touches a member.
            parent()->removeEventFilter(this);
            auto fn = std::move(m_fn);
            deleteLater();
            if (fn) fn();
        }
        // The event is passed on, so the widget still handles its own show.
        return false;
    }

private:
    std::function<void()> m_fn;
};
}  // namespace

// Runs fn at once if the widget is visible, else at its next show. isVisible() is also false while
// a parent is hidden, so a call from a constructor normally waits. fn must be callable, as the
// immediate path does not test it.
void onFirstShow(QWidget* widget, std::function<void()> fn) {
    if (widget->isVisible()) return fn();
    new FirstShow(widget, std::move(fn));
}

// Blocks are often built without a parent and put into a layout later. Waiting for the show means
// that fn reads the look once the widget has its place in the window. fn then runs once directly,
// besides being registered for later changes.
void followLook(QWidget* widget, std::function<void()> fn) {
    onFirstShow(widget, [widget, fn] {
        UiLook::follow(widget, fn);
        fn();
    });
}
}  // namespace settings_ui

namespace settings_ui {
QLabel* textLabel(const QString& text, int px, int weight, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // Plain text keeps a title such as "<b>" literal instead of letting QLabel detect it as rich
    // text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(AppFonts::font(px, weight));
    // The colour goes through the palette, so a caller can still override it with a style sheet,
    // as the skin page does for the chosen row's title.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setWordWrap(true);
    return l;
}
}  // namespace settings_ui
using settings_ui::textLabel;

// ---- surface ---------------------------------------------------------------

SettingsSurface::SettingsSurface(QWidget* child, int spacing, QWidget* parent)
    : QWidget(parent), m_child(child), m_backdrop(new GlassBackdrop(this)) {
    setObjectName(QStringLiteral("settingsSurface"));
    auto* l = new QVBoxLayout(this);
    // Room for the shadow below the panel.
    l->setContentsMargins(spacing, spacing, spacing, spacing + 6);
    l->setSpacing(0);
    // The layout makes the surface the child's parent. A null child leaves an empty panel.
    if (child) l->addWidget(child);
    applyLook();
    settings_ui::followLook(this, [this] { applyLook(); });
}

// Blur needs the look to be enabled and effects not to be reduced. paintEvent() reads the result
// back through blurring(), so the fill and the border follow the same decision.
void SettingsSurface::applyLook() {
    m_backdrop->setActive(UiLook::enabled(this) && !UiLook::reduceEffects(this));
    update();
}

bool SettingsSurface::blurring() const { return m_backdrop->isActive(); }

void SettingsSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = UiLook::accent(this);
    // The half pixels put the 1 px border on pixel centres. The bottom inset leaves 6 px for the
    // shadow, matching the extra bottom margin in the constructor: at a height of 200 the panel
    // ends at 193.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -6.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    m_backdrop->paint(p, shape, kBlurSigma);
    // The shadow is six stacked shapes, the largest first, each black at alpha 10, so it darkens
    // inwards to about 21% where they all overlap. For i = 6 the shape reaches 3 px past the sides
    // and 7 px below the panel, which is the widget's bottom edge.
    for (int i = 6; i >= 1; --i) {
        QPainterPath s;
        s.addRoundedRect(box.translated(0, 4).adjusted(-i / 2.0, -i / 2.0 + 2, i / 2.0, i / 2.0), kRadius + i, kRadius + i);
        p.fillPath(s, QColor(0, 0, 0, 10));
    }
    // With blur the dark stops are more see-through, so the backdrop shows; without it they cover
    // more of what lies behind.
    const bool glass = blurring();
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, withAlpha(accent, 0.14));
    g.setColorAt(0.55, QColor(0x0B, 0x10, 0x1C, glass ? 150 : 215));
    g.setColorAt(1, QColor(0x06, 0x09, 0x12, glass ? 170 : 230));
    p.fillPath(shape, g);
    if (glass) {
        // The glass reflection: a light sheen from the top edge.
        QLinearGradient sheen(box.topLeft(), QPointF(box.left(), box.top() + std::min(80.0, box.height())));
        // The gradient ends 80 px down, or at the panel's bottom if that comes first. Below its
        // end the last stop, fully transparent, goes on.
        sheen.setColorAt(0, QColor(255, 255, 255, 34));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillPath(shape, sheen);
        p.setPen(QPen(QColor(255, 255, 255, 46), 1));
        p.drawPath(shape);
        return;
    }
    p.setPen(QPen(withAlpha(accent, 0.18), 1));
    p.drawPath(shape);
}

// ---- section title -----------------------------------------------------------

SettingsSectionTitle::SettingsSectionTitle(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(6, 10, 6, 4);
    l->setSpacing(3);
    m_title = textLabel(title, 18, 900, Qt::white, this);
    m_subtitle = textLabel(subtitle, 12, 400, withAlpha(Qt::white, 0.62), this);
    m_title->setAccessibleName(title);
    l->addWidget(m_title);
    l->addWidget(m_subtitle);
}

// ---- switch ------------------------------------------------------------------

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

// Shows a value without asking for a change. setChecked() emits toggled synchronously, so the flag
// is up exactly while listeners run, and settingsSwitchRow() uses it to tell this from a user's
// flip.
void SettingsSwitch::showValue(bool on) {
    m_showing = true;
    setChecked(on);
    m_showing = false;
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = UiLook::accent(this);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? withAlpha(accent, 0.55) : QColor(255, 255, 255, 40));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob keeps 2 px from the edges and stands 1 px proud of the track. At 48 by 28, for
    // example, d is 24 and x is 22 when on, 2 when off.
    const double d = height() - 4;
    const double x = isChecked() ? width() - d - 2 : 2;
    p.setBrush(isChecked() ? accent : QColor(0xC8, 0xCC, 0xD4));
    p.drawEllipse(QRectF(x, 2, d, d));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(Qt::white, 0.7), 1.2));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), height() / 2.0, height() / 2.0);
    }
}

// ---- option tile -------------------------------------------------------------

SettingsOptionTile::SettingsOptionTile(Options o, QWidget* parent)
    : QWidget(parent), m_icon(o.icon), m_iconColor(o.iconColor), m_onTap(std::move(o.onTap)) {
    setObjectName(QStringLiteral("settingsTile"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 10, 4, 10);
    row->setSpacing(14);
    m_iconBox = new QLabel(this);
    m_iconBox->setFixedSize(42, 42);
    m_iconBox->setAlignment(Qt::AlignCenter);
    row->addWidget(m_iconBox, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = textLabel(o.title, 15, 800, o.titleColor.value_or(QColor(Qt::white)), this);
    m_subtitle = textLabel(o.subtitle, 12, 400, withAlpha(Qt::white, 0.62), this);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    setAccessibleName(o.title);
    setAccessibleDescription(o.subtitle);
    // A row without a callback takes no focus, so in a switch row Tab stops at the switch and not
    // at the row as well.
    if (m_onTap) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    setTrailing(o.trailing);
    refreshIcon();
    settings_ui::followLook(this, [this] { refreshIcon(); });
}

// The accent is looked up again on each call, so a tile without a colour of its own follows the
// look. Without an icon the box is hidden and the texts move into its space.
void SettingsOptionTile::refreshIcon() {
    const QColor c = m_iconColor.value_or(UiLook::accent(this));
    m_iconBox->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,0.16); border-radius: 13px;")
                                 .arg(c.red())
                                 .arg(c.green())
                                 .arg(c.blue()));
    if (!m_icon.isEmpty()) m_iconBox->setPixmap(AppIcons::pixmap(m_icon, c, 22, devicePixelRatioF()));
    m_iconBox->setVisible(!m_icon.isEmpty());
}

void SettingsOptionTile::setTitle(const QString& title) {
    m_title->setText(title);
    setAccessibleName(title);
}
void SettingsOptionTile::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    setAccessibleDescription(subtitle);
}
// Leaving the colour out drops an earlier one and returns the icon to the accent.
void SettingsOptionTile::setIcon(const QString& icon, std::optional<QColor> color) {
    m_icon = icon;
    m_iconColor = color;
    refreshIcon();
}
// Takes ownership of the new widget and deletes the old one; null just removes it. Passing the
// current widget again must return early, or it would be deleted while still in use.
void SettingsOptionTile::setTrailing(QWidget* trailing) {
    if (m_trailing == trailing) return;
    if (m_trailing) {
        // Hiding takes the old widget out of the layout at once. Its deletion is deferred because
        // this call may come from one of its own signals.
        m_trailing->hide();
        m_trailing->deleteLater();
    }
    m_trailing = trailing;
    if (trailing) {
        trailing->setParent(this);
        // The cast relies on the constructor having installed a QHBoxLayout. show() is needed
        // after it because setParent() hides a widget.
        static_cast<QHBoxLayout*>(layout())->addWidget(trailing, 0, Qt::AlignVCenter);
        trailing->show();
    }
}
QString SettingsOptionTile::title() const { return m_title->text(); }
QString SettingsOptionTile::subtitle() const { return m_subtitle->text(); }

void SettingsOptionTile::tap() {
    if (m_onTap) m_onTap();
}

void SettingsOptionTile::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the tile cancels the tap. A click that the trailing button accepts does
    // not reach the tile, so it does not also run the row's callback.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SettingsOptionTile::keyPressEvent(QKeyEvent* event) {
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        event->accept();
        tap();
        return;
    }
    // Other keys go to the base class, which ignores them, so they travel up to the parents; that
    // is how Escape reaches SettingsPage.
    QWidget::keyPressEvent(event);
}

void SettingsOptionTile::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(UiLook::accent(this), 0.7), 1.4));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, -2), 14, 14);
}

SettingsOptionTile* settingsSwitchRow(const QString& icon, const QString& title, const QString& subtitle,
                                      std::function<void(bool)> onChange, QWidget* parent) {
    // The switch starts off, and the caller sets the real value through switchOf() and
    // showValue().
    auto* sw = new SettingsSwitch;
    sw->setAccessibleName(title);
    auto* row = new SettingsOptionTile({.icon = icon, .title = title, .subtitle = subtitle, .trailing = sw}, parent);
    // Whatever flipped the switch (pointer, keys, a screen reader's Toggle,
    // which never clicks) asks for the setting: the value shown is put back
    // and only the setting's listener moves it, so it never shows a value
    // the setting does not hold.
    QObject::connect(sw, &QAbstractButton::toggled, row, [sw, onChange](bool checked) {
        // showValue() emits toggled too, and that nested call stops here. Example: the switch is
        // off and is clicked, so checked is true; showValue(false) puts it back, then
        // onChange(true) asks for the change.
        if (sw->showingValue()) return;
        sw->showValue(!checked);
        if (onChange) onChange(checked);
    });
    return row;
}

// Gives null for a null row and for a row whose trailing widget is not a switch.
SettingsSwitch* switchOf(SettingsOptionTile* row) { return row ? qobject_cast<SettingsSwitch*>(row->trailing()) : nullptr; }

// ---- divider -----------------------------------------------------------------

SettingsDivider::SettingsDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    settings_ui::followLook(this, [this] { update(); });
}

void SettingsDivider::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), withAlpha(UiLook::accent(this), 0.14)); }

// ---- chip --------------------------------------------------------------------

SettingsChip::SettingsChip(const QString& icon, const QString& label, std::optional<QColor> dot, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_dot(dot) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(12, 6, 14, 6);
    l->setSpacing(6);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(16, 16);
    l->addWidget(m_iconLabel);
    // The room for the dot is decided here from the dot passed in; setDot() only repaints.
    l->addSpacing(dot ? 14 : 0);
    m_label = textLabel(label, 12, 700, Qt::white, this);
    m_label->setWordWrap(false);
    l->addWidget(m_label);
    setAccessibleName(label);
    // The icon's pixmap has the accent baked in, so it is made anew for each look, while the pill
    // behind it just needs a repaint.
    const auto refresh = [this] {
        m_iconLabel->setPixmap(AppIcons::pixmap(m_icon, UiLook::accent(this), 16, devicePixelRatioF()));
        update();
    };
    refresh();
    settings_ui::followLook(this, refresh);
}

void SettingsChip::setLabel(const QString& label) {
    m_label->setText(label);
    setAccessibleName(label);
}
QString SettingsChip::label() const { return m_label->text(); }
void SettingsChip::setDot(std::optional<QColor> dot) {
    m_dot = dot;
    update();
}

void SettingsChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = UiLook::accent(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withAlpha(accent, 0.35), 1));
    p.setBrush(withAlpha(accent, 0.12));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (m_dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(*m_dot);
        const QRect icon = m_iconLabel->geometry();
        // QRect::right() is the last pixel inside, so an icon from x = 12 with width 16 gives 27,
        // and the 10 px dot spans 34 to 44, centred in height.
        p.drawEllipse(QRectF(icon.right() + 7, height() / 2.0 - 5, 10, 10));
    }
}

// ---- page ----------------------------------------------------------------------

SettingsPage::SettingsPage(const QString& title, bool withBack, QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // The page itself is a stop of Tab: it reads as its title.
    setAccessibleName(title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 14, 16, 8);
    bar->setSpacing(10);
    // The button also decides about Escape: without it m_back is not set here and keyPressEvent()
    // leaves the key alone.
    if (withBack) {
        auto* back = makePageBackButton(this);
        bar->addWidget(back);
        m_back = back;
    }
    m_title = textLabel(title, 22, 900, Qt::white, this);
    m_title->setWordWrap(false);
    m_title->setAccessibleName(title);
    bar->addWidget(m_title, 1);
    outer->addLayout(bar);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selector names the column by its object name, so the transparent background does not
    // spread to the blocks inside it. The page's own painted background shows through instead.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"
                                           "QScrollArea > QWidget > QWidget#settingsColumn{background:transparent;}"));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsColumn"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(18, 6, 18, 28);
    m_column->setSpacing(12);
    // The layout has to be in place before setWidget(), which also hands the content to the scroll
    // area.
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);
    settings_ui::followLook(this, [this] { update(); });
}

// Adds the rows as one panel at the end of the column, with a divider between neighbours: three
// rows get two dividers. The rows become children of the panel's box. Since panels are appended, a
// page adds its closing stretch after the last one.
SettingsSurface* SettingsPage::addPanel(const QList<QWidget*>& rows) {
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) l->addWidget(new SettingsDivider(box));
        l->addWidget(rows[i]);
    }
    auto* surface = new SettingsSurface(box, 14);
    m_column->addWidget(surface);
    return surface;
}

void SettingsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor accent = UiLook::accent(this);
    // The solid colour is painted even when the gradient follows, because the gradient starts with
    // an accent at 0.16 opacity and needs a base beneath it. With reduced effects it is the whole
    // background.
    p.fillRect(rect(), QColor(0x05, 0x09, 0x12));
    if (UiLook::reduceEffects(this)) return;
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, withAlpha(accent, 0.16));
    g.setColorAt(0.45, QColor(0x07, 0x0C, 0x17));
    g.setColorAt(1, QColor(0x05, 0x08, 0x10));
    p.fillRect(rect(), g);
}

void SettingsPage::keyPressEvent(QKeyEvent* event) {
    // Escape goes back only on a page with a back button that sits inside a navigator; otherwise
    // the key travels on to the parent.
    if (event->key() == Qt::Key_Escape && m_back) {
        if (AppNavigator* nav = AppNavigator::of(this)) {
            event->accept();
            nav->maybePop();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// ---- choice menu ---------------------------------------------------------------

namespace {
class ChoiceMenu : public QWidget {
public:
    ChoiceMenu(const QStringList& labels, int current, const QString& name, const QColor& accent) {
        setObjectName(QStringLiteral("settingsChoiceMenu"));
        setAccessibleName(name);
        setToolTip(name);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(6, 6, 6, 6);
        l->setSpacing(2);
        for (int i = 0; i < labels.size(); ++i) {
            auto* b = new QPushButton(labels[i], this);
            b->setCheckable(true);
            // An index outside the list, such as -1, marks no entry, and showEvent() then falls
            // back to the first.
            b->setChecked(i == current);
            b->setAccessibleName(labels[i]);
            b->setCursor(Qt::PointingHandCursor);
            b->setFont(AppFonts::font(13, i == current ? 800 : 600));
            b->setStyleSheet(QStringLiteral("QPushButton{color:white;background:transparent;border:none;border-radius:10px;"
                                            "padding:8px 18px;text-align:left;}"
                                            "QPushButton:hover,QPushButton:focus{background:rgba(255,255,255,0.10);}"
                                            "QPushButton:checked{background:rgba(%1,%2,%3,0.30);}")
                                 .arg(accent.red())
                                 .arg(accent.green())
                                 .arg(accent.blue()));
            // The button's index is popped as the route's result, which chooseFromSettingsMenu()
            // is waiting for. Clicking the current entry returns its index like any other.
            connect(b, &QPushButton::clicked, this, [this, i] {
                if (AppNavigator* nav = AppNavigator::of(this)) nav->pop(i);
            });
            l->addWidget(b);
            m_buttons << b;
        }
    }
    QList<QPushButton*> m_buttons;

protected:
    // Focus starts on the current choice, so the keyboard continues from there.
    void showEvent(QShowEvent*) override {
        for (QPushButton* b : m_buttons)
            if (b->isChecked()) return b->setFocus();
        if (!m_buttons.isEmpty()) m_buttons.first()->setFocus();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 30), 1));
        p.setBrush(QColor(0x14, 0x19, 0x26));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};
}  // namespace

// Opens the menu below the anchor and resumes with the chosen index, or with nullopt if there was
// no choice. The labels and the name are taken by value because the coroutine can outlive the
// caller's own strings.
QCoro::Task<std::optional<int>> chooseFromSettingsMenu(QWidget* anchor, QStringList labels, int current,
                                                       QString accessibleName) {
    // The anchor may be destroyed while the menu is open. The guard notices that, and the result
    // is then dropped even if an entry was picked.
    QPointer<QWidget> guard(anchor);
    AppNavigator* nav = anchor ? AppNavigator::of(anchor) : nullptr;
    if (!nav) co_return std::nullopt;
    auto* menu = new ChoiceMenu(labels, current, accessibleName, UiLook::accent(anchor));
    RouteOptions options;
    options.name = QStringLiteral("settings-menu");
    options.barrierColor = QColor(0, 0, 0, 0x30);
    // The menu hangs 4 px under the anchor's lower left corner: for a 40 px high button that is
    // (0, 44) in its own coordinates, mapped through the screen into the navigator's.
    options.anchor = nav->mapFromGlobal(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    const QVariant chosen = co_await nav->pushForResult(menu, RouteKind::Dialog, options);
    // An invalid variant means that the menu closed without a choice. It has to be tested before
    // toInt(), which would turn it into 0, the index of the first entry.
    if (!guard || !chosen.isValid()) co_return std::nullopt;
    co_return chosen.toInt();
}
