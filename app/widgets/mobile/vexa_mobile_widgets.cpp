/*
 * Paints a set of dark, accent-tinted pieces: a gradient background, a rounded card, a segmented
 * selector whose row sits in such a card, and thin scroll bars laid over their content. Colours
 * are worked out at paint time, so a change of accent needs only a repaint. The card and the
 * segments subscribe to the window's look at their first show, since the registry is found through
 * the window. The scroll bars work apart from these: a property marks a root widget, and one
 * application-wide event filter gives a shared style to the scroll areas shown below it.
 */
#include "widgets/mobile/vexa_mobile_widgets.h"
#include "core/service_registry.h"
#include "servicios/settings_notifier.h"
#include "theme/app_color_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
// The window's accent when it has one, else the colour the piece was given.
QColor shownAccent(const QWidget* widget, const QColor& given) {
    return ServiceRegistry::of(widget).get<AppColorNotifier>() ? UiLook::accent(widget) : given;
}
}  // namespace

QColor VexaMobileColors::over(const QColor& top, double alpha, const QColor& base) {
    auto mix = [&](int t, int b) { return int(std::lround(t * alpha + b * (1 - alpha))); };
    return QColor(mix(top.red(), base.red()), mix(top.green(), base.green()), mix(top.blue(), base.blue()));
}

QColor VexaMobileColors::tintedSurface(const QColor& accent) {
    return over(accent, 0.045, QColor::fromRgba(0xFF101724));
}

VexaMobileBackground::VexaMobileBackground(QColor accent, bool reduceEffects, QWidget* parent)
    : QWidget(parent), m_accent(std::move(accent)), m_reduce(reduceEffects) {
    // Qt no longer clears the widget before painting, so paintEvent must cover every pixel itself;
    // its first fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VexaMobileBackground::setAccent(const QColor& accent) {
    if (accent == m_accent) return;
    m_accent = accent;
    update();
}

void VexaMobileBackground::setReduceEffects(bool reduce) {
    if (reduce == m_reduce) return;
    m_reduce = reduce;
    update();
}

// The gradient's colour at t, from 0 (top left) to 1 (bottom right), in two straight runs that
// meet at 0.42. At t = 0.21 the first run is half done, halfway from the tinted colour to kBase;
// at t = 0.71 the second is, as 0.29 / 0.58 = 0.5. With reduced effects t plays no part.
QColor VexaMobileBackground::colorAt(double t) const {
    if (m_reduce) return QColor::fromRgba(kBase);
    const QColor a = VexaMobileColors::over(m_accent, 0.075, QColor::fromRgba(0xFF080E19));
    const QColor b = QColor::fromRgba(kBase), c = QColor::fromRgba(0xFF070B15);
    auto lerp = [](const QColor& x, const QColor& y, double f) {
        return QColor(int(x.red() + (y.red() - x.red()) * f), int(x.green() + (y.green() - x.green()) * f),
                      int(x.blue() + (y.blue() - x.blue()) * f));
    };
    return t <= 0.42 ? lerp(a, b, t / 0.42) : lerp(b, c, (t - 0.42) / 0.58);
}

void VexaMobileBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kBase));
    if (m_reduce) return;
    // The stops sit where colorAt bends, so Qt's interpolation between them follows the same two
    // runs. Change 0.42 in both places together.
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, colorAt(0));
    g.setColorAt(0.42, colorAt(0.42));
    g.setColorAt(1, colorAt(1));
    p.fillRect(rect(), g);
}

VexaMobileSurface::VexaMobileSurface(QWidget* child, QColor accent, QMargins padding, int radius, bool reduceEffects,
                                     QWidget* parent)
    : QWidget(parent),
      m_accent(std::move(accent)),
      m_padding(padding),
      m_radius(radius),
      m_reduce(reduceEffects),
      m_backdrop(new GlassBackdrop(this)) {
    // The layout must exist before applyLook, which sets its margins; the backdrop it also needs
    // is made in the initializer list. Adding the child to the layout makes this card its parent.
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    applyLook();
}

void VexaMobileSurface::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Bound at the first show, when the window (and so its registry) is
    // known: a card built before it has a parent would follow none.
    if (m_followed) return;
    // A widget is shown again after each hide, so without this flag every show would subscribe
    // once more.
    m_followed = true;
    // The window's setting replaces the constructor's value only where a SettingsNotifier is
    // registered; elsewhere the given value stays.
    if (ServiceRegistry::of(this).get<SettingsNotifier>()) m_reduce = UiLook::reduceEffects(this);
    applyLook();
    UiLook::follow(this, [this] { followSettings(); });
}

