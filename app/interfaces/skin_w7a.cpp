/*
 * Shows the player as a small desktop: a player window and a library window of frosted glass over
 * a wallpaper with a taskbar, and a boot sequence that plays on top until it ends for good. Data
 * arrives in apply(), which refreshes texts and values first and then lays out again if something
 * that affects sizes has changed. relayout() is the hub: layoutFor() picks the window boxes, the
 * _build methods fill both windows, and the desktop then gets their places for its shadows. The
 * windows paint their glass from the desktop's frosted picture, so the desktop must be sized
 * before they draw. The boot layer works on grabbed pictures of the windows, which each relayout
 * throws away and bootStep() takes again while the boot still plays.
 */
#include "interfaces/skin_w7a.h"
#include "interfaces/shuffle_one_shot_button.h"
#include "interfaces/skin_paint.h"
#include "interfaces/skin_sprites.h"
#include "widgets/progress_bar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <algorithm>
#include <cmath>


using skin_paint::rounded;
using skin_paint::softBox;

namespace {
// QColor's own constructor from a QRgb drops the alpha byte; fromRgba() keeps it, which the many
// half-transparent colours here depend on.
QColor rgba(QRgb v) { return QColor::fromRgba(v); }
using skin_units::px;
double ease(double t) { return skin_paint::bezier(0.215, 0.61, 0.355, 1, t); }     // ease-out cubic
// The control value 1.275 lies above 1, so the curve passes its end and comes back. Callers must
// accept results a little over 1.
double back(double t) { return skin_paint::bezier(0.175, 0.885, 0.32, 1.275, t); }  // ease-out back

const QColor kAccent = rgba(0xFF4FA8FF);
const QColor kTitle = rgba(0xFFF0F8FF);
const QColor kSecond = rgba(0xFFC4D7EA);
const QColor kAlbum = rgba(0xFF81A9CC);
// The three colours above are inks for the dark player body; these are the inks and the dividing
// line of the light library window.
const QColor kExText = rgba(0xFF182D45);
const QColor kExSecond = rgba(0xFF60778E);
const QColor kExLine = rgba(0xFFB5C6D8);
// Fill and border of the chosen entry, shared by the sidebar items and the compact tabs.
const QColor kSelFill = rgba(0xFFC8E4FA);
const QColor kSelBorder = rgba(0xFF7CAED8);

// One path for the whole process, read when a desktop makes its wallpaper and not before.
QString g_wallpaper = QStringLiteral(":/skins/w7/wallpaper.jpg");

QFont w7font(double size, int weight = 400, const QString& family = {}) {
    TextStyle s;
    s.size = size;
    s.weight = weight;
    s.family = family;
    return s.font();
}
// Draws one line of text, cut with an ellipsis at the box's width. Callers subtract margins
// without checking, so a narrow window can hand in a negative width; it counts as zero. The font
// and pen stay set on the painter afterwards, and W7Times relies on that pen.
void w7text(QPainter& p, const QRectF& box, const QString& t, const QColor& color, const QFont& f,
          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    p.setFont(f);
    p.setPen(color);
    p.drawText(box, int(align), QFontMetricsF(f).elidedText(t, Qt::ElideRight, std::max(0.0, box.width())));
}
// Spreads the colours evenly from top to bottom: three of them land at 0, 0.5 and 1, while a
// single one sits at 0 and fills the box. The painter is left without a pen and with the gradient
// as its brush, so a caller that draws an outline next must set both.
void vGradient(QPainter& p, const QRectF& box, std::initializer_list<QRgb> colors, double radius = 0) {
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    const int n = int(colors.size());
    int i = 0;
    for (QRgb v : colors) g.setColorAt(n > 1 ? double(i++) / (n - 1) : 0, rgba(v));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    if (radius > 0) p.drawRoundedRect(box, radius, radius);
    else p.drawRect(box);
}
}  // namespace

// ---------------------------------------------------------------------------
// The desktop: wallpaper (or its fallback), the tint, the windows' shadows
// and the taskbar, drawn once per size into one picture. It also keeps the
// frosted copy of the wallpaper that the glass of windows and taskbar shows.

class W7Desktop : public SkinStillLayer {
public:
    explicit W7Desktop(QWidget* parent) : SkinStillLayer(parent) {
        setObjectName(QStringLiteral("w7Desktop"));
        // Holds because render() starts by covering the whole widget with the wallpaper picture.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // The window shadows are part of the still picture, so moving a window means drawing that
    // picture again. Equal boxes return early, which spares the work on a relayout that moved
    // nothing.
    void setWindows(QRect player, QRect library) {
        if (player == m_player && library == m_library) return;
        m_player = player;
        m_library = library;
        restyle();
    }
    // The wallpaper with its tint (no windows, no taskbar), and its frosted copy.
    const QImage& wall() {
        ensureWall();
        return m_wall;
    }
    // Like wall(), builds on demand for the desktop's current size. The reference shows the old
    // picture only until the size changes, so use it at once and don't keep it.
    const QImage& frost() {
        ensureWall();
        return m_frost;
    }
    // Means something only after ensureWall() has run; before that it is just the initial false.
    bool usedFallback() const { return m_fallback; }
    int renders = 0;

protected:
    void paintStill(QPainter& p) override { render(p); }

private:
    // Makes the tinted wallpaper and its frosted copy together, so the two match in size and
    // content. The size is the key: painting again at the same size loads and blurs nothing.
    void ensureWall() {
        if (m_wall.size() == size() && !m_wall.isNull()) return;
        // A widget without a size would give a null image, which a painter can't open, so the
        // picture is at least 1 x 1.
        m_wall = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&m_wall);
        const QRectF all(QPointF(0, 0), QSizeF(m_wall.size()));
        const QImage picture(g_wallpaper);
        // A picture that can't be loaded comes back null, and the gradient below takes its place.
        m_fallback = picture.isNull();
        if (!m_fallback) {
            p.drawImage(all, skin_paint::coverScaled(picture, m_wall.size()));
        } else {
            const double side = std::min(all.width(), all.height());
            // The radius follows the shorter side: on a 400 x 800 desktop it is 448, and beyond
            // that circle the last, darkest colour goes on.
            QRadialGradient g(QPointF(all.width() * 0.36, all.height() * 0.36), 1.12 * side);
            g.setColorAt(0, rgba(0xFF65C8FF));
            g.setColorAt(1.0 / 3, rgba(0xFF1C6DBC));
            g.setColorAt(2.0 / 3, rgba(0xFF073B79));
            g.setColorAt(1, rgba(0xFF02122D));
            p.fillRect(all, g);
        }
        // The middle stop has alpha 0, so the tint darkens the top and the bottom and fades out
        // towards the middle.
        QLinearGradient tint(0, 0, 0, all.height());
        tint.setColorAt(0, rgba(0x22000000));
        tint.setColorAt(0.5, rgba(0x001A6FCC));
        tint.setColorAt(1, rgba(0x44000000));
        p.fillRect(all, tint);
        // Painting has to be closed before the image is read for its frosted copy.
        p.end();
        m_frost = skin_paint::frosted(m_wall, 14);
    }
    // Paints from back to front: wallpaper, the library's shadow, the player's shadow and glow,
    // then the taskbar, which therefore covers any shadow that reaches down to it.
    void render(QPainter& p) {
        ++renders;
        ensureWall();
        p.setRenderHint(QPainter::Antialiasing);
        p.drawImage(QRectF(rect()), m_wall);
        // Window shadows: the active player deeper and with a blue glow.
        if (!m_library.isEmpty()) softBox(p, m_library, 8, rgba(0x66000000), 9, QPointF(0, 9));
        if (!m_player.isEmpty()) {
            softBox(p, m_player, 8, rgba(0x66000000), 12, QPointF(0, 9));
            softBox(p, m_player.adjusted(-1, -1, 1, 1), 9, rgba(0x554FA8FF), 9);
        }
        paintTaskbar(p);
    }
    void paintTaskbar(QPainter& p) {
        const int h = Win7Skin::kTaskbarHeight;
        const QRectF bar(0, height() - h, width(), h);
        softBox(p, bar, 0, rgba(0x73000000), 6, QPointF(0, -2));
        // The frosted copy is as large as the desktop, so taking the same rectangle as source and
        // target shows exactly the part behind the bar, unscaled. The translucent gradient on the
        // next line lets it show through.
        p.drawImage(bar, m_frost, bar);
        vGradient(p, bar, {0xAAE5F5FF, 0x883B7EB9, 0xAA123D71});
        p.fillRect(QRectF(bar.left(), bar.top(), bar.width(), 1), rgba(0xCCF3FAFF));
        // Start orb.
        const QRectF orb(6, bar.top() + (h - 34) / 2.0, 34, 34);
        softBox(p, orb, 17, rgba(0xAA4FA8FF), 6);
        // The gradient's centre sits 4.25 left of and 5.95 above the middle of the orb, which puts
        // the bright spot at the upper left like light on a ball.
        QRadialGradient og(QPointF(orb.center().x() - 0.25 * 17, orb.center().y() - 0.35 * 17), 17);
        og.setColorAt(0, Qt::white);
        og.setColorAt(1.0 / 3, rgba(0xFF65C8FF));
        og.setColorAt(2.0 / 3, rgba(0xFF0F6DB9));
        og.setColorAt(1, rgba(0xFF04345F));
        p.setPen(QPen(rgba(0xDDFFFFFF), 1));
        p.setBrush(og);
        p.drawEllipse(orb);
        // The window-shaped mark: four small panes.
        const QPointF mid = orb.center();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // i % 2 is the column and i / 2 the row. Panes of 7 at a step of 9 leave a gap of 2 and
        // span 16, from 8 before the middle to 8 after it.
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(mid.x() - 8 + (i % 2) * 9, mid.y() - 8 + (i / 2) * 9, 7, 7), 1, 1);
        // Task buttons.
        auto task = [&](double x, const QString& glyph, const QString& label, bool active) {
            // Each button is 120 wide, so the calls below at 48 and 172 leave 4 between the two
            // (48 + 120 = 168).
            const QRectF b(x, bar.top() + (h - 31) / 2.0, 120, 31);
            QLinearGradient g(b.topLeft(), b.bottomLeft());
            if (active) {
                g.setColorAt(0, rgba(0x99FFFFFF));
                g.setColorAt(0.5, rgba(0x664FA8FF));
                g.setColorAt(1, rgba(0x552B6AA8));
            } else {
                g.setColorAt(0, rgba(0x55FFFFFF));
                g.setColorAt(1, rgba(0x333B7EB9));
            }
            p.setPen(QPen(rgba(0x99EAF7FF), 0.8));
            p.setBrush(g);
            p.drawRoundedRect(b, 4, 4);
            skin_paint::icon(p, glyph, Qt::white, QRectF(b.left() + 7, b.top() + 7, 17, 17));
            const QRectF tb(b.left() + 30, b.top(), b.width() - 36, b.height());
            // The dark copy goes first and one pixel lower, so the white label on top of it gets a
            // shadow. The tray icons below do the same.
            w7text(p, tb.translated(0, 1), label, rgba(0x8A000000), w7font(12));
            w7text(p, tb, label, Qt::white, w7font(12));
        };
        task(48, QStringLiteral("music-note"), QStringLiteral("Windows MP"), true);
        task(172, QStringLiteral("library"), QStringLiteral("Biblioteca"), false);
        const double ty = bar.top() + (h - 17) / 2.0;
        for (const auto& [glyph, x] : {std::pair{QStringLiteral("access-point"), width() - 56.0},
                                       std::pair{QStringLiteral("volume-high"), width() - 30.0}}) {
            skin_paint::icon(p, glyph, rgba(0x8A000000), QRectF(x, ty + 1, 17, 17));
            skin_paint::icon(p, glyph, Qt::white, QRectF(x, ty, 17, 17));
        }
    }
    QRect m_player, m_library;
    // Written together by ensureWall(); the size of m_wall tells whether both still fit the
    // desktop.
    QImage m_wall, m_frost;
    bool m_fallback = false;
};