void VexaMobileSurface::followSettings() {
    if (ServiceRegistry::of(this).get<SettingsNotifier>()) m_reduce = UiLook::reduceEffects(this);
    applyLook();
}

void VexaMobileSurface::applyLook() {
    // Starts from the stored padding every time, so repeated calls don't add up: a bottom of 4
    // becomes 9 with effects and is 4 again without them.
    QMargins padding = m_padding;
    if (!m_reduce) padding.setBottom(padding.bottom() + 5);  // room for the shadow
    layout()->setContentsMargins(padding);
    m_backdrop->setActive(!m_reduce && UiLook::enabled(this));
    update();
}

bool VexaMobileSurface::blurring() const { return m_backdrop->isActive(); }

QColor VexaMobileSurface::accent() const { return shownAccent(this, m_accent); }

QColor VexaMobileSurface::fillColor() const {
    // With the look enabled the fill is white at alpha 19 (0.075 * 255 = 19.125), thin enough for
    // the backdrop to show through; otherwise it is an opaque tint of the accent.
    return UiLook::enabled(this) ? QColor(255, 255, 255, int(std::lround(0.075 * 255)))
                                 : VexaMobileColors::tintedSurface(accent());
}

// Paints from back to front: backdrop, shadow, fill, border. The order matters because the fill
// can be translucent and would be covered by anything painted later.
void VexaMobileSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The shadow falls 5 below: keep room for it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, castsShadow() ? -5.5 : -0.5);
    shape.addRoundedRect(box, m_radius, m_radius);
    m_backdrop->paint(p, shape, 16);
    if (castsShadow()) {
        QColor shadow = accent();
        // Five nested shapes of alpha 0.009 build a soft edge: only the innermost area gets all
        // five, near 0.045 in total, and the outer rings get fewer. Each top edge lies 7 - i below
        // the box's top, so the shadow never shows above the card.
        for (int i = 5; i >= 1; --i) {
            shadow.setAlphaF(float(0.045 / 5));
            QPainterPath s;
            s.addRoundedRect(box.translated(0, 5).adjusted(-i, -i + 2, i, i), m_radius + i, m_radius + i);
            p.fillPath(s, shadow);
        }
    }
    p.fillPath(shape, fillColor());
    // The half-pixel inset of the box centres this 1-wide line on pixel centres, which keeps it
    // sharp and inside the widget.
    p.setPen(QPen(QColor(255, 255, 255, int(std::lround(0.075 * 255))), 1));
    p.drawPath(shape);
}

namespace {
// One checkable button of the selector. m_t is how far its highlight has faded in, 0 to 1, and
// drives only the pill's fill and line; icon, text colour and font weight switch at once with
// isChecked().
class Segment : public QAbstractButton {
public:
    Segment(QString label, QString icon, QColor accent, bool reduce, QWidget* parent)
        : QAbstractButton(parent), m_icon(std::move(icon)), m_accent(std::move(accent)) {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // A duration of 0 also serves as the mark for reduced effects: the toggled handler reads
        // it and jumps straight to the end value.
        m_anim.setDuration(reduce ? 0 : 200);
        m_anim.setEasingCurve(QEasingCurve::OutCubic);
        connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_t = v.toDouble();
            update();
        });
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            m_anim.stop();
            if (m_anim.duration() == 0) {
                m_t = on ? 1 : 0;
                update();
                return;
            }
            // Starts from the present m_t, not from 0 or 1, so a segment toggled halfway through
            // its fade turns back without a jump.
            m_anim.setStartValue(m_t);
            m_anim.setEndValue(on ? 1.0 : 0.0);
            m_anim.start();
        });
    }
    QSize sizeHint() const override { return {80, 13 + 22 + 11}; }

protected:
    void showEvent(QShowEvent* e) override {
        QAbstractButton::showEvent(e);
        // Bound at the first show, to the window's accent: the selected
        // segment takes each new accent (the next song's cover).
        if (m_followed) return;
        m_followed = true;
        // A repaint is enough, as paintEvent asks for the accent each time.
        UiLook::follow(this, [this] { update(); });
    }
    // The app's accent when painted, else the one given.
    QColor accent() const { return shownAccent(this, m_accent); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accentNow = accent();
        QColor fill = accentNow, line = accentNow;
        fill.setAlphaF(float(0.28 * m_t));
        line.setAlphaF(float(0.6 * m_t));
        p.setPen(m_t > 0 ? QPen(line, 1) : Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 19, 19);
        const bool on = isChecked();
        const QFont font = AppFonts::font(13, on ? 800 : 600);
        const int textW = QFontMetrics(font).horizontalAdvance(text());
        // Icon 18, gap 6, then the text. A text 60 wide makes 84; in a segment 80 wide the scale
        // is 72 / 84, about 0.86, which leaves 4 free on each side. The scale never goes above 1.
        const int content = 18 + 6 + textW;
        // Scaled down to fit, centred.
        const double scale = std::min(1.0, (width() - 8.0) / content);
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale, scale);
        // The origin is now the left end of the content on the vertical centre line, hence the
        // negative y of the icon (-9 to 9) and the text (-10 to 10).
        p.translate(-content / 2.0, 0);
        p.drawPixmap(QRect(0, -9, 18, 18), AppIcons::pixmap(m_icon, on ? accentNow : QColor(255, 255, 255, 153), 18,
                                                            devicePixelRatioF()));
        p.setFont(font);
        p.setPen(on ? QColor(Qt::white) : QColor(255, 255, 255, 153));
        p.drawText(QRectF(24, -10, textW + 2, 20), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_icon;
    QColor m_accent;
    QVariantAnimation m_anim;
    double m_t = 0;
    bool m_followed = false;
};
}  // namespace

VexaMobileSegmentedControl::VexaMobileSegmentedControl(QStringList labels, QStringList icons, int selectedIndex,
                                                       std::function<void(int)> onChanged, QColor accent,
                                                       bool reduceEffects, QWidget* parent)
    : QWidget(parent), m_labels(std::move(labels)), m_selected(selectedIndex) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    for (int i = 0; i < m_labels.size(); ++i) {
        // A label without a matching icon gets an empty icon name, as value() tolerates an index
        // past the end.
        auto* s = new Segment(m_labels[i], icons.value(i), accent, reduceEffects, row);
        s->setChecked(i == selectedIndex);
        connect(s, &QAbstractButton::clicked, this, [this, s, i, onChanged] {
            // The click has already flipped the check, so it is put back to match m_selected
            // before the callback. With 0 selected, a click on 2 leaves 0 checked and calls
            // onChanged(2); the highlight moves once setSelectedIndex(2) is called. A click on the
            // selected segment also reaches the callback.
            s->setChecked(i == m_selected);  // the caller decides
            if (onChanged) onChanged(i);
        });
        h->addWidget(s, 1);
        m_segments.append(s);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new VexaMobileSurface(row, accent, QMargins(4, 4, 4, 4), 24, reduceEffects));
}

// Doesn't call onChanged: setChecked emits toggled, not clicked, so a callback may call this
// without looping. An index outside the list leaves no segment checked.
void VexaMobileSegmentedControl::setSelectedIndex(int index) {
    m_selected = index;
    for (int i = 0; i < m_segments.size(); ++i) static_cast<QAbstractButton*>(m_segments[i])->setChecked(i == index);
}

// ---- thin overlay scroll bars ---------------------------------------------