// ---------------------------------------------------------------------------
// Buttons: caption buttons, round glass keys, small circles, glass squares
// on the cover, sidebar items and compact tabs.

class W7Button : public SkinKey {
public:
    // The kind picks the branch in paintEvent(). The first three share the caption look, Bevel and
    // Primary the round key, Item and Tab the selectable box. Of all these, Item alone blends when
    // its selection changes.
    enum Kind { Minimise, Maximise, Close, Bevel, Primary, Mini, Glass, Item, Tab };
    W7Button(Kind kind, const QString& name, std::function<void()> action, QWidget* parent)
        : SkinKey(name, std::move(action), parent), m_kind(kind) {
        // The inert caption buttons are scenery: no hand, never focused.
        if (!hasAction()) {
            unsetCursor();
            setFocusPolicy(Qt::NoFocus);
        }
    }
    // The colour shows on Mini and Glass buttons only; the other kinds draw their glyph in a fixed
    // ink, so any colour will do for them. values() calls this on every data change, and the early
    // return keeps unchanged buttons from repainting.
    void setGlyph(const QString& glyph, const QColor& color) {
        if (glyph == m_glyph && color == m_color) return;
        m_glyph = glyph;
        m_color = color;
        update();
    }
    void setSelected(bool s) {
        if (s == m_selected) return;
        // The new state is stored before the fade starts, since paintEvent() reads the progress as
        // the way towards m_selected.
        m_selected = s;
        // A sidebar entry's box blends into its new look on the skin's
        // clock; a hidden one, or one with the clock standing, changes at
        // once.
        if (m_kind == Item && isVisible())
            if (SkinView* view = SkinView::enclosing(this)) view->startFade(this, Win7Skin::kItemFadeMs);
        update();
    }
    bool selected() const { return m_selected; }
    QString glyph() const { return m_glyph; }
    QColor glyphColor() const { return m_color; }
    // Read for Bevel and Primary only. The widget itself must be larger than this disc to leave
    // room for its shadow; _buildWmpContent() sets both side by side.
    int diameter = 39;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        // The shape actually drawn. The press veil and the focus ring at the end follow it, so a
        // round key in a larger widget is not marked out to the widget's corners. Glass leaves it
        // at the full box.
        QRectF ink = r;
        switch (m_kind) {
        case Minimise:
        case Maximise:
        case Close: {
            const QRectF b = r.adjusted(0.5, 0.5, -0.5, -0.5);
            QLinearGradient g(b.topLeft(), b.bottomLeft());
            const bool close = m_kind == Close;
            g.setColorAt(0, rgba(close ? 0xFFFFD0D0 : 0xFFFFFFFF));
            g.setColorAt(0.5, rgba(close ? 0xFFF06A6A : 0xFFD5E8F8));
            g.setColorAt(1, rgba(close ? 0xFFE81123 : 0xFF9EC4E5));
            p.setPen(QPen(rgba(close ? 0xFF9E0E16 : 0x88446690), 0.8));
            p.setBrush(g);
            p.drawRoundedRect(b, 3, 3);
            p.fillRect(QRectF(b.left() + 2, b.top() + 1, b.width() - 4, 1), rgba(0x55FFFFFF));
            skin_paint::icon(p, m_glyph, close ? QColor(Qt::white) : rgba(0xFF082F5D), QRectF(r.center().x() - 6, r.center().y() - 6, 12, 12));
            ink = b;
            break;
        }
        case Bevel:
        case Primary: {
            const double d = diameter;
            // The disc sits 2 above the middle because its shadow falls 4 down. A 39 disc in its
            // 51 widget runs from y = 4 to 43, which leaves 8 below for the shadow.
            const QRectF disc(r.center().x() - d / 2, r.center().y() - d / 2 - 2, d, d);
            const bool primary = m_kind == Primary;
            softBox(p, disc, d / 2, primary ? rgba(0x994FA8FF) : rgba(0x8A000000), primary ? 7 : 3.5, QPointF(0, 4));
            QLinearGradient g(disc.topLeft(), disc.bottomLeft());
            g.setColorAt(0, rgba(primary ? 0xFFA8DCFF : 0xFF4C6C9D));
            g.setColorAt(0.5, rgba(primary ? 0xFF3A9AFF : 0xFF213757));
            g.setColorAt(1, rgba(primary ? 0xFF0757A8 : 0xFF0B1930));
            p.setPen(QPen(rgba(primary ? 0xB3FFFFFF : 0x3DFFFFFF), 1));
            p.setBrush(g);
            p.drawEllipse(disc);
            // The gloss is 0.56 of the diameter wide and starts 0.22 in, which leaves 0.22 on the
            // right as well, so it is centred on the disc.
            const QRectF gloss(disc.left() + 0.22 * d, disc.top() + 4, d * 0.56, 0.3 * d);
            QLinearGradient gl(gloss.topLeft(), gloss.bottomLeft());
            gl.setColorAt(0, rgba(0x77FFFFFF));
            gl.setColorAt(1, rgba(0x00FFFFFF));
            p.setPen(Qt::NoPen);
            p.setBrush(gl);
            p.drawRoundedRect(gloss, gloss.height() / 2, gloss.height() / 2);
            const double is = (primary ? 0.62 : 0.58) * d;
            skin_paint::icon(p, m_glyph, primary ? QColor(Qt::white) : kTitle, QRectF(disc.center().x() - is / 2, disc.center().y() - is / 2, is, is));
            ink = disc;
            break;
        }
        case Mini: {
            // A fixed 31 disc, whatever the widget's size; the layout gives these buttons 37, so 3
            // stay free on each side.
            const QRectF b(r.center().x() - 15.5, r.center().y() - 15.5, 31, 31);
            QLinearGradient g(b.topLeft(), b.bottomLeft());
            g.setColorAt(0, rgba(0x334FA8FF));
            g.setColorAt(1, rgba(0x22101F36));
            p.setPen(QPen(rgba(0x3DFFFFFF), 0.8));
            p.setBrush(g);
            p.drawEllipse(b);
            skin_paint::icon(p, m_glyph, m_color, QRectF(b.center().x() - 10, b.center().y() - 10, 20, 20));
            ink = b;
            break;
        }
        case Glass: {
            const QRectF b = r.adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(QPen(rgba(0x99FFFFFF), 0.7));
            p.setBrush(rgba(0x6610233D));
            p.drawRoundedRect(b, 6, 6);
            skin_paint::icon(p, m_glyph, m_color, QRectF(r.center().x() - 7.5, r.center().y() - 7.5, 15, 15));
            break;
        }
        case Item:
        case Tab: {
            const QRectF b = r.adjusted(0.5, 0.5, -0.5, -0.5);
            const double radius = m_kind == Item ? 4 : 5;
            // Half way through a change the box shows at the blend of its
            // two looks: the selected box over nothing.
            const SkinView* view = m_kind == Item ? SkinView::enclosing(this) : nullptr;
            const double t = view ? view->fadeProgress(this) : 1.0;
            // Turns the progress into the strength of the selected box. At t = 0.25 the newly
            // chosen entry shows it at 0.25 and the one just left at 0.75. Tabs look up no view,
            // so their t is 1 and they change at once.
            const double shown = m_selected ? t : 1.0 - t;
            if (shown > 0) {
                // The opacity applies to the box only; restoring it keeps the icon and label at
                // full strength during a change.
                p.save();
                p.setOpacity(shown);
                p.setPen(QPen(kSelBorder, 1));
                p.setBrush(kSelFill);
                p.drawRoundedRect(b, radius, radius);
                p.restore();
            }
            if (m_kind == Item) {
                skin_paint::icon(p, m_glyph, kExText, QRectF(8, (height() - 15) / 2.0, 15, 15));
                w7text(p, QRectF(29, 0, width() - 33, height()), accessibleName(), kExText, w7font(12));
            } else {
                const QFont f = w7font(11, 600);
                const double tw = QFontMetricsF(f).horizontalAdvance(accessibleName());
                // Icon, gap and label are centred as one block: a 40 wide label in a 100 wide tab
                // gives w = 59 and x = 20.5, with the text 19 further on. The cap of the width
                // less 8 makes a long label end in an ellipsis instead of leaving the tab.
                const double w = std::min(width() - 8.0, 14 + 5 + tw);
                const double x = (width() - w) / 2;
                skin_paint::icon(p, m_glyph, kExText, QRectF(x, (height() - 14) / 2.0, 14, 14));
                w7text(p, QRectF(x + 19, 0, std::max(0.0, w - 19), height()), accessibleName(), kExText, f);
            }
            ink = b;
            break;
        }
        }
        // Glass and Item buttons have no pressed look, and a button without an action shows none
        // either.
        if (isDown() && hasAction() && m_kind != Glass && m_kind != Item) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 40));
            if (m_kind == Bevel || m_kind == Primary || m_kind == Mini) p.drawEllipse(ink);
            else p.drawRoundedRect(ink, 4, 4);
        }
        if (hasFocus()) {
            // Items and tabs lie on the light library window and need a dark ring; the other kinds
            // get a pale one.
            p.setPen(QPen(m_kind == Item || m_kind == Tab ? kExText : QColor(255, 255, 255, 170), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(ink.adjusted(1, 1, -1, -1), 4, 4);
        }
    }

private:
    Kind m_kind;
    QString m_glyph;
    QColor m_color = Qt::white;
    bool m_selected = false;
};

// ---------------------------------------------------------------------------
// A glass window: frosted wallpaper inside the rounded outline, the glass
// gradient, the title bar with icon, title and caption buttons, and the
// body's inset border. The body is a child widget.

class W7Window : public QWidget {
public:
    // The desktop is borrowed, not owned, and read at each paint. The skin is the parent of both.
    W7Window(W7Desktop* desktop, const QString& title, const QString& glyph, bool active, QWidget* parent)
        : QWidget(parent), m_desktop(desktop), m_title(title), m_glyph(glyph), m_active(active) {}
    // Leaves the title bar on top and a 4 wide border on the other three sides. In a window too
    // small for that the sides stop at 0 and the body is empty.
    QRect bodyRect() const { return QRect(4, Win7Skin::kTitleBarHeight, std::max(0, width() - 8), std::max(0, height() - Win7Skin::kTitleBarHeight - 4)); }
    // In the order minimise, maximise, close. control() and inertControls() pick them by that
    // index, and the first one's x is where the title has to stop.
    QList<W7Button*> captions;
    // Where the title's text is drawn (left of the caption buttons).
    QRect titleBox() const {
        // Reads the place of the first caption button, so placeCaptions() must have run for the
        // current width.
        const double right = captions.isEmpty() ? width() - 8 : captions.first()->x() - 6;
        const int text = QFontMetrics(w7font(12, 700)).horizontalAdvance(m_title);
        // The smaller of the text and the free space counts: with right = 200 a title 250 wide
        // gets 170, and one 90 wide gets 90.
        return QRect(30, 0, std::max(0, std::min(text, int(right) - 30)), Win7Skin::kTitleBarHeight);
    }
    // Works from the window's right edge, so the window needs its final width first.
    void placeCaptions() { skinCaptionButtons({captions.begin(), captions.end()}, width() - 6, 5, QSize(30, 21)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF all = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = rounded(all, 8);
        p.save();
        // Everything up to the matching restore() is cut to the rounded outline: glass, title bar
        // and gloss are plain rectangles that would otherwise fill the corners.
        p.setClipPath(shape);
        // What lies behind is the static wallpaper: its frosted copy.
        const QImage& frost = m_desktop->frost();
        const QPoint at = pos();  // the desktop covers the skin from its corner
        // Taking the source at the window's own position makes the glass show what really lies
        // behind it: a window at (12, 12) reads the frosted picture from (12, 12). It holds as
        // long as window and desktop share a parent and the desktop starts at its corner.
        p.drawImage(QRectF(rect()), frost, QRectF(at, size()));
        QLinearGradient g(all.topLeft(), all.bottomRight());
        g.setColorAt(0, rgba(m_active ? 0xDDF8FCFF : 0xDCEFF7FC));
        g.setColorAt(0.5, rgba(m_active ? 0x99B9DDF7 : 0x99BFD1E2));
        g.setColorAt(1, rgba(m_active ? 0x8870A7D8 : 0x887A98B4));
        p.fillRect(all, g);
        // Title bar and its gloss.
        const QRectF bar(0, 0, width(), Win7Skin::kTitleBarHeight);
        QLinearGradient tg(bar.topLeft(), bar.bottomLeft());
        tg.setColorAt(0, rgba(m_active ? 0xAAFFFFFF : 0x99FFFFFF));
        tg.setColorAt(0.5, rgba(m_active ? 0x55D5EDFF : 0x55DDE5EC));
        tg.setColorAt(1, rgba(m_active ? 0x4488BFEF : 0x448FA5B8));
        p.fillRect(bar, tg);
        const QRectF gloss(4, 1, std::max(0, width() - 8), 10);
        QLinearGradient gg(gloss.topLeft(), gloss.bottomLeft());
        gg.setColorAt(0, rgba(0x88FFFFFF));
        gg.setColorAt(1, rgba(0x00FFFFFF));
        p.setPen(Qt::NoPen);
        p.setBrush(gg);
        p.drawRoundedRect(gloss, 8, 8);
        // Ends the clip before the outline is drawn; the line straddles the path, and the clip
        // would cut off its outer half.
        p.restore();
        p.setPen(QPen(rgba(0xDDF7FCFF), 1.1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
        const QColor ink = rgba(m_active ? 0xFF082F5D : 0xFF5E748B);
        skin_paint::icon(p, m_glyph, ink, QRectF(9, (bar.height() - 15) / 2, 15, 15));
        const QFont f = w7font(12, 700);
        const double right = captions.isEmpty() ? width() - 8 : captions.first()->x() - 6;
        const QRectF tb(30, 0, std::max(0.0, right - 30), bar.height());
        // The pale copy lies one pixel below the dark title and gives it a light lower edge.
        w7text(p, tb.translated(0, 1), m_title, QColor(255, 255, 255, 150), f);
        w7text(p, tb, m_title, ink, f);
        // The body's inset frame.
        const QRectF body = QRectF(bodyRect()).adjusted(-0.5, -0.5, 0.5, 0.5);
        softBox(p, body, 0, rgba(0x22000000), 2);
        // The rectangle is half a pixel larger than the body on each side, so this line falls on
        // the ring of pixels just outside it. On the inside the body widget would cover it.
        p.setPen(QPen(rgba(0x99FFFFFF), 1));
        p.drawRect(body);
    }

private:
    W7Desktop* m_desktop;
    QString m_title, m_glyph;
    bool m_active;
};

// ---------------------------------------------------------------------------
// The player body: its radial background, cached per size; opaque, so the
// seek bar's and keys' repaints never reach the window's glass.

class W7PlayerBody : public SkinStillLayer {
public:
    explicit W7PlayerBody(QWidget* parent) : SkinStillLayer(parent) {
        setObjectName(QStringLiteral("w7PlayerBody"));
        // Holds because paintStill() fills the whole rectangle with opaque colours.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintStill(QPainter& c0) override {
        const QRectF all = rect();
        // The light comes from a point 19 % down. The inner max keeps the radius above zero when
        // the body has no size yet.
        QRadialGradient g(QPointF(all.width() / 2, all.height() * 0.19), 1.25 * std::max(1.0, std::min(all.width(), all.height())));
        g.setColorAt(0, rgba(0xFF255C9A));
        g.setColorAt(0.5, rgba(0xFF122F5A));
        g.setColorAt(1, rgba(0xFF061427));
        c0.fillRect(all, g);
    }

};

// The cover frame: gradient square, border and shadow (drawn once per
// edge); the gloss is a second one of these over the picture.
class W7Frame : public SkinStillLayer {
public:
    // Both instances lie in the cover's area, the gloss right above the picture, so they must let
    // the mouse through or the cover would get no clicks.
    W7Frame(bool gloss, QWidget* parent) : SkinStillLayer(parent), m_gloss(gloss) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    static constexpr int kPad = 10;  // room for the shadow

protected:
    void paintStill(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        // Takes the padding off again: for a cover of 200 the widget is 238 and the frame 218.
        const QRectF frame = QRectF(rect()).adjusted(kPad, kPad, -kPad, -kPad);
        if (!m_gloss) {
            softBox(p, frame, 10, rgba(0x8A000000), 8, QPointF(0, 8));
            QLinearGradient g(frame.topLeft(), frame.bottomRight());
            g.setColorAt(0, rgba(0xFFEBF6FF));
            g.setColorAt(0.5, rgba(0xFF7DAFDD));
            g.setColorAt(1, rgba(0xFF1A2D49));
            p.setPen(QPen(QColor(255, 255, 255, 140), 1));
            p.setBrush(g);
            p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        } else {
            // Nine inside the frame is exactly where _buildAlbumFrame() puts the picture, so the
            // gloss covers the artwork and not the border. Change both numbers together.
            const QRectF art = frame.adjusted(9, 9, -9, -9);
            // The gradient ends at the middle of the artwork, which leaves the lower half without
            // gloss.
            QLinearGradient g(art.topLeft(), QPointF(art.left(), art.center().y()));
            g.setColorAt(0, rgba(0x66FFFFFF));
            g.setColorAt(1, rgba(0x00FFFFFF));
            p.fillPath(rounded(art, 7), g);
        }
    }

private:
    bool m_gloss;
};

// The time row under the seek bar.
class W7Times : public QWidget {
public:
    explicit W7Times(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    // Compares the finished texts, not the milliseconds: 61200 and 61900 both read 01:01, so
    // position changes within one second cause no repaint.
    void setTimes(qint64 position, qint64 duration) {
        const QString a = Win7Skin::formatTime(position), b = Win7Skin::formatTime(duration);
        if (a == left && b == right) return;
        left = a;
        right = b;
        update();
    }
    QString left, right;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFont f = w7font(10, 400, QStringLiteral("monospace"));
        w7text(p, rect(), left, kSecond, f, Qt::AlignLeft | Qt::AlignVCenter);
        // The colour is still the pen that w7text() set for the left time; the right one depends
        // on that call coming first.
        p.setFont(f);
        p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, right);
    }
};

// The play-state box of the wide player layout.
class W7NowPlaying : public QWidget {
public:
    explicit W7NowPlaying(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("w7NowPlaying"));
    }
    void setPlaying(bool playing) {
        if (playing == m_playing) return;
        m_playing = playing;
        update();
    }
    QString label() const { return m_playing ? QStringLiteral("Reproduciendo ahora") : QStringLiteral("Pausado"); }
    // 12 + 22 + 8 is 42, the x at which paintEvent() starts the label, and the last 14 are room
    // after it. The label depends on the play state, so the wanted width does too.
    int wantedWidth() const { return 12 + 22 + 8 + int(QFontMetricsF(w7font(12, 600)).horizontalAdvance(label())) + 14; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(rgba(0x3DFFFFFF), 1));
        p.setBrush(QColor(0, 0, 0, 56));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        skin_paint::icon(p, m_playing ? QStringLiteral("equalizer") : QStringLiteral("music-note"), m_playing ? rgba(0xFF73D13D) : kSecond,
             QRectF(12, (height() - 22) / 2.0, 22, 22));
        w7text(p, QRectF(42, 0, width() - 48, height()), label(), kSecond, w7font(12, 600));
    }

private:
    bool m_playing = false;
};