namespace {
constexpr const char* kThinRootProperty = "vexaThinScrollBars";

// Geometry, hit testing and painting all go through subControlRect, so the handle that is drawn is
// also the one that is grabbed. Everything that isn't a scroll bar falls through to the proxied
// style.
class ThinScrollBarStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_ScrollBarExtent: return vexa_mobile::kThinScrollBarWidth;
        case PM_ScrollView_ScrollBarOverlap:
            // The whole bar lies over the content, also one whose style
            // sheet gives it another width.
            if (auto* bar = qobject_cast<const QScrollBar*>(widget))
                return bar->orientation() == Qt::Vertical ? bar->sizeHint().width() : bar->sizeHint().height();
            return vexa_mobile::kThinScrollBarWidth;
        case PM_ScrollBarSliderMin: return 28;
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // Makes Qt treat the bars as transient, which is how State_On comes to mark a bar that is
        // scrolling; drawComplexControl reads it.
        if (hint == SH_ScrollBar_Transient) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, part, widget);
        // No arrow buttons: the groove is the whole bar.
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const QRect r = bar->rect;
        const int length = horizontal ? r.width() : r.height();
        // 64-bit, since the difference of two int limits, and the product with the length below,
        // can exceed an int.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        // A bar shorter than the minimum handle lowers that minimum to its own length, which keeps
        // the clamp's bounds in order. A length of 200 with range 800 and page step 200 gives a
        // handle of 200 * 200 / 1000 = 40; at value 400 it starts at 80, half of the 160 left to
        // travel.
        const int least = std::min(length, pixelMetric(PM_ScrollBarSliderMin, option, widget));
        const int handle = range > 0 ? std::clamp(int(qint64(length) * bar->pageStep / (range + bar->pageStep)), least, length)
                                     : length;
        const int start = QStyle::sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                          length - handle, bar->upsideDown);
        const auto span = [&](int from, int size) {
            return horizontal ? QRect(r.x() + from, r.y(), size, r.height()) : QRect(r.x(), r.y() + from, r.width(), size);
        };
        // The three parts tile the bar without overlap: 0 to 80, 80 to 120 and 120 to 200 in that
        // example. Other parts, the arrow buttons among them, get an empty rectangle.
        switch (part) {
        case SC_ScrollBarGroove: return r;
        case SC_ScrollBarSlider: return span(start, handle);
        case SC_ScrollBarSubPage: return span(0, start);
        case SC_ScrollBarAddPage: return span(start + handle, length - start - handle);
        default: return {};
        }
    }
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& at,
                                     const QWidget* widget) const override {
        if (control != CC_ScrollBar) return QProxyStyle::hitTestComplexControl(control, option, at, widget);
        for (SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
            if (subControlRect(control, option, part, widget).contains(at)) return part;
        return SC_None;
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // With nothing to scroll the handle would fill the whole bar, so nothing is painted.
        if (bar->maximum <= bar->minimum) return;
        // Faint at rest, brighter while it scrolls, under the pointer or
        // dragged; a rounded handle over the content, nothing else.
        const bool lit = (bar->state & (State_On | State_MouseOver | State_Sunken)) != 0;
        // The inset of 1 is for painting only; the pointer can still grab the full rectangle.
        const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget).adjusted(1, 1, -1, -1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(255, 255, 255, lit ? 120 : 56));
        const qreal radius = std::min(handle.width(), handle.height()) / 2.0;
        painter->drawRoundedRect(QRectF(handle), radius, radius);
        painter->restore();
    }
};

// One style object shared by all thin bars, as setStyle doesn't take ownership. The application
// owns it, and the QPointer turns null if it is destroyed, so a later call builds a new one. Its
// address also serves as the test for whether a bar is already thin.
QStyle* thinStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new ThinScrollBarStyle;
        style->setParent(qApp);
    }
    return style;
}

// Starts at the widget itself, so a root that is a scroll area counts as inside. The parents are
// walked at each call, so a widget moved into or out of a root is judged by its present place.
bool insideThinRoot(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w->property(kThinRootProperty).toBool()) return true;
    return false;
}

void applyThinBars(QAbstractScrollArea* area) {
    QStyle* style = thinStyle();
    // The comparison skips bars that already have the style, since this runs at every show and
    // setStyle makes a widget polish and lay out again.
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
        if (bar && bar->style() != style) bar->setStyle(style);
    // The area's own style too: it lays the bars over its viewport.
    if (area->style() != style) area->setStyle(style);
}

// One watcher for the application: a scroll area shown inside a root takes
// the bars, also one built after the root.
class ThinBarsWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sees every event of the application, so the cheap type test comes first. It
        // returns false on all paths: the event is only observed and still reaches its widget.
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(watched); area && insideThinRoot(area)) applyThinBars(area);
        return false;
    }
};
}  // namespace

namespace vexa_mobile {
void useThinScrollBarsWithin(QWidget* root) {
    static QPointer<ThinBarsWatcher> watcher;
    if (!watcher) {
        watcher = new ThinBarsWatcher;
        watcher->setParent(qApp);
        qApp->installEventFilter(watcher);
    }
    // The mark serves the areas shown from now on, through the watcher; the loop below serves
    // those already built, which may be visible and get no new Show event. findChildren leaves out
    // the root itself, which takes the bars at its own next show if it is a scroll area.
    root->setProperty(kThinRootProperty, true);
    for (QAbstractScrollArea* area : root->findChildren<QAbstractScrollArea*>()) applyThinBars(area);
}

bool hasThinScrollBars(const QWidget* area) {
    // Null, or a widget that isn't a scroll area, casts to null and gives false.
    const auto* a = qobject_cast<const QAbstractScrollArea*>(area);
    return a && a->verticalScrollBar()->style() == thinStyle() && a->horizontalScrollBar()->style() == thinStyle();
}
}  // namespace vexa_mobile