// ---------------------------------------------------------------------------
// The library window's body: toolbar, address bar, sidebar or tab strip,
// column header and status bar are painted (they are scenery, only the
// three panel entries are buttons); the list area is a child.

class W7ExplorerBody : public QWidget {
public:
    explicit W7ExplorerBody(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("w7Explorer"));
        // The first fill in paintEvent() covers the whole widget, which this promise needs.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // This flag and tight feed every height below, so _buildExplorerContent() sets both before it
    // asks for bodyTop() or listRect().
    bool compact = false;
    // A short window: no toolbar and address bar, so the list keeps rows.
    bool tight = false;
    // Count and title are plain fields; whoever writes them must also ask for a repaint, as
    // values() and apply() do.
    int count = 0;
    QString title;
    // With addressH() this makes the head 66 high in the full look, 59 in the compact one and 0
    // when tight.
    int toolbarH() const { return tight ? 0 : compact ? 32 : 36; }
    int addressH() const { return tight ? 0 : compact ? 27 : 30; }
    int bodyTop() const { return toolbarH() + addressH(); }
    // The last 23 belong to the status bar. In a very short window the bottom stops at bodyTop(),
    // so the area between the two is empty but never negative.
    int bodyBottom() const { return std::max(bodyTop(), height() - 23); }
    QRect listRect() const {
        // The one place that decides where the list lies; painting and layout both ask here. The
        // top is the head, plus 36 for the tab strip when compact, plus 25 for the column header:
        // 66 + 25 = 91 full, 59 + 36 + 25 = 120 compact, 61 when tight. On the left the extra 1 is
        // the sidebar's dividing line.
        const int left = compact ? 0 : Win7Skin::kSidebarWidth + 1;
        const int top = bodyTop() + (compact ? 36 : 0) + 25;
        return QRect(left, top, std::max(0, width() - left), std::max(0, bodyBottom() - top));
    }
    // The y of each sidebar row, headings and items in order.
    static QList<int> sidebarRows() {
        QList<int> ys;
        int y = 8;
        for (int group = 0; group < 3; ++group) {
            ys << y;  // heading
            y += 20;
            // The middle group has three entries and the others two, ten rows in all with the
            // headings. Traced through: 8, 28, 53, then 86, 106, 131, 156, then 189, 209, 234. The
            // entries at 106, 131 and 156 are the panel buttons.
            const int items = group == 1 ? 3 : 2;
            for (int i = 0; i < items; ++i) {
                ys << y;
                y += 25;
            }
            y += 8;
        }
        return ys;
    }
    QString statusLeft() const { return Win7Skin::statusCount(count); }
    QString statusRight() const { return QStringLiteral("Reproduciendo: ") + title; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), rgba(0xFFF5F8FB));
        const double W = width();
        if (!tight) {
        // Toolbar.
        const QRectF tool(0, 0, W, toolbarH());
        vGradient(p, tool, {0xFFFCFEFF, 0xFFE2ECF6});
        p.fillRect(QRectF(0, tool.bottom() - 1, W, 1), kExLine);
        double x = 6;
        const double by = (tool.height() - 25) / 2;
        // The flag changes the look only; these arrows are painted and take no clicks.
        const QList<std::pair<QString, bool>> tools{{QStringLiteral("arrow-left"), true},
                                                   {QStringLiteral("arrow-right"), false},
                                                   {QStringLiteral("chevron-up"), true}};
        for (const auto& [glyph, enabled] : tools) {
            const QRectF b(x, by, 27, 25);
            vGradient(p, b, enabled ? std::initializer_list<QRgb>{0xFFFFFFFF, 0xFFDDEAF6} : std::initializer_list<QRgb>{0xFFEAF0F6, 0xFFD9E1EA}, 4);
            p.setPen(QPen(kExLine, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            // Dims the icon alone; the opacity must go back to 1 or everything painted after it
            // would be faint.
            p.setOpacity(enabled ? 1 : 0.55);
            skin_paint::icon(p, glyph, enabled ? kExText : kExSecond, QRectF(b.center().x() - 8, b.center().y() - 8, 16, 16));
            p.setOpacity(1);
            x += 30;
        }
        if (!compact) w7text(p, QRectF(x + 6, 0, 80, tool.height()), QStringLiteral("Organizar"), kExText, w7font(12));
        const double sw = compact ? 92 : 150;
        // The box ends 8 before the right edge but does not run into the arrows, which end at x =
        // 96. At 200 wide and compact it starts at 100 and is 92 wide; at 170 it starts at 96 and
        // shrinks to 66.
        const QRectF search(std::max(x, W - sw - 8), (tool.height() - 23) / 2, std::min(sw, std::max(0.0, W - x - 8)), 23);
        p.setPen(QPen(kExLine, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(search.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        w7text(p, search.adjusted(6, 0, -22, 0), QStringLiteral("Buscar música"), kExSecond, w7font(11));
        skin_paint::icon(p, QStringLiteral("magnify"), kExSecond, QRectF(search.right() - 19, search.center().y() - 7, 14, 14));
        // Address bar.
        const QRectF addr(0, tool.bottom(), W, addressH());
        vGradient(p, addr, {0xFFFFFFFF, 0xFFF1F6FB});
        p.fillRect(QRectF(0, addr.bottom() - 1, W, 1), kExLine);
        x = 8;
        skin_paint::icon(p, QStringLiteral("monitor"), kExText, QRectF(x, addr.center().y() - 7, 14, 14));
        x += 20;
        // Draws at the shared x and moves it on, as does chevron below, so the order of the calls
        // is the order on screen. x moves by the full text width even when the text itself was
        // cut.
        auto crumb = [&](const QString& t, int weight) {
            const QFont f = w7font(12, weight);
            const double w = QFontMetricsF(f).horizontalAdvance(t);
            w7text(p, QRectF(x, addr.top(), std::max(0.0, std::min(w + 2, W - x - 4)), addr.height()), t, kExText, f);
            x += w + 4;
        };
        auto chevron = [&] {
            skin_paint::icon(p, QStringLiteral("chevron-right"), kExSecond, QRectF(x, addr.center().y() - 7, 14, 14));
            x += 18;
        };
        crumb(QStringLiteral("Bibliotecas"), 500);
        chevron();
        crumb(QStringLiteral("Música"), 400);
        if (!compact) {
            chevron();
            w7text(p, QRectF(x, addr.top(), std::max(0.0, W - x - 6), addr.height()), QStringLiteral("Reproduciendo ahora"), kExText, w7font(12));
        }
        }
        const double top = bodyTop();
        const double bottom = bodyBottom();
        if (!compact) {
            // Sidebar: headings and the scenery entries (the three panel
            // entries are buttons drawn by themselves).
            const QRectF side(0, top, Win7Skin::kSidebarWidth, bottom - top);
            QLinearGradient g(side.topLeft(), side.topRight());
            g.setColorAt(0, rgba(0xFFE2ECF6));
            g.setColorAt(1, rgba(0xFFF1F6FB));
            p.fillRect(side, g);
            p.fillRect(QRectF(side.right(), top, 1, bottom - top), kExLine);
            p.save();
            // Rows that run past the bottom of a short window are cut here, so they can't reach
            // the status bar. The panel buttons are hidden for the same reason in
            // _buildExplorerContent().
            p.setClipRect(side);
            const QList<int> rows = sidebarRows();
            // Labels and glyphs run parallel to sidebarRows() and are read by its index without a
            // check, so the three must keep the same length. An empty label is a row that a button
            // draws itself; a label without a glyph is a heading.
            const QStringList labels{QStringLiteral("Favoritos"),    QStringLiteral("Mis canciones"), QStringLiteral("Descargas"),
                                     QStringLiteral("Reproduciendo"), QString(), QString(), QString(),
                                     QStringLiteral("Bibliotecas"),  QStringLiteral("Álbumes"),     QStringLiteral("Artistas")};
            const QStringList glyphs{QString(), QStringLiteral("star-outline"), QStringLiteral("download"), QString(), QString(),
                                     QString(), QString(), QString(), QStringLiteral("album"), QStringLiteral("account")};
            for (int i = 0; i < rows.size(); ++i) {
                if (labels[i].isEmpty()) continue;
                const double y = top + rows[i];
                if (glyphs[i].isEmpty()) {
                    w7text(p, QRectF(10, y, side.width() - 14, 20), labels[i], kExSecond, w7font(11, 700));
                } else {
                    skin_paint::icon(p, glyphs[i], kExText, QRectF(14, y + 5, 15, 15));
                    w7text(p, QRectF(35, y, side.width() - 41, 25), labels[i], kExText, w7font(12));
                }
            }
            p.restore();
        } else {
            // The ground for the tab buttons; its 36 is the height listRect() leaves for it.
            const QRectF strip(0, top, W, 36);
            vGradient(p, strip, {0xFFF8FBFF, 0xFFE5EEF8});
            p.fillRect(QRectF(0, strip.bottom() - 1, W, 1), kExLine);
        }
        // Column header.
        const QRect list = listRect();
        // Fills the 25 that listRect() leaves free above the list.
        const QRectF head(list.left(), list.top() - 25, list.width(), 25);
        vGradient(p, head, {0xFFEAF2FA, 0xFFDDE8F3});
        p.fillRect(QRectF(head.left(), head.bottom() - 1, head.width(), 1), kExLine);
        // The name column takes three fifths: 180 of a 300 wide list.
        const double split = head.width() * 3 / 5;
        w7text(p, QRectF(head.left() + 8, head.top(), split - 12, 25), QStringLiteral("Nombre"), kExText, w7font(11, 700));
        p.fillRect(QRectF(head.left() + split, head.top() + 4, 1, 17), kExLine);
        w7text(p, QRectF(head.left() + split + 8, head.top(), head.width() - split - 12, 25), QStringLiteral("Artista (s)"), kExText, w7font(11, 700));
        // List area ground (the panel lies over it).
        vGradient(p, QRectF(list), {0xFF0F1E33, 0xFF0A1626});
        // Status bar.
        const QRectF status(0, bottom, W, height() - bottom);
        vGradient(p, status, {0xFFEFF5FB, 0xFFDCE8F4});
        p.fillRect(QRectF(0, status.top(), W, 1), kExLine);
        const QFont sf = w7font(11);
        const QString left = statusLeft();
        // The left text is measured and gets what it needs; the right one takes the rest up to 8
        // before the edge, so a long song title is the one that gets cut.
        const double lw = QFontMetricsF(sf).horizontalAdvance(left) + 4;
        w7text(p, QRectF(8, status.top(), lw, status.height()), left, kExText, sf);
        w7text(p, QRectF(16 + lw, status.top(), std::max(0.0, W - lw - 24), status.height()), statusRight(), kExSecond, sf,
             Qt::AlignRight | Qt::AlignVCenter);
    }
};

// ---------------------------------------------------------------------------
// The boot layer: while the boot plays it draws over the desktop (never
// taking input): the plain wallpaper where the windows stand, pictures of
// both windows at the boot's opacity, scale and slides, then the black boot
// screen at its opacity. The real windows stay in place below, so taps
// during the boot reach them.

class W7BootLayer : public QWidget {
public:
    W7BootLayer(W7Desktop* desktop, QWidget* parent) : QWidget(parent), m_desktop(desktop) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("w7Boot"));
    }
    // Repaints each time without comparing, because opacity and pulse change on nearly each step
    // of the boot.
    void setState(const Win7Skin::Boot& b, double pulse) {
        m_boot = b;
        m_pulse = pulse;
        update();
    }
    // The boxes belong to the pictures: the layer draws each picture from the box its window had
    // when it was grabbed. No repaint is asked for here; bootStep() calls setState() afterwards.
    void setShots(const QPixmap& player, QRect pr, const QPixmap& library, QRect lr) {
        m_player = player;
        m_library = library;
        m_pr = pr;
        m_lr = lr;
    }
    // One picture is enough to check, since both are set and dropped together.
    bool hasShots() const { return !m_player.isNull(); }
    void dropShots() {
        m_player = QPixmap();
        m_library = QPixmap();
    }
    int paints = 0;
    // Whether the boot still plays; asked at each paint, since the clock
    // may stand (effects off) before the first tick ever comes.
    std::function<bool()> live;
    // Called from the paint in place of drawing when the boot is no longer live. It must not hide
    // the layer directly, as the paint is still running.
    std::function<void()> drawnStill;

protected:
    void paintEvent(QPaintEvent*) override {
        // Once the boot is over the layer leaves its area untouched, and the real windows below
        // show through at once.
        if (live && !live()) {
            if (drawnStill) drawnStill();
            return;
        }
        ++paints;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Leaves out the taskbar, which stays the real one; only the windows' area is covered and
        // replaced by pictures.
        const QRectF desk(0, 0, width(), std::max(0, height() - Win7Skin::kTaskbarHeight));
        // The plain wallpaper hides the real windows below while their pictures are still fading
        // in above it.
        if (m_boot.desktopOpacity < 1) {
            p.drawImage(desk, m_desktop->wall(), desk);
            if (m_boot.desktopOpacity > 0 && hasShots()) {
                p.save();
                p.setOpacity(m_boot.desktopOpacity);
                const QPointF mid = QRectF(rect()).center();
                // Moving the middle to the origin, scaling and moving back makes the windows grow
                // around the centre of the screen instead of its top left corner.
                p.translate(mid);
                p.scale(m_boot.windowScale, m_boot.windowScale);
                p.translate(-mid);
                // A slide is a share of the window's own size: -0.025 of a 400 wide player is 10
                // to the left. The empty source rectangle stands for the whole picture.
                p.drawPixmap(QRectF(m_pr).translated(m_boot.playerSlide.x() * m_pr.width(), m_boot.playerSlide.y() * m_pr.height()),
                             m_player, QRectF());
                p.drawPixmap(QRectF(m_lr).translated(m_boot.librarySlide.x() * m_lr.width(), m_boot.librarySlide.y() * m_lr.height()),
                             m_library, QRectF());
                p.restore();
            }
        }
        if (m_boot.bootOpacity <= 0.01) return;
        p.setOpacity(m_boot.bootOpacity);
        p.fillRect(rect(), Qt::black);
        // Logo with its pulsing glow, text and progress bar, centred.
        const double total = 96 + 22 + 24 + 10 + 3;
        // The parts add up to 155: the logo's 96, a gap of 22, the text's 24, a gap of 10 and the
        // bar's 3. The positions below use the same numbers, so change them together.
        const double top = (height() - total) / 2;
        const QPointF logo(width() / 2.0, top + 48);
        QColor glow = rgba(0xFF4EA6F7);
        // The glow's alpha swings between 0.45 and 0.8 as the pulse goes from 0 to 1.
        glow.setAlphaF(float(0.45 + 0.35 * m_pulse));
        const QRectF ring(logo.x() - 47, logo.y() - 47, 94, 94);
        softBox(p, ring.adjusted(8, 8, -8, -8), 39, glow, 19);
        p.save();
        p.translate(logo);
        p.rotate(-4);
        const QRgb panes[4] = {0xFFE84B3C, 0xFF78C943, 0xFF3CA4F2, 0xFFFFC233};
        // Panes of 29 at a step of 33 reach from -31 to 31, so the logo is centred on the origin
        // and the rotation above turns it on the spot.
        for (int i = 0; i < 4; ++i) {
            const QRectF pane(-31 + (i % 2) * 33, -31 + (i / 2) * 33, 29, 29);
            QColor g = rgba(panes[i]);
            g.setAlphaF(0.7f);
            softBox(p, pane, 3, g, 5);
            p.setPen(Qt::NoPen);
            p.setBrush(rgba(panes[i]));
            p.drawRoundedRect(pane, 3, 3);
        }
        p.restore();
        TextStyle s;
        s.size = 18;
        s.weight = 600;
        s.letterSpacing = 0.3;
        const QFont f = s.font();
        const QRectF tb(0, top + 96 + 22, width(), 24);
        p.setFont(f);
        QColor tg = rgba(0xFF4EA6F7);
        tg.setAlphaF(0.35f);
        skin_paint::glowText(p, tb, Qt::AlignCenter, QStringLiteral("Iniciando Vexa Rodiz"), rgba(0xFFEAF6FF), tg, 1.5);
        const QRectF track(width() / 2.0 - 75, tb.bottom() + 10, 150, 3);
        p.fillRect(track, rgba(0xFF0C182A));
        // The indeterminate bar: a 40 % segment moving with the pulse.
        const double seg = 60, x = track.left() + (track.width() - seg) * m_pulse;
        // At pulse 0 the segment starts at the track's left end; at 1 it starts 90 further on and
        // ends with the track, so it runs to and fro without leaving it.
        p.fillRect(QRectF(x, track.top(), seg, 3), rgba(0xFF4EA6F7));
    }

private:
    W7Desktop* m_desktop;
    Win7Skin::Boot m_boot;
    double m_pulse = 0;
    QPixmap m_player, m_library;
    QRect m_pr, m_lr;
};

// ---------------------------------------------------------------------------

Win7Skin::Boot Win7Skin::bootAt(double t) {
    // The state depends on t alone, so any moment can be computed without the ones before it. Each
    // part waits for its own start s and then runs over (t - s) / (1 - s), which makes them all
    // arrive together at t = 1.
    t = std::clamp(t, 0.0, 1.0);
    Boot b;
    // Black stays full up to 0.36 and then fades: at 0.68 half of the remaining time is gone, so
    // the value is 1 - ease(0.5).
    b.bootOpacity = t <= 0.36 ? 1.0 : 1.0 - ease((t - 0.36) / 0.64);
    // The windows begin to appear at 0.28, still behind full black, so they are already partly
    // there when the black starts to lift.
    b.desktopOpacity = t <= 0.28 ? 0.0 : ease((t - 0.28) / 0.72);
    // Grows from 0.96 to 1 and slightly passes 1 on the way, because back() overshoots.
    b.windowScale = t >= 0.42 ? 0.96 + 0.04 * back((t - 0.42) / 0.58) : 0.96;
    // The player starts low and to the left, the library low and to the right and a little later.
    // Both offsets shrink to zero, so at the end the pictures lie exactly over the real windows.
    b.playerSlide = QPointF(-0.025, 0.035) * (t >= 0.45 ? 1 - ease((t - 0.45) / 0.55) : 1.0);
    b.librarySlide = QPointF(0.025, 0.035) * (t >= 0.5 ? 1 - ease((t - 0.5) / 0.5) : 1.0);
    return b;
}

// Works from the size and the flag alone and touches no widget. The sides are held at 0 or more,
// so a tiny area gives empty boxes instead of negative ones.
Win7Skin::Layout Win7Skin::layoutFor(QSize area, bool isShortScreen) {
    const double W = area.width(), H = area.height();
    Layout l;
    l.compact = isShortScreen || W < 420 || H < 620;
    // A nearly square area still counts as portrait: at 800 high the width must exceed 864 for the
    // windows to stand side by side.
    l.landscape = W > 1.08 * H;
    const bool c = l.compact;
    if (!l.landscape) {
        const int m = c ? 7 : 12;
        const double room = std::max(0.0, H - 46);
        // The wish before the limits: about half the room, held between two bounds. The next step
        // can still lower it.
        const double hp = c ? skinClamp(0.52 * room, 315, 430) : skinClamp(0.55 * room, 370, 520);
        const int w = std::max(0, int(W) - 2 * m);
        // The player never outgrows the room; the library keeps what is left.
        // On a short window the player gives up some height (not below
        // 285) so the library below keeps a few rows.
        const int ph = std::min({px(hp), std::max(0, int(room) - m), std::max(285, int(room) - m - 9 - 200)});
        // For 400 x 560, compact: the room is 514 and the wish 315, but leaving 200 for the
        // library allows 514 - 7 - 9 - 200 = 298, so the player gets 298. The library then starts
        // at 314 and is 560 - 46 - 314 = 200 high.
        l.player = QRect(m, m, w, ph);
        const int top = m + ph + (c ? 9 : 12);
        l.library = QRect(m, top, w, std::max(0, int(H) - 46 - top));
        // In portrait the player body uses its compact sizes even when the area as a whole is not
        // compact.
        l.playerCompact = true;
    } else {
        const int m = c ? 9 : 14;
        const int h = std::max(0, int(H) - m - 48);
        const double wp = skinClamp(0.46 * W, 330, 720);
        // For 1000 x 700 without the short flag the player is 460 wide at x = 14. The library
        // starts at 14 + 460 + 14 = 488 and gets the remaining 498; both are 638 high.
        const int pw = std::min(px(wp), std::max(0, int(W) - 2 * m));
        l.player = QRect(m, m, pw, h);
        const int left = m + pw + (c ? 10 : 14);
        l.library = QRect(left, m, std::max(0, int(W) - m - left), h);
        l.playerCompact = c;
    }
    return l;
}

// The wished edge for a body of height h, not the final one: _buildWmpContent() still cuts it to
// the room that texts and controls leave. A wide body 400 high wishes for 208.
double Win7Skin::coverEdge(double h, bool compact, bool wide) {
    if (wide) return skinClamp(0.52 * h, 170, 300);
    return compact ? skinClamp(0.38 * h, 130, 230) : skinClamp(0.44 * h, 170, 340);
}

// In the large look a title of more than 52 characters, outer spaces not counted, drops from 18 to
// 15.12. The compact size stays at 14 for any length.
double Win7Skin::titleSize(const QString& title, bool compact) {
    const double base = compact ? 14 : 18;
    const bool full = compact || title.trimmed().size() <= 52;
    return base * (full ? 1.0 : 0.84);
}

// Negative times count as zero and parts of a second are dropped. Hours appear from the first full
// one, without a leading zero: 65999 gives 01:05 and 3725000 gives 1:02:05.
QString Win7Skin::formatTime(qint64 ms) {
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    const qint64 h = s / 3600, m = (s / 60) % 60, sec = s % 60;
    const QString tail = QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'));
    return h < 1 ? tail : QString::number(h) + QLatin1Char(':') + tail;
}

QString Win7Skin::statusCount(int songs) { return QString::number(songs) + QStringLiteral(" elementos"); }

QString Win7Skin::repeatTip(RepeatMode mode) {
    switch (mode) {
    case RepeatMode::all: return QStringLiteral("Repetir todo");
    case RepeatMode::one: return QStringLiteral("Repetir uno");
    default: return QStringLiteral("Repetir off");
    }
}

// To be called before the skin is built; a desktop that already has its picture keeps it until its
// size changes.
void Win7Skin::setWallpaperForTests(const QString& path) { g_wallpaper = path; }

Win7Skin::Win7Skin(const PlayerSkinData& data, bool isShortScreen, QWidget* parent)
    : SkinView(PlayerSkin::w7a, data, SkinFlags{false, isShortScreen}, parent) {
    setObjectName(QStringLiteral("w7Skin"));
    // The skin paints nothing itself; the desktop child fills its whole area with opaque pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Made first, because the windows and the boot layer keep a pointer to it.
    m_desktop = new W7Desktop(this);
    auto makeWindow = [&](const QString& title, const QString& glyph, bool active, const QString& name) {
        auto* w = new W7Window(m_desktop, title, glyph, active, this);
        w->setObjectName(name);
        // Minimise and maximise get no action, which makes them inert; the close buttons of both
        // windows call the same onClose.
        w->captions << new W7Button(W7Button::Minimise, QStringLiteral("Minimizar"), nullptr, w)
                    << new W7Button(W7Button::Maximise, QStringLiteral("Maximizar"), nullptr, w)
                    << new W7Button(W7Button::Close, QStringLiteral("Cerrar"), recordAction(&PlayerSkinData::onClose), w);
        // The empty colour does no harm, as caption buttons draw their glyph in their own ink.
        w->captions[0]->setGlyph(QStringLiteral("minus"), {});
        w->captions[1]->setGlyph(QStringLiteral("square-outline"), {});
        w->captions[2]->setGlyph(QStringLiteral("close"), {});
        return w;
    };
    m_playerWin = makeWindow(QStringLiteral("Reproductor de Windows Media"), QStringLiteral("music-note"), true,
                             QStringLiteral("w7PlayerWindow"));
    m_libraryWin = makeWindow(QStringLiteral("Biblioteca — Música"), QStringLiteral("library"), false,
                              QStringLiteral("w7LibraryWindow"));
    m_playerBody = new W7PlayerBody(m_playerWin);
    m_explorer = new W7ExplorerBody(m_libraryWin);

    QWidget* body = m_playerBody;
    m_frame = new W7Frame(false, body);
    m_gloss = new W7Frame(true, body);
    std::tie(m_gif, m_picture, m_heart) = SkinCoverKeys<W7Button>::build(this, [&](const QString& name, std::function<void()> action) {
        // The three cover buttons are children of the body, not of the cover, because the cover
        // widget can be replaced when the song changes.
        return new W7Button(W7Button::Glass, name, std::move(action), body);
    }).tied();
    m_gif->setGlyph(QStringLiteral("file-gif-box"), Qt::white);
    m_picture->setGlyph(QStringLiteral("image"), Qt::white);
    m_title = new SkinText({}, body);
    m_title->setObjectName(QStringLiteral("w7Title"));
    m_artistText = new SkinText({}, body);
    m_artistText->setObjectName(QStringLiteral("w7ArtistText"));
    m_album = new SkinText({}, body);
    m_album->setObjectName(QStringLiteral("w7Album"));
    m_nowPlaying = new W7NowPlaying(body);
    m_seek = new LoopableProgressBar(body);
    m_times = new W7Times(body);
    m_previous = new W7Button(W7Button::Bevel, QStringLiteral("Anterior"), recordAction(&PlayerSkinData::onPrevious), body);
    m_play = new W7Button(W7Button::Primary, QStringLiteral("Reproducir"), recordAction(&PlayerSkinData::onPlayPause), body);
    m_next = new W7Button(W7Button::Bevel, QStringLiteral("Siguiente canción"), recordAction(&PlayerSkinData::onNext), body);
    m_previous->setGlyph(QStringLiteral("skip-previous"), kTitle);
    m_next->setGlyph(QStringLiteral("skip-next"), kTitle);
    m_divider = new QWidget(body);
    m_divider->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A plain widget that fills itself with its palette's window colour is enough for a line and
    // needs no class with a paint method.
    m_divider->setAutoFillBackground(true);
    QPalette pal = m_divider->palette();
    pal.setColor(QPalette::Window, rgba(0x3DFFFFFF));
    m_divider->setPalette(pal);
    m_shuffle = new ShuffleOneShotButton(recordAction(&PlayerSkinData::onShuffle), 24, body);
    m_repeat = new W7Button(W7Button::Mini, QStringLiteral("Repetir"), recordAction(&PlayerSkinData::onRepeat), body);
    m_volume = new W7Button(W7Button::Mini, QStringLiteral("Volumen"), recordAction(&PlayerSkinData::onToggleVolumeSlider), body);
    m_slider = makeVolumeSlider({.filled = kAccent, .empty = rgba(0xFF1A2B4A), .trackHeight = 3, .thumbRadius = 6}, body);

    // The order is the panel index that showTab() takes, and the glyphs must follow it too.
    const QStringList names{QStringLiteral("Cola"), QStringLiteral("Historial"), QStringLiteral("Letra")};
    const QStringList& glyphs = skin_tabs::glyphs();
    for (int i = 0; i < 3; ++i) {
        // Each panel gets a sidebar item and a tab. Both exist the whole time and carry the same
        // selection; the layout decides which set is visible, so switching looks needs no
        // rebuilding.
        auto* item = new W7Button(W7Button::Item, names[i], [this, i] { showTab(i); }, m_explorer);
        item->setGlyph(glyphs[i], kExText);
        item->setObjectName(QStringLiteral("w7Side") + QString::number(i));
        m_sidebar << item;
        auto* tab = new W7Button(W7Button::Tab, names[i], [this, i] { showTab(i); }, m_explorer);
        tab->setGlyph(glyphs[i], kExText);
        tab->setObjectName(QStringLiteral("w7Tab") + QString::number(i));
        m_tabs << tab;
    }
    m_listArea = new QWidget(m_explorer);
    m_listArea->setObjectName(QStringLiteral("w7List"));
    // Only the chosen panel is built; another choice builds the new one.
    m_panels = new SkinPanelHost(m_listArea, false);

    // Made after the other children so that it lies on top of them; bootStep() raises it again as
    // well.
    m_bootLayer = new W7BootLayer(m_desktop, this);
    m_bootLayer->live = [this] { return m_boot.value(m_clock) < 1.0; };
    m_bootLayer->drawnStill = [this] { drawnStill(); };
    // Gives the layer the first picture of the boot, in case it is painted before the clock's
    // first tick.
    m_bootLayer->setState(bootAt(0), 0);
    // Texts and values must be in place before relayout(), which measures the text heights and
    // wraps the button row. relayout() in turn needs the panel host and the boot layer, so it
    // comes after both exist.
    songTexts();
    values();
    relayout();
    ownPanels(m_panels, {m_tabs.begin(), m_tabs.end()});
    // Comes last, when the list area has its size and the host is registered.
    showTab(0);
}



QWidget* Win7Skin::playerWindow() const { return m_playerWin; }
QWidget* Win7Skin::libraryWindow() const { return m_libraryWin; }
int Win7Skin::bootPaints() const { return m_bootLayer->paints; }
bool Win7Skin::wallpaperFallback() const {
    // Makes the picture if there is none yet, because the flag is only set while doing so.
    m_desktop->wall();
    return m_desktop->usedFallback();
}
QString Win7Skin::statusLeft() const { return m_explorer->statusLeft(); }
QString Win7Skin::statusRight() const { return m_explorer->statusRight(); }
QString Win7Skin::timeLeft() const { return m_times->left; }
QString Win7Skin::timeRight() const { return m_times->right; }

// Both windows have a close button, so the library's goes by a name of its own.
QAbstractButton* Win7Skin::control(const QString& name) const {
    return skinControlNamed(name, {m_gif, m_picture, m_heart, m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume},
                            {{QStringLiteral("close"), m_playerWin->captions[2]}, {QStringLiteral("libraryClose"), m_libraryWin->captions[2]}});
}

// Gives the button whether or not the current look shows it; an index outside 0 to 2 gives null.
QAbstractButton* Win7Skin::navButton(int panel, bool compactStrip) const {
    if (panel < 0 || panel > 2) return nullptr;
    return compactStrip ? m_tabs[panel] : m_sidebar[panel];
}

QList<QAbstractButton*> Win7Skin::inertControls() const {
    return {m_playerWin->captions[0], m_playerWin->captions[1], m_libraryWin->captions[0], m_libraryWin->captions[1]};
}

// Any index but 0, 1 or 2 is ignored and leaves the current tab as it is.
void Win7Skin::showTab(int panel) {
    if (panel < 0 || panel > 2) return;
    _selectedTab = panel;
    // Marks both sets, including the hidden one, so the right entry is lit when a resize swaps
    // sidebar and tabs.
    for (int i = 0; i < 3; ++i) {
        m_sidebar[i]->setSelected(i == panel);
        m_tabs[i]->setSelected(i == panel);
    }
    m_panels->show(panel, data());
    // The panel may have been built just now, so it still has to take the list area's size.
    m_panels->fit();
}

// A missing song, album or artist becomes an empty text. Which of them show, and whether the
// artist list replaces the plain artist text, is settled in _buildSongInfo(). The library's title
// is only stored; apply() asks for the repaint.
void Win7Skin::songTexts() {
    const SongPtr& song = data().song;
    m_title->setText(song ? song->title : QString());
    m_album->setText(song && song->album ? *song->album : QString());
    m_artistText->setText(song && song->artist ? *song->artist : QString());
    m_explorer->title = song ? song->title : QString();
}

// Runs on every data change, whatever changed. The setters of this file's own widgets compare
// first, so most of it costs nothing.
void Win7Skin::values() {
    const PlayerSkinData& d = data();
    m_heart->setGlyph(skin_glyphs::heart(d.isFavorite), d.isFavorite ? rgba(0xFFFF4081) : QColor(Qt::white));
    m_heart->setAccessibleName(skin_glyphs::heartName(d.isFavorite));
    m_play->setGlyph(skin_glyphs::play(d.isPlaying), Qt::white);
    m_play->setAccessibleName(skin_glyphs::playName(d.isPlaying));
    m_repeat->setGlyph(skin_glyphs::repeat(d.repeatMode), skin_glyphs::repeatColor(d.repeatMode));
    m_repeat->setToolTip(repeatTip(d.repeatMode));
    m_repeat->setAccessibleName(repeatTip(d.repeatMode));
    m_volume->setGlyph(skin_glyphs::volume(d.volume), kSecond);
    // Shows or hides the slider only; its place in the button row comes from the relayout that
    // apply() runs for a slider change.
    m_slider->setVisible(d.showVolumeSlider);
    m_slider->showValue(std::clamp(d.volume, 0.0, 1.0));
    m_nowPlaying->setPlaying(d.isPlaying);
    showSeek(m_seek);
    m_times->setTimes(d.position, d.duration);
    const int count = int(d.queue.size());
    // The status bar belongs to the large library body, so that is repainted for a new count only.
    if (count != m_explorer->count) {
        m_explorer->count = count;
        m_explorer->update();
    }
}

void Win7Skin::apply(const Changes& ch) {
    if (ch.song) {
        songTexts();
        m_explorer->update();
    }
    values();
    // These are the changes that move things: a song alters text heights, the gif state the cover,
    // the slider the wrapped row and the flags the compact choice. Position or volume changes stop
    // at values().
    if (ch.song || ch.gif || ch.slider || ch.flags) relayout();
}

void Win7Skin::resizeEvent(QResizeEvent*) { relayout(); }

// Left empty on purpose: the desktop child covers the whole skin, so anything painted here would
// be hidden.
void Win7Skin::paintEvent(QPaintEvent*) {}

void Win7Skin::drawnStill() {
    // The player was drawn while the clock stands: the boot is over for
    // good, and its layer goes after this paint.
    m_boot.painted(m_clock);
    if (!m_boot.done()) return;
    // The call comes from inside the layer's own paint, so hiding waits for the next turn of the
    // event loop. With the layer as context the timer's call is dropped if the layer is destroyed
    // first.
    QTimer::singleShot(0, m_bootLayer, [layer = m_bootLayer] {
        layer->hide();
        layer->dropShots();
    });
}

// Asks for the layer's own flag; isVisible() would also be false while the skin itself is not on
// screen.
bool Win7Skin::bootLayerShown() const { return !m_bootLayer->isHidden(); }

void Win7Skin::clockTicked() {
    // Moves the boot's time on first, since bootStep() reads the value right after.
    m_boot.tick(m_clock);
    bootStep();
}

QList<QRect> Win7Skin::chipKeepsOff() const {
    QList<QRect> boxes;
    for (const W7Window* w : {m_playerWin, m_libraryWin}) {
        for (const W7Button* b : w->captions) boxes << boxOf(b);
        // titleBox() is in the window's coordinates and has to be moved into the skin's; the chip
        // must keep clear of it and of the caption buttons.
        if (!w->isHidden()) boxes << w->titleBox().translated(w->mapTo(this, QPoint(0, 0)));
    }
    return boxes;
}

// Called at each tick and after each relayout, and does nothing once the boot is done. It sets up
// the layer's pictures, place and state, but the painting happens later.
void Win7Skin::bootStep() {
    if (m_boot.done()) return;
    const double t = m_boot.value(m_clock);
    if (t >= 1.0) {
        // The end of the sequence. While the clock stands the layer draws
        // nothing and goes at its first paint.
        if (m_clock && m_clock->isEnabled()) {
            // Marks the boot as over for good, so a later resize can't bring the layer back.
            m_boot.finish();
            m_bootLayer->hide();
            m_bootLayer->dropShots();
        }
        return;
    }
    // Grabbing both windows is costly, so it happens once and waits until both have a width.
    // relayout() drops the pictures, and the next step takes new ones at the new size.
    if (!m_bootLayer->hasShots() && m_playerWin->width() > 0 && m_libraryWin->width() > 0)
        m_bootLayer->setShots(m_playerWin->grab(), m_playerWin->geometry(), m_libraryWin->grab(), m_libraryWin->geometry());
    const qint64 e = m_boot.elapsed(m_clock);
    // Folds the elapsed time into a wave that rises for one kPulseMs and falls for the next: a
    // quarter of the way through the double period the pulse is 0.5, at half 1, at three quarters
    // 0.5 again.
    const qint64 k = e % (2 * kPulseMs);
    const double pulse = k <= kPulseMs ? double(k) / kPulseMs : double(2 * kPulseMs - k) / kPulseMs;
    m_bootLayer->setGeometry(rect());
    m_bootLayer->show();
    m_bootLayer->raise();
    m_bootLayer->setState(bootAt(t), pulse);
}

// ---------------------------------------------------------------------------


void Win7Skin::relayout() {
    // Comes first because the windows cut their glass from the desktop's picture, which is made at
    // the desktop's size.
    m_desktop->setGeometry(rect());
    m_layout = layoutFor(size(), flags().isShortScreen);
    if (m_layout.landscape) _buildLandscape();
    else _buildPortrait();
    // Only now do both windows stand where they belong, so the shadows are drawn in the right
    // places.
    m_desktop->setWindows(m_playerWin->geometry(), m_libraryWin->geometry());
    // The desktop is opaque and full size; above the windows it would hide them.
    m_desktop->lower();
    // The grabbed pictures show the old sizes. If the boot still plays, the call below takes new
    // ones straight away.
    m_bootLayer->dropShots();
    bootStep();
}

void Win7Skin::_buildPortrait() {
    m_playerWin->setGeometry(m_layout.player);
    m_libraryWin->setGeometry(m_layout.library);
    // The player always gets the compact look here, while the library follows the area's own
    // compact flag.
    _buildWmpContent(true);
    _buildExplorerContent(m_layout.compact);
}

void Win7Skin::_buildLandscape() {
    m_playerWin->setGeometry(m_layout.player);
    m_libraryWin->setGeometry(m_layout.library);
    _buildWmpContent(m_layout.playerCompact);
    _buildExplorerContent(m_layout.compact);
}

// Places the cover with everything on it. `at` is the frame's outer corner and e the picture's
// edge; the 18 added to it are the frame's 9 on each side.
void Win7Skin::_buildAlbumFrame(int e, QPoint at) {
    const PlayerSkinData& d = data();
    // A picture address has no source here, so the cover stands in for it.
    m_coverSlot.update(d, e, m_playerBody, true);
    // The slot may have put another widget in place, so the pointer is fetched again after each
    // update.
    m_cover = m_coverSlot.widget();
    m_coverEdge = e;
    const int pad = W7Frame::kPad;
    const int box = e + 18;
    // The frame widget is larger than the visible frame by the padding for its shadow, so it
    // starts that much earlier.
    m_frame->setGeometry(at.x() - pad, at.y() - pad, box + 2 * pad, box + 2 * pad);
    // From here on the order sets the stacking: frame at the bottom, then the picture, the gloss
    // and last the three buttons. The raise calls are needed each time because a new cover widget
    // may have come in on top.
    m_frame->lower();
    if (m_cover) {
        m_cover->setGeometry(at.x() + 9, at.y() + 9, e, e);
        m_cover->raise();
    }
    m_gloss->setGeometry(m_frame->geometry());
    m_gloss->raise();
    // All three sit 11 inside the frame. The second button is 32 further on, its 28 plus a gap of
    // 4; with e = 200 the heart ends at 218 - 11 = 207.
    m_gif->setGeometry(at.x() + 11, at.y() + 11, 28, 28);
    m_picture->setGeometry(at.x() + 11 + 32, at.y() + 11, 28, 28);
    m_heart->setGeometry(at.x() + box - 11 - 28, at.y() + 11, 28, 28);
    for (QWidget* w : {static_cast<QWidget*>(m_gif), static_cast<QWidget*>(m_picture), static_cast<QWidget*>(m_heart)}) w->raise();
}

// Lays out title, artist and album from `top` down and returns the height used. Callers run it
// twice, first at top 0 to measure and then at the real place. That works because the height
// follows from the texts, c and the width, not from left or top.
int Win7Skin::_buildSongInfo(bool centred, bool c, int left, int top, int width) {
    const QString title = data().song ? data().song->title : QString();
    const Qt::Alignment align = (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
    SkinTextLook tl;
    tl.style.size = titleSize(title, c);
    tl.style.weight = 700;
    tl.style.lineHeight = 1.12;
    tl.style.color = kTitle;
    tl.style.shadows = {TextShadow{rgba(0xDD000000), QPointF(0, 1), 4}};
    tl.glow = rgba(0x884FA8FF);
    tl.glowBlur = 8;
    tl.maxLines = c ? 2 : 3;
    tl.align = align;
    // The look must be set before heightForWidth(), which measures with its size, line height and
    // line limit.
    m_title->setLook(tl);
    m_title->setGeometry(left, top, width, m_title->heightForWidth(width));
    int y = top + m_title->height() + 4;
    TextStyle as;
    as.color = kSecond;
    as.size = c ? 11.5 : 13;
    const SongPtr& song = data().song;
    const bool list = song && song->artist_es;
    if (list) {
        // Remembers the old widget because followArtists() can swap it. Only a new one, or one
        // under another parent, is moved into the body; setParent() hides a widget, so it has to
        // be shown again.
        const QWidget* before = m_artists;
        followArtists(m_artists, as, QStringLiteral("w7Artists"));
        if (m_artists && (m_artists != before || m_artists->parentWidget() != m_playerBody)) {
            m_artists->setParent(m_playerBody);
            m_artists->show();
        }
    } else if (m_artists) {
        // deleteLater() waits for the event loop, so the widget is hidden at once or the old
        // artists would stay on screen until then.
        m_artists->hide();
        m_artists->deleteLater();
        m_artists = nullptr;
    }
    // The plain text stands in only when the song has no artist list and its artist is not empty;
    // the two are never shown together.
    m_artistText->setVisible(!list && song && song->artist && !song->artist->isEmpty());
    if (m_artists) {
        const int h = px(as.size * 1.3 + 6);
        // When centred, the row is only as wide as it wants to be and is moved to the middle as a
        // whole; the 1 keeps it from having no width.
        const int w = centred ? std::min(width, std::max(1, m_artists->sizeHint().width())) : width;
        m_artists->setGeometry(centred ? left + (width - w) / 2 : left, y, w, h);
        y += h;
    } else if (!m_artistText->isHidden()) {
        // The test before this asks isHidden(), which reports the widget's own flag, so it is
        // right even while the skin has not been shown yet.
        SkinTextLook al;
        al.style = as;
        al.align = align;
        m_artistText->setLook(al);
        m_artistText->setGeometry(left, y, width, m_artistText->heightForWidth(width));
        y += m_artistText->height();
    }
    const bool album = song && song->album && !song->album->isEmpty();
    m_album->setVisible(album);
    if (album) {
        SkinTextLook bl;
        bl.style.color = kAlbum;
        bl.style.size = c ? 10.5 : 12;
        bl.align = align;
        m_album->setLook(bl);
        // The gap of 3 belongs to the album line, so a song without an album ends right after its
        // artist.
        y += 3;
        m_album->setGeometry(left, y, width, m_album->heightForWidth(width));
        y += m_album->height();
    }
    return y - top;
}

// Fills the player window. Button sizes come first, because the wrapped height of their row
// decides what is left for the cover and texts.
void Win7Skin::_buildWmpContent(bool c) {
    const QRect br = m_playerWin->bodyRect();
    m_playerBody->setGeometry(br);
    m_playerWin->placeCaptions();
    const int w = br.width(), h = br.height();
    m_wide = wideBody(w, h, c);
    const bool wide = m_wide;
    // The transport row: sizes first, then its wrapped height.
    const bool rc = wide ? false : c;
    // A wide body uses the larger buttons even when the compact look was asked for.
    const int small = rc ? 34 : 39, big = rc ? 46 : 54;
    m_previous->diameter = m_next->diameter = small;
    m_play->diameter = big;
    // The extra 12 and 14 are room for the disc's shadow and must stay larger than the diameter
    // set above.
    m_previous->setFixedSize(small + 12, small + 12);
    m_next->setFixedSize(small + 12, small + 12);
    m_play->setFixedSize(big + 14, big + 14);
    m_divider->setFixedSize(1, 28);
    m_repeat->setFixedSize(37, 37);
    m_volume->setFixedSize(37, 37);
    m_slider->setFixedSize(rc ? 72 : 90, 20);
    // The order here is the order on screen. A hidden slider is left out, or it would take up
    // space and could force a second line.
    QList<QWidget*> row{m_previous, m_play, m_next, m_divider, m_shuffle, m_repeat, m_volume};
    if (data().showVolumeSlider) row << m_slider;
    const int gap = rc ? 7 : 10;
    const int rowW = std::max(0, w - 2 * (rc ? 12 : 18));
    // With the last argument false this only measures how high the row becomes; the calls with
    // true further down place the buttons, with the same row and gaps.
    const int rowH = skinWrapRow(row, 0, rowW, 0, gap, 6, false);
    // The bar plus 14 for the line with the times, which is laid right below it.
    const int seekH = LoopableProgressBar::kHeight + 14;
    m_nowPlaying->setVisible(wide);
    if (!wide) {
        int y = c ? 10 : 14;
        const int side = c ? 14 : 20;
        // In a short body the cover gives way before the texts reach the
        // seek row (the texts' height depends on the width only).
        const int textH = _buildSongInfo(true, c, side, 0, std::max(0, w - 2 * side));
        // What remains for the picture once all the rest has its height. When compact the fixed
        // parts are 10 + 18 + 9 + 4 + 7 + 9 = 57, so a body 300 high leaves 243 less texts, seek
        // row and buttons.
        const int room = h - y - 18 - (c ? 9 : 13) - textH - 4 - seekH - (c ? 7 : 10) - rowH - (c ? 9 : 12);
        const int e = px(skinClamp(coverEdge(h, c, false), 60, room));
        // The 18 for the frame's border count when centring, since the given point is the frame's
        // corner.
        _buildAlbumFrame(e, QPoint((w - e - 18) / 2, y));
        y += e + 18 + (c ? 9 : 13);
        _buildSongInfo(true, c, side, y, std::max(0, w - 2 * side));
        // Seek and transport rows from the bottom.
        int bottom = h - (c ? 9 : 12) - rowH;
        const int margin = c ? 12 : 18;
        // Buttons and seek bar are placed upwards from the bottom edge, so spare height gathers
        // between the texts and the seek bar.
        skinWrapRow(row, margin, rowW, bottom, gap, 6, true);
        bottom -= (c ? 7 : 10) + seekH;
        m_seek->setGeometry(margin, bottom, std::max(0, w - 2 * margin), LoopableProgressBar::kHeight);
        m_times->setGeometry(margin, bottom + LoopableProgressBar::kHeight, std::max(0, w - 2 * margin), 14);
    } else {
        const int inner = 16;
        // The height for cover and texts side by side: the body less both margins, the seek row, a
        // gap of 10 and the button row.
        const int rowTop = inner, rowHeight = std::max(0, h - 2 * inner - seekH - 10 - rowH);
        const int e = px(skinClamp(coverEdge(h, false, true), 60, rowHeight - 18));
        // Centres the frame in that height; if it is too tall, the max holds it at the top margin
        // instead of moving it above.
        _buildAlbumFrame(e, QPoint(inner, rowTop + std::max(0, (rowHeight - e - 18) / 2)));
        // The margin, the cover with its border, and a gap of 18: a cover of 200 puts the text
        // column at 252.
        const int colX = inner + e + 18 + 18;
        const int colW = std::max(0, w - colX - inner);
        // Measure the column, then centre it vertically beside the cover.
        const int textH = _buildSongInfo(false, false, colX, 0, colW);
        const int npH = 38, colH = textH + 18 + npH;
        const int top = rowTop + std::max(0, (rowHeight - colH) / 2);
        _buildSongInfo(false, false, colX, top, colW);
        // As wide as its label needs, but not wider than the column; the label is then cut with an
        // ellipsis.
        m_nowPlaying->setGeometry(colX, top + textH + 18, std::min(colW, m_nowPlaying->wantedWidth()), npH);
        int y = rowTop + rowHeight;
        m_seek->setGeometry(inner, y, std::max(0, w - 2 * inner), LoopableProgressBar::kHeight);
        m_times->setGeometry(inner, y + LoopableProgressBar::kHeight, std::max(0, w - 2 * inner), 14);
        // The buttons follow 10 below the seek row, which is the 10 taken off in rowHeight above.
        y += seekH + 10;
        skinWrapRow(row, inner, std::max(0, w - 2 * inner), y, gap, 6, true);
    }
}

void Win7Skin::_buildExplorerContent(bool c) {
    const QRect br = m_libraryWin->bodyRect();
    m_explorer->setGeometry(br);
    m_libraryWin->placeCaptions();
    // Both flags must be set before bodyTop(), bodyBottom() and listRect() are asked below,
    // because the heights depend on them.
    m_explorer->compact = c;
    // Below 240 the compact body gives up its toolbar and address bar, which hands 32 + 27 = 59
    // more to the list.
    m_explorer->tight = c && br.height() < 240;
    const int top = m_explorer->bodyTop();
    const QList<int> rows = W7ExplorerBody::sidebarRows();
    for (int i = 0; i < 3; ++i) {
        // Rows 4, 5, 6 of the sidebar are the three panel entries.
        const int y = top + rows[4 + i];
        // An entry that would not fit whole above the status bar is hidden, since a child button
        // would otherwise lie over it.
        const bool inSide = y + 25 <= m_explorer->bodyBottom();
        m_sidebar[i]->setGeometry(4, y, Win7Skin::kSidebarWidth - 8, 24);
        m_sidebar[i]->setVisible(!c && inSide);
    }
    // Three equal parts with 4 free on each side: at 300 wide the tabs start at 4, 104 and 204 and
    // are 92 wide. Their height of 28, with 4 above, centres them in the 36 high strip.
    const int tw = br.width() / 3;
    for (int i = 0; i < 3; ++i) {
        m_tabs[i]->setGeometry(4 + i * tw, top + 4, std::max(0, tw - 8), 28);
        m_tabs[i]->setVisible(c);
    }
    m_listArea->setGeometry(m_explorer->listRect());
    // The list area may have a new size now, so the panel inside it has to follow.
    m_panels->fit();
    m_explorer->update();
}
