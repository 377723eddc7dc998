/*
 * Draws a player view as a level run: the song's progress is a bar with a riding cube, and the
 * last seconds send the cube flying to the centre, where it explodes. Data arrives in apply() and
 * time in clockTicked(); both end in followProgress(), which works out the state of the bar and of
 * the ending and pushes it to GdProgress and GdEffects. Four controllers hold the animation times,
 * and the end of the flight starts the explosion. Shadows, borders and gradients are drawn into
 * LayerCache pictures keyed by state, then copied. The layout is absolute: each _build function
 * returns the height it used, and m_cover must be set before the cover and song blocks are built.
 */
#include "interfaces/skin_gd.h"
#include "interfaces/skin_paint.h"
#include "interfaces/skin_sprites.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/format_playback_duration.h"
#include "widgets/song_context_menu.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
const QColor kBase = QColor::fromRgba(0xFF141421);
const QColor kPanel = QColor::fromRgba(0xDD25253A);
const QColor kPanelTranslucent = QColor::fromRgba(0xC725253A);
const QColor kStrip = QColor::fromRgba(0xC7141421);
const QColor kButton = QColor::fromRgba(0xEE10101A);
const QColor kTrack = QColor::fromRgba(0xEE171728);
const QColor kGold = QColor::fromRgba(0xFFFFD700);
const QColor kRed = QColor::fromRgba(0xFFFF4444);
const QColor kIdle = QColor::fromRgba(0xFFD2D2E4);
constexpr double kPi = 3.14159265358979323846;
constexpr int kCube = 24;
constexpr qint64 kFinalStretchMs = 4000;
constexpr qint64 kEndMs = 1600;

using skin_units::px;
// Unlike std::clamp, this stays defined when lo is above hi: the result is then hi.
double clampD(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }
// A function rather than a constant, because AppColors::primary can change while the program runs.
QColor accent(double opacity = 1) { return withAlpha(AppColors::primary, opacity); }

// Every text of this look is in one blocky display family; the font file
// the program bundles for it stands in under that name.
QString family() {
    // The static initialiser runs at the first call, so the fonts are registered once. If the bold
    // file cannot be loaded no substitution is set up, and the name is returned all the same.
    static const QString name = [] {
        AppFonts::addBundled(QStringLiteral(":/fonts/LeagueSpartan-Regular.otf"));
        const int id = AppFonts::addBundled(QStringLiteral(":/fonts/LeagueSpartan-Bold.otf"));
        const QStringList fams = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (!fams.isEmpty()) QFont::insertSubstitution(QStringLiteral("Pusab"), fams.first());
        return QStringLiteral("Pusab");
    }();
    return name;
}
TextStyle gdStyle(double size, int weight, QColor color) {
    TextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = color;
    s.family = family();
    return s;
}

// A soft shadow under a rounded box: a few widening layers of `color`.
void softShadow(QPainter& p, const QRectF& box, double radius, QColor color, QPointF offset, double blur, double spread = 0) {
    p.setPen(Qt::NoPen);
    // A blur of 7 gives 4 layers that grow the box by 7, 5.25, 3.5 and 1.75 px in total, half of
    // it on each side. At least one layer is drawn even at blur 0.
    const int layers = std::max(1, int(std::ceil(blur / 2)));
    for (int i = layers; i >= 1; --i) {
        const double grow = spread + blur * i / layers;
        QColor c = color;
        // The layers overlap, so each gets a share of the alpha: with 4 layers a fifth, which
        // keeps the darkest part, where all of them lie, below the alpha asked for.
        c.setAlphaF(float(color.alphaF() / (layers + 1)));
        p.setBrush(c);
        p.drawRoundedRect(box.translated(offset).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2), radius + grow / 2,
                          radius + grow / 2);
    }
}

// The cube: gold, black border, a hard shadow and a face.
void paintCube(QPainter& p, const QRectF& box) {
    // All parts but the shadow's offset and the mouth's thickness are fractions of the side, so
    // for 24 px the border is 2.88 and an eye 3.84. Position, turn and scale are left to the
    // caller's painter.
    const double s = box.width();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(box.translated(1.3, 1.3));
    const double b = 0.12 * s;
    p.setBrush(Qt::black);
    p.drawRect(box);
    const QRectF inner = box.adjusted(b, b, -b, -b);
    p.setBrush(kGold);
    p.drawRect(inner);
    p.setBrush(Qt::black);
    const double eye = 0.16 * s;
    const double ey = inner.top() + 0.22 * s;
    p.drawRect(QRectF(inner.left() + 0.16 * s, ey, eye, eye));
    p.drawRect(QRectF(inner.right() - 0.16 * s - eye, ey, eye, eye));
    const QRectF mouth(inner.left() + 0.24 * s, inner.bottom() - 0.1 * s - 0.14 * s, inner.width() - 0.48 * s, 0.14 * s);
    p.drawRect(QRectF(mouth.left(), mouth.bottom() - 2, mouth.width(), 2));
}

// Where panels cast their shadow outside their box.
const QMargins kShadowRoom(6, 4, 6, 12);

// Pictures a widget draws once per state and size and then only blits: the
// layered soft shadows, gradients and rounded borders of this look cost far
// more to draw than to copy, and the ending's flash repaints everything
// under it on every frame. Keys name the state drawn (breath step, button
// look, texts); a change of size, pixel ratio or accent starts afresh.
class LayerCache {
public:
    // Returns the picture for `key`, calling `draw` if it is not held yet. The reference points
    // into the hash and holds until the next get(), which may clear or grow it, so it is to be
    // used at once. `key` must cover everything `draw` reads apart from size, pixel ratio and
    // accent.
    template <class Draw>
    const QPixmap& get(const QWidget* w, size_t key, QSize size, Draw&& draw) {
        const qreal dpr = w->devicePixelRatioF();
        const QRgb accentNow = AppColors::primary.rgba();
        // These three are not part of the key: a change in any of them makes every held picture
        // useless, so all are dropped together.
        if (size != m_size || dpr != m_dpr || accentNow != m_accent) {
            m_layers.clear();
            m_size = size;
            m_dpr = dpr;
            m_accent = accentNow;
        }
        static const QPixmap none;
        if (size.isEmpty()) return none;  // nothing to draw on
        auto it = m_layers.find(key);
        if (it != m_layers.end()) return it.value();
        // When 24 pictures are held, all are dropped instead of the oldest, which needs no record
        // of use. The time row gets there in normal playing, as each new time text is a new key.
        if (m_layers.size() >= kMaxLayers) m_layers.clear();
        // The image is sized in device pixels and then told its ratio, so `draw` can work in the
        // widget's logical pixels.
        QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        // A fresh QImage has undefined content, and the drawings here leave parts uncovered.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
        // The painter has to let go of the image before it is moved into the pixmap.
        p.end();
        ++renders;
        return m_layers.insert(key, QPixmap::fromImage(std::move(img))).value();
    }
    int renders = 0;

private:
    static constexpr int kMaxLayers = 24;
    QHash<size_t, QPixmap> m_layers;
    QSize m_size;
    qreal m_dpr = 0;
    QRgb m_accent = 0;
};

// Every level-run picture drawn since start (for tests: a steady frame
// draws none).
int g_layerRenders = 0;
}  // namespace

// ---------------------------------------------------------------------------
// The level background: base colour, the level picture scaled to cover and
// centred, a black tint; drawn once per size.

class GdBackground : public QWidget {
public:
    explicit GdBackground(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Holds because the image is filled with the opaque base colour first, so the copy covers
        // every pixel even without the picture.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    int renders = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        const qreal dpr = devicePixelRatioF();
        if (m_pixmap.size() != size() * dpr) {
            ++renders;
            QImage img(size() * dpr, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(dpr);
            img.fill(kBase);
            QPainter p(&img);
            // Loaded once and shared by later instances; if it cannot be loaded, the tinted base
            // colour remains.
            static const QImage picture(QStringLiteral(":/assets/skins/gd/fondo.jpg"));
            if (!picture.isNull()) {
                // Expanding means that neither side falls short and one may hang over: a picture
                // of 1000×500 for an area of 400×800 becomes 1600×800.
                const QSize cover = picture.size().scaled(size() * dpr, Qt::KeepAspectRatioByExpanding);
                const QImage scaled = picture.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                p.drawImage(QPointF((img.width() - cover.width()) / 2.0 / dpr, (img.height() - cover.height()) / 2.0 / dpr),
                            scaled);
            }
            p.fillRect(rect(), QColor::fromRgba(0x42000000));
            p.end();
            m_pixmap = QPixmap::fromImage(img);
        }
        QPainter p(this);
        // Restricts the copy to the exposed part, since small children above cause repaints of
        // small pieces of this large picture.
        p.setClipRegion(e->region());
        p.drawPixmap(0, 0, m_pixmap);
    }

private:
    QPixmap m_pixmap;
};

// ---------------------------------------------------------------------------
// A panel: translucent or not, border in the accent, a drop shadow. The
// widget is larger than the panel's box by the shadow's room; what the
// panel holds are the skin's own children laid over it.

class GdPanel : public QWidget {
public:
    GdPanel(bool translucent, bool strip, QWidget* parent) : QWidget(parent), m_translucent(translucent), m_strip(strip) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // `box` is the visible panel in the parent's coordinates. It is kept apart from the geometry,
    // because the widget is larger and draw() needs the panel's own size.
    void place(const QRect& box) {
        m_box = box;
        setGeometry(box.marginsAdded(kShadowRoom));
    }
    QRect box() const { return m_box; }

protected:
    void paintEvent(QPaintEvent*) override {
        // One key is enough: the two flags are fixed at construction and the box follows from the
        // widget's size, which the cache watches itself.
        const QPixmap& layer = m_layer.get(this, 0, size(), [this](QPainter& p) {
            ++g_layerRenders;
            draw(p);
        });
        QPainter(this).drawPixmap(0, 0, layer);
    }

private:
    void draw(QPainter& p) const {
        const QRectF b = QRectF(QPointF(kShadowRoom.left(), kShadowRoom.top()), QSizeF(m_box.size()));
        // The shadow grows 3.5 px to each side and is shifted 4 px down, so it reaches 7.5 px
        // below the panel, inside the 12 px kept free there.
        softShadow(p, b, 8, QColor::fromRgba(0x8A000000), QPointF(0, 4), 7);
        p.setBrush(m_translucent ? kPanelTranslucent : kPanel);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(b, 8, 8);
        if (m_strip) {
            // The strip is 40 px high with corners of 8 and is cut at 32, so the lower rounding
            // falls away and just the top corners are round. The tabs are 32 px high to match.
            QPainterPath strip;
            strip.addRoundedRect(QRectF(b.left(), b.top(), b.width(), 40), 8, 8);
            QPainterPath cut;
            cut.addRect(QRectF(b.left(), b.top(), b.width(), 32));
            p.fillPath(strip.intersected(cut), kStrip);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accent(0.32), 1.3));
        // Half the pen's width inwards keeps the whole border within the panel's box.
        p.drawRoundedRect(b.adjusted(0.65, 0.65, -0.65, -0.65), 8, 8);
    }
    QRect m_box;
    bool m_translucent, m_strip;
    LayerCache m_layer;
};

// ---------------------------------------------------------------------------
// The cover's frame with its breathing glow, behind the picture. A breath
// repaints only the ring around the picture.

class GdCoverFrame : public QWidget {
public:
    // Room for the glow: at full breath its spread of 2 and blur of 20 reach 11 px past the frame.
    static constexpr int kRoom = 22;
    explicit GdCoverFrame(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    // Both rects come in the parent's coordinates. The geometry has to be set before pos() is
    // read, because the picture's rect is turned into the widget's own coordinates with it.
    void place(const QRect& frame, const QRect& picture) {
        m_frame = frame;
        setGeometry(frame.adjusted(-kRoom, -kRoom, kRoom, kRoom));
        m_picture = picture.translated(-pos());
        update();
    }
    QRect frame() const { return m_frame; }
    void setBreath(double v) {
        if (v == m_v) return;
        m_v = v;
        // The hole is 2 px smaller than the picture on each side, so the repainted ring reaches
        // slightly under the picture's edge.
        update(QRegion(rect()) - QRegion(m_picture.adjusted(2, 2, -2, -2)));
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        // One picture per breath step (the breath moves in tenths).
        const QRectF f = QRectF(m_frame.translated(-pos()));
        // Adding 10 keeps the key from going negative for the start value of -1: that gives 0, a
        // breath of 0.3 gives 13 and a full breath 20. Eleven steps and the start stay well under
        // the cache's limit.
        const QPixmap& layer = m_layer.get(this, size_t(px(m_v * 10) + 10), size(), [&](QPainter& p) {
            ++g_layerRenders;
            softShadow(p, f, 14, QColor::fromRgba(0xDD000000), QPointF(0, 5), 8);
            // With the breath the glow goes from opacity 0.42 to 0.64 and its blur from 12 to 20;
            // the black shadow beneath does not change.
            softShadow(p, f, 14, accent(0.42 + 0.22 * m_v), QPointF(0, 0), 12 + 8 * m_v, 1 + m_v);
            p.setBrush(QColor::fromRgba(0xEE10101A));
            p.setPen(QPen(accent(0.75), 4));
            p.drawRoundedRect(f.adjusted(2, 2, -2, -2), 14, 14);
        });
        QPainter(this).drawPixmap(0, 0, layer);
    }

private:
    LayerCache m_layer;
    QRect m_frame, m_picture;
    double m_v = -1;
};

// Over the picture: the accent border and a radial rim light that breathes.
class GdCoverGlow : public QWidget {
public:
    explicit GdCoverGlow(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    // This layer covers the picture, so a step repaints all of it, unlike the ring of
    // GdCoverFrame.
    void setBreath(double v) {
        if (v == m_v) return;
        m_v = v;
        update();
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        const QRectF r = rect();
        const QPixmap& layer = m_layer.get(this, size_t(px(m_v * 10) + 10), size(), [&](QPainter& p) {
            ++g_layerRenders;
            // For a square, the width divided by √2 is the distance from centre to corner, so the
            // rim light gets its full strength just in the corners.
            QRadialGradient g(r.center(), r.width() / std::sqrt(2.0));
            g.setColorAt(0, Qt::transparent);
            // The start value of -1 counts as no breath here, so the opacity runs from 0.08 to
            // 0.16.
            g.setColorAt(1, accent(0.08 + 0.08 * std::max(0.0, m_v)));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(r, 10, 10);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(AppColors::primary, 3));
            p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
        });
        QPainter(this).drawPixmap(0, 0, layer);
    }

private:
    LayerCache m_layer;
    double m_v = -1;
};

// ---------------------------------------------------------------------------
// A small square button on the cover's frame. Without an action it is only
// a glyph (the song menu's three dots take their taps from the menu).

class GdMiniButton : public SkinKey {
public:
    GdMiniButton(const QString& name, const QString& glyph, std::function<void()> action, QWidget* parent)
        : SkinKey(name, std::move(action), parent), m_glyph(glyph) {
        // Letting the mouse through makes the widget behind the glyph receive the press; without
        // an action there is nothing to reach by keyboard either.
        if (!hasAction()) {
            setFocusPolicy(Qt::NoFocus);
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    void setGlyph(const QString& glyph, QColor color) {
        if (glyph == m_glyph && color == m_color) return;
        m_glyph = glyph;
        m_color = color;
        // The glyph is rendered again at the next paint, so several changes in a row cost one
        // rendering.
        m_pixmap = QPixmap();
        update();
    }
    // Stores the flag without asking for a repaint; the skin sets it right after creating the
    // button, before the first paint.
    void setCrossed(bool crossed) { m_crossed = crossed; }
    QString glyph() const { return m_glyph; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_pixmap.isNull()) m_pixmap = AppIcons::pixmap(m_glyph, m_color, 17, devicePixelRatioF());
        // Holds each state that draw() reads. Anything new that changes the drawing has to be
        // added here, or an older picture would be shown for the new state.
        const size_t key = qHashMulti(0, m_glyph, m_color.rgba(), isDown(), hasFocus(), m_crossed);
        QPainter(this).drawPixmap(0, 0, m_layer.get(this, key, size(), [this](QPainter& p) {
            ++g_layerRenders;
            draw(p);
        }));
    }

private:
    void draw(QPainter& p) const {
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        softShadow(p, box, 6, QColor::fromRgba(0x8A000000), QPointF(0, 3), 5);
        p.setBrush(isDown() ? kButton.lighter(160) : kButton);
        p.setPen(QPen(accent(hasFocus() ? 1.0 : 0.55), 1.4));
        p.drawRoundedRect(box.adjusted(0.7, 0.7, -0.7, -0.7), 6, 6);
        const QRectF g(box.center().x() - 8.5, box.center().y() - 8.5, 17, 17);
        // An empty source rect means the whole pixmap, which is fitted into 17 logical pixels at
        // every pixel ratio.
        p.drawPixmap(g, m_pixmap, QRectF());
        if (m_crossed) {
            p.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(g.topLeft() + QPointF(1, 1), g.bottomRight() - QPointF(1, 1));
        }
    }
    LayerCache m_layer;
    QString m_glyph;
    QColor m_color = kIdle;
    QPixmap m_pixmap;
    bool m_crossed = false;
};

// ---------------------------------------------------------------------------
// The level-progress block: the bar, the riding cube and the time row. It
// spans the whole view's width so the cube can run past the bar's end; a
// turn of the cube repaints only the strip where it was and where it goes.

class GdProgress : public QWidget {
public:
    static constexpr int kAbove = 16;  // room for the cube over the bar
    static constexpr int kBar = 31;
    // 16 above the bar, 31 for the bar, a gap of 6 and 16 for the time row: 69 px.
    static constexpr int kHeight = kAbove + kBar + 6 + 16;
    explicit GdProgress(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    // All that the block shows apart from its placement. Equality is generated from every member,
    // so a new one takes part in the test for changes without further work.
    struct State {
        double progress = 0;
        qint64 remaining = 0;
        bool finalStretch = false;
        bool cubeShown = true;
        double turn = 0;  // the rotate controller's value
        QString left, percent, right;
        bool operator==(const State&) const = default;
    };
    // Left and width are relative to this widget, which itself is wider than the bar.
    void place(int barLeft, int barWidth) {
        m_left = barLeft;
        m_width = barWidth;
        update();
    }
    void setState(const State& s) {
        if (s == m_state) return;
        // The members left out of this test (remaining time, final stretch, turn) affect just the
        // cube, so a change in them can be met by repainting its two places.
        const bool onlyCube = s.progress == m_state.progress && s.left == m_state.left && s.percent == m_state.percent &&
                              s.right == m_state.right && s.cubeShown == m_state.cubeShown;
        // The old place has to be taken before m_state is overwritten, because cubeBounds() reads
        // it.
        const QRect before = cubeBounds();
        m_state = s;
        if (onlyCube) update(QRegion(before) + cubeBounds());
        else update();
    }
    const State& state() const { return m_state; }
    QRectF barRect() const { return QRectF(m_left, kAbove, m_width, kBar); }
    QRectF innerRect() const { return barRect().adjusted(2, 2, -2, -2); }
    QRectF cubeBox() const {
        const QRectF in = innerRect();
        // The cube hangs 14 px to the left of the progress point and rises 8 px above the inner
        // track: with the track's inside starting at y = 18, the cube begins at 10.
        const double x = GeometryDashSkin::cubeX(m_state.progress, in.width(), m_state.remaining, m_state.finalStretch);
        return QRectF(in.left() + x - 14, in.top() - 8, kCube, kCube);
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter p(this);
        const QRectF bar = barRect();
        // The bar's shadow, track and border: one picture per placement.
        p.drawPixmap(0, 0, m_bar.get(this, qHashMulti(0, m_left, m_width), size(), [&](QPainter& q) {
            ++g_layerRenders;
            softShadow(q, bar, 5, QColor::fromRgba(0xDD000000), QPointF(0, 3), 5);
            q.setBrush(kTrack);
            q.setPen(QPen(accent(0.55), 2));
            q.drawRoundedRect(bar.adjusted(1, 1, -1, -1), 5, 5);
        }));
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF in = innerRect();
        const double fw = m_state.progress * in.width();
        if (fw > 0) {
            // A gradient needs some length, so very short fills use one of at least 1 px.
            QLinearGradient g(in.left(), 0, in.left() + std::max(1.0, fw), 0);
            g.setColorAt(0, AppColors::textColor);
            g.setColorAt(1, AppColors::primary);
            // Only the left corners are rounded: a rounded box under a
            // square one from its middle on.
            QPainterPath fill;
            // The default odd-even rule would leave a hole where the two boxes overlap; winding
            // fill paints their union.
            fill.setFillRule(Qt::WindingFill);
            const QRectF f(in.left(), in.center().y() - 10.5, fw, 21);
            // The radius shrinks with very short fills, and up to 6 px the square box is left out,
            // so the fill begins as a small rounded piece.
            fill.addRoundedRect(f, std::min(3.0, fw / 2), 3);
            if (fw > 6) fill.addRect(f.adjusted(3, 0, 0, 0));
            p.fillPath(fill, g);
        }
        p.fillRect(QRectF(in.left(), in.bottom() - 4, in.width(), 4), AppColors::primary);
        if (m_state.cubeShown) {
            const QRectF box = cubeBox();
            p.save();
            p.translate(box.center());
            // One full turn per cycle, four in the final stretch: at turn 0.25 that is 90° or
            // 360°. Being whole turns, both let the value wrap from 1 to 0 without a jump.
            const double turns = m_state.finalStretch ? 8 * kPi : 2 * kPi;
            p.rotate(turns * m_state.turn * 180 / kPi);
            if (m_state.finalStretch) p.scale(1.22, 1.22);
            paintCube(p, QRectF(-kCube / 2.0, -kCube / 2.0, kCube, kCube));
            p.restore();
        }
        // The time row with its shadows and glow: one picture per texts.
        const QRectF rowBox(bar.left() - 2, bar.bottom() + 6 - 2, bar.width() + 4, 16 + 4);
        const size_t textsKey = qHashMulti(0, m_state.left, m_state.percent, m_state.right);
        p.drawPixmap(rowBox.topLeft(), m_texts.get(this, textsKey, rowBox.size().toSize(), [&](QPainter& q) {
            ++g_layerRenders;
            const QRectF row(2, 2, bar.width(), 16);
            q.setFont(gdStyle(11, 700, Qt::white).font());
            for (auto [text, align] : {std::pair{m_state.left, Qt::AlignLeft}, std::pair{m_state.right, Qt::AlignRight}}) {
                // Each text is drawn twice: dark and 1 px lower as its shadow, then white on top.
                q.setPen(QColor(0, 0, 0, 170));
                q.drawText(row.translated(0, 1), int(align | Qt::AlignVCenter), text);
                q.setPen(Qt::white);
                q.drawText(row, int(align | Qt::AlignVCenter), text);
            }
            q.setFont(gdStyle(16, 700, AppColors::primary).font());
            skin_paint::glowText(q, row, Qt::AlignCenter, m_state.percent, AppColors::primary, QColor::fromRgba(0x6BFFD700));
        }));
    }

private:
    QRect cubeBounds() const {
        // Turned and grown, the cube stays within its circumscribed circle.
        const QRectF b = cubeBox();
        // At the final stretch's scale of 1.22 the cube's corner lies 20.7 px from its centre; the
        // radius used is about 25, which also covers the hard shadow and the smoothed edges.
        const double r = kCube * 1.22 * 0.75 + 3;
        return QRectF(b.center().x() - r, b.center().y() - r, 2 * r, 2 * r).toAlignedRect();
    }
    State m_state;
    int m_left = 0, m_width = 0;
    LayerCache m_bar, m_texts;
};

// ---------------------------------------------------------------------------
// The round transport buttons: a dark disc with a border (gold for the
// play disc on an accent fill with a glow).

class GdControlButton : public SkinKey {
public:
    // The play button differs by a fixed flag: it has a white icon, an accent fill, a gold border
    // and room for a glow.
    GdControlButton(const QString& name, std::function<void()> action, bool play, QWidget* parent)
        : SkinKey(name, std::move(action), parent), m_isPlay(play) {}
    struct Look {
        QString glyph;
        int iconSize = 24;
        int diameter = 42;
        bool active = false;
        QColor activeColor = Qt::white;
        bool operator==(const Look&) const = default;
    };
    void setLook(const Look& l) {
        // The check for an empty pixmap matters at the first call: a look equal to the default one
        // would otherwise return before any icon was made.
        if (l == m_look && !m_pixmap.isNull()) return;
        m_look = l;
        const QColor c = m_isPlay ? QColor(Qt::white) : (l.active ? l.activeColor : kIdle);
        m_pixmap = AppIcons::pixmap(l.glyph, c, l.iconSize, devicePixelRatioF());
        update();
    }
    const Look& look() const { return m_look; }
    QColor iconColor() const { return m_isPlay ? QColor(Qt::white) : (m_look.active ? m_look.activeColor : kIdle); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        // The cache belongs to one button, so the fixed play flag is not needed in the key, while
        // the whole look, the press and the focus are.
        const size_t key = qHashMulti(0, m_look.glyph, m_look.iconSize, m_look.diameter, m_look.active,
                                      m_look.activeColor.rgba(), isDown(), hasFocus());
        QPainter(this).drawPixmap(0, 0, m_layer.get(this, key, size(), [this](QPainter& p) {
            ++g_layerRenders;
            draw(p);
        }));
    }

private:
    void draw(QPainter& p) const {
        // The drawing shrinks with the widget. The play button's widget is 16 px wider than its
        // disc for the glow: 54 + 16 = 70 gives scale 1, and at 35 px the scale is 0.5 and the
        // disc 27.
        const double scale = std::min(width(), height()) / double(m_look.diameter + (m_isPlay ? 16 : 0));
        const double d = m_look.diameter * scale;
        const QRectF disc(width() / 2.0 - d / 2, height() / 2.0 - d / 2, d, d);
        if (m_isPlay) {
            // At full scale the glow reaches 6.5 px past the disc, within the 8 px free on each
            // side.
            softShadow(p, disc, d / 2, accent(0.45), QPointF(0, 0), 12 * scale, 1);
            p.setBrush(isDown() ? AppColors::primary.darker(115) : AppColors::primary);
            p.setPen(QPen(kGold, 3));
        } else {
            p.setBrush(isDown() ? kButton.lighter(160) : kButton);
            p.setPen(QPen(m_look.active ? m_look.activeColor : accent(0.45), 2.2));
        }
        p.drawEllipse(disc.adjusted(1.1, 1.1, -1.1, -1.1));
        if (hasFocus()) {
            p.setPen(QPen(QColor(255, 255, 255, 150), 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(disc.adjusted(-2, -2, 2, 2));
        }
        // The icon is scaled by the same factor as the disc, so their proportion holds when the
        // row is squeezed.
        const double g = m_look.iconSize * scale;
        p.drawPixmap(QRectF(width() / 2.0 - g / 2, height() / 2.0 - g / 2, g, g), m_pixmap, QRectF());
    }
    LayerCache m_layer;
    bool m_isPlay;
    Look m_look;
    QPixmap m_pixmap;
};

// ---------------------------------------------------------------------------

class GdTab : public SkinTab {
public:
    GdTab(const QString& label, const QString& name, QWidget* parent) : SkinTab(label, name, parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The margin of 4 leaves room for the focus outline, which runs 2 px outside this box.
        const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
        if (isChecked()) {
            p.setBrush(accent(0.32));
            p.setPen(QPen(AppColors::primary, 1.4));
            p.drawRoundedRect(box.adjusted(0.7, 0.7, -0.7, -0.7), 6, 6);
        }
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(255, 255, 255, 140), 1));
            p.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 7, 7);
        }
        p.setFont(gdStyle(12, isChecked() ? 700 : 400, Qt::white).font());
        p.setPen(isChecked() ? QColor(Qt::white) : kIdle);
        p.drawText(box, Qt::AlignCenter, text());
    }
};

// ---------------------------------------------------------------------------
// The ending over the whole view: the flying cube, then the explosion. It
// lets every tap through and is hidden while there is nothing to draw.

class GdEffects : public QWidget {
public:
    explicit GdEffects(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    // `u` is the progress of the flight and `t` that of the explosion, both 0 to 1; t = 0 means no
    // explosion. The layer shows itself while one of them is active and hides otherwise, so an
    // idle layer costs no painting.
    void setState(bool flying, double u, double t) {
        if (flying == m_flying && u == m_u && t == m_t) return;
        const bool wasShown = m_flying || m_t > 0;
        // Taken from the old state, before the members change; with the new bounds it tells which
        // pixels to clear and which to draw.
        const QRect before = flyBounds();
        m_flying = flying;
        m_u = u;
        m_t = t;
        const QRegion blastBefore = m_blast;
        m_blast = blastBounds();
        const bool shown = m_flying || m_t > 0;
        setVisible(shown);
        if (shown) raise();
        // A step repaints only where the cube and the explosion were and
        // are: the whole view only while the flash lights it.
        if (shown && wasShown) update(QRegion(before) + flyBounds() + blastBefore + m_blast);
        else if (shown) update();
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double W = width(), H = height();
        if (m_flying) {
            const auto pose = GeometryDashSkin::flyPose(m_u, W, H);
            p.save();
            p.translate(pose.point);
            p.rotate(pose.rotation * 180 / kPi);
            p.scale(pose.scale, pose.scale);
            paintCube(p, QRectF(-kCube / 2.0, -kCube / 2.0, kCube, kCube));
            p.restore();
        }
        if (m_t <= 0) return;
        const QPointF c(W / 2, H / 2);
        // Particles and rays scale with the shorter side, so the explosion has the same
        // proportions in portrait and landscape.
        const double m = std::min(W, H);
        // The particles are copies of one small picture per colour and
        // shape, scaled to their size: no path is filled per particle.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const auto& part : GeometryDashSkin::explosionParticles(m_t, c, m)) {
            const QRectF r(part.centre.x() - part.size / 2, part.centre.y() - part.size / 2, part.size, part.size);
            // The sprite is stored in full colour and the fading comes from the painter, so one
            // sprite serves every frame. The opacity has to return to 1 before the rays are drawn.
            p.setOpacity(part.color.alphaF());
            p.drawPixmap(r, sprite(part.color, part.square), QRectF());
        }
        p.setOpacity(1);
        // explosionRays() leaves this alone when it returns no rays, so it needs a value of its
        // own.
        int alpha = 0;
        const auto rays = GeometryDashSkin::explosionRays(m_t, c, m, &alpha);
        if (!rays.isEmpty()) {
            p.setPen(QPen(QColor(255, 255, 255, alpha), 2.4, Qt::SolidLine, Qt::RoundCap));
            for (const QLineF& l : rays) p.drawLine(l);
        }
        // The ring's diameter is 88 px times a scale that goes up to 8, so at most 704; its pen
        // grows with it, from 0 to 32 px.
        const double ring = GeometryDashSkin::ringScale(m_t) * 88;
        const double ro = GeometryDashSkin::ringOpacity(m_t);
        if (ring > 0 && ro > 0) {
            p.setOpacity(ro);
            p.setBrush(QColor::fromRgba(0x5CFF4444));
            p.setPen(QPen(QColor::fromRgba(0xD9FFFFFF), 4 * GeometryDashSkin::ringScale(m_t)));
            p.drawEllipse(c, ring / 2, ring / 2);
            p.setOpacity(1);
        }
        const double flash = GeometryDashSkin::flashOpacity(m_t);
        // Drawn last, so the flash lightens the cube, the particles, the rays and the ring alike.
        if (flash > 0) p.fillRect(rect(), withAlpha(Qt::white, flash));
    }

private:
    // A particle's picture at twice its largest size, in full colour (the
    // particle's opacity is the painter's).
    QPixmap sprite(QColor color, bool square) const {
        // The colour itself is in the key, so a changed accent gets a new sprite instead of an old
        // one.
        const QString key = QStringLiteral("gd-particle-%1-%2").arg(color.rgb(), 0, 16).arg(square ? 's' : 'c');
        return skin_sprites::sprite(key, QSizeF(kSprite, kSprite), 0, devicePixelRatioF(), [&](QPainter& q) {
            q.setPen(Qt::NoPen);
            q.setBrush(QColor(color.rgb()));
            if (square) q.drawRect(QRectF(0, 0, kSprite, kSprite));
            else q.drawEllipse(QRectF(0, 0, kSprite, kSprite));
        });
    }
    // Where the explosion draws at m_t: the box of each particle, of the
    // rays and of the ring, or the whole view while the flash shows.
    QRegion blastBounds() const {
        // Repeats the geometry of paintEvent() with the same functions. A change to what is drawn
        // there has to be made here too, or pieces of earlier frames would stay on screen.
        if (m_t <= 0) return {};
        if (GeometryDashSkin::flashOpacity(m_t) > 0) return rect();
        const QPointF c(width() / 2.0, height() / 2.0);
        const double m = std::min(width(), height());
        // Two extra pixels per side and rounding outwards take in the smoothed edges.
        const auto box = [](const QRectF& r) { return r.adjusted(-2, -2, 2, 2).toAlignedRect(); };
        QRegion out;
        for (const auto& part : GeometryDashSkin::explosionParticles(m_t, c, m))
            out += box(QRectF(part.centre.x() - part.size / 2, part.centre.y() - part.size / 2, part.size, part.size));
        // Starts as an empty rect at the centre, which every ray shares, and grows to enclose the
        // rays; the 1.2 added below is half their pen's width.
        QRectF rays(c, QSizeF(0, 0));
        for (const QLineF& l : GeometryDashSkin::explosionRays(m_t, c, m)) rays |= QRectF(l.p1(), l.p2()).normalized();
        if (!rays.isEmpty()) out += box(rays.adjusted(-1.2, -1.2, 1.2, 1.2));
        const double ring = GeometryDashSkin::ringScale(m_t) * 88;
        if (ring > 0 && GeometryDashSkin::ringOpacity(m_t) > 0) {
            // The pen is 4 times the scale and half of it lies outside the ellipse: at scale 8 the
            // half side is 352 + 16 = 368.
            const double half = ring / 2 + 2 * GeometryDashSkin::ringScale(m_t);
            out += box(QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half));
        }
        return out & rect();
    }
    static constexpr double kSprite = 20;
    QRegion m_blast;
    QRect flyBounds() const {
        if (!m_flying) return {};
        const auto pose = GeometryDashSkin::flyPose(m_u, width(), height());
        // 0.75 is a little more than the half diagonal of 0.707, and the 3 px cover the hard
        // shadow: at the largest scale of 3.2 the radius is 60.6, where the shadow's corner lies
        // about 60.2 from the centre.
        const double r = kCube * pose.scale * 0.75 + 3;
        return QRectF(pose.point.x() - r, pose.point.y() - r, 2 * r, 2 * r).toAlignedRect();
    }
    bool m_flying = false;
    double m_u = 0, m_t = 0;
};

// ---------------------------------------------------------------------------

bool GeometryDashSkin::Controller::advance(qint64 ms) {
    // Returns true on the one step that completes a run without repeat, so callers can start what
    // follows exactly once. Standing controllers, steps of no time and a duration of 0 change
    // nothing.
    if (!running || ms <= 0 || durationMs <= 0) return false;
    const double d = double(ms) / double(durationMs);
    if (!repeat) {
        // The value stops at 1 however long the step was: from 0.9 a step of 0.2 ends at 1, not
        // 1.1.
        value = std::min(1.0, value + d);
        if (value >= 1) {
            running = false;
            return true;
        }
        return false;
    }
    if (!reverse) {
        // Wraps and keeps the surplus, so the speed stays even: 0.9 plus 0.3 goes on at 0.2.
        value = std::fmod(value + d, 1.0);
        return false;
    }
    double v = value + (forward ? d : -d);
    // Reflects at both ends: 0.9 plus 0.3 is 1.2, which becomes 0.8 running backwards. The loop is
    // needed for long gaps between ticks: from 0 a step of 2.5 gives -0.5 and then 0.5, forwards
    // again.
    while (v > 1 || v < 0) {
        if (v > 1) {
            v = 2 - v;
            forward = false;
        } else {
            v = -v;
            forward = true;
        }
    }
    value = v;
    return false;
}

GeometryDashSkin::PortraitMetrics GeometryDashSkin::portraitMetrics(double h, bool s) {
    PortraitMetrics m;
    // The cover follows the height between fixed limits: 800 px give 204, and a short screen of
    // 600 gives 129.
    m.cover = s ? skinClamp(0.215 * h, 105, 150) : skinClamp(0.255 * h, 138, 205);
    m.gap = s ? 5 : 8;
    m.sideMargin = s ? 14 : 20;
    // values() and _buildGdControls() hold the icon and play sizes as numbers of their own, and
    // the latter the slider's width too, so a change has to be made there as well.
    m.iconSize = s ? 18 : 24;
    m.playDiameter = s ? 39 : 54;
    m.sliderWidth = s ? 72 : 92;
    m.titleLines = s ? 1 : 2;
    return m;
}

GeometryDashSkin::LandscapeMetrics GeometryDashSkin::landscapeMetrics(double w, double h) {
    // The cover follows the height and the tab panel the width: a view of 1000×600 gives 300 and
    // 380.
    return {skinClamp(0.5 * h, 140, 340), skinClamp(0.38 * w, 280, 430)};
}

double GeometryDashSkin::progressOf(qint64 position, qint64 duration) {
    // An unknown duration counts as no progress, and a position past the end as 1.
    return duration > 0 ? clampD(double(position) / double(duration), 0, 1) : 0;
}

// Rounds halves up: 0.504 shows as 50 and 0.995 as 100.
int GeometryDashSkin::percentOf(double p) { return int(std::floor(100 * p + 0.5)); }

double GeometryDashSkin::bezier(double x1, double y1, double x2, double y2, double t) {
    return skin_paint::bezier(x1, y1, x2, y2, t);
}

double GeometryDashSkin::cubeX(double p, double w, qint64 remaining, bool finalStretch) {
    if (!finalStretch) return p * w;
    // k runs from 0 at four seconds before the end to 1 at the end, and pushes the cube up to 0.38
    // of the width beyond its place. For a bar of 300 px it ends at 300 + 114 = 414, past the bar;
    // a negative remaining time stays at k = 1.
    const double k = 1 - clampD(double(remaining) / double(kFinalStretchMs), 0, 1);
    return p * w + 0.38 * w * bezier(0.55, 0.055, 0.675, 0.19, k);
}

GeometryDashSkin::FlyPose GeometryDashSkin::flyPose(double u, double W, double H) {
    // The flight starts 20 px outside the right edge, 110 px above the bottom, and ends in the
    // centre. The path is eased, while scale (1 to 3.2) and rotation (2.25 turns) grow evenly with
    // u.
    const QPointF S(W + 20, H - 110), M(W / 2, H / 2);
    const double e = bezier(0.42, 0, 0.58, 1, u);
    FlyPose pose;
    pose.point = S + (M - S) * e;
    pose.scale = 1 + 2.2 * u;
    pose.rotation = 4.5 * kPi * u;
    return pose;
}

namespace {
// The state shared by particles and rays: `a` is the age from 0 to 1 after a short delay, `f` the
// strength left.
struct Blast {
    double a = 0, f = 0;
    bool shown = false;
};
Blast blast(double t) {
    Blast b;
    if (t < 0.12) return b;
    b.shown = true;
    b.a = clampD((t - 0.12) / 0.88, 0, 1);
    // Full strength up to an age of 0.42, then a straight fade: t = 0.56 gives a = 0.5 and f of
    // about 0.86.
    b.f = b.a < 0.42 ? 1 : clampD(1 - (b.a - 0.42) / 0.58, 0, 1);
    return b;
}
}  // namespace

QList<GeometryDashSkin::Particle> GeometryDashSkin::explosionParticles(double t, QPointF c, double m) {
    QList<Particle> out;
    const Blast b = blast(t);
    if (!b.shown) return out;
    // The fixed seed gives every call the same numbers, so a particle keeps its direction and
    // speed from frame to frame, and blastBounds() finds the same boxes that paintEvent() draws.
    QRandomGenerator rng(7);
    const QColor colors[6] = {kGold, AppColors::primary, kRed, QColor(Qt::white), QColor::fromRgba(0xFFFFAB40),
                              QColor::fromRgba(0xFF18FFFF)};
    for (int i = 0; i < 30; ++i) {
        // Three numbers are drawn per particle in a fixed order; one more or one fewer would shift
        // the values of every later particle.
        const double j = rng.generateDouble(), s = rng.generateDouble(), z = rng.generateDouble();
        // The particles sit 12° apart, each moved on by up to 16°, so the burst looks irregular
        // but has no large gaps.
        const double theta = 2 * kPi * i / 30 + 0.28 * j;
        // At full age a particle lies between 0.24 and 0.74 of the shorter side from the centre:
        // 96 to 296 px for a side of 400.
        const double dist = m * b.a * (0.24 + 0.5 * s);
        Particle part;
        part.size = (3 + 7 * z) * (1 - 0.42 * b.a);
        part.centre = c + dist * QPointF(std::cos(theta), std::sin(theta));
        part.color = withAlpha(colors[i % 6], clampD(0.9 * b.f, 0, 1));
        part.square = i % 3 == 0;
        out << part;
    }
    return out;
}

QList<QLineF> GeometryDashSkin::explosionRays(double t, QPointF c, double m, int* alpha) {
    QList<QLineF> out;
    const Blast b = blast(t);
    if (!b.shown || b.a >= 0.52) return out;
    // The rays fade by the common strength and by their own age, from an alpha of 166 at the start
    // to 0 at age 0.52, the point where the test above ends them.
    const double o = clampD(0.65 * b.f * (1 - b.a / 0.52), 0, 1);
    if (alpha) *alpha = int(std::lround(255 * o));
    for (int k = 0; k < 12; ++k) {
        const double phi = 2 * kPi * k / 12;
        out << QLineF(c, c + 0.44 * m * b.a * QPointF(std::cos(phi), std::sin(phi)));
    }
    return out;
}

double GeometryDashSkin::ringScale(double t) {
    // The ring grows from t = 0.1 to 0.72 and then keeps its size while ringOpacity() goes on
    // fading it.
    const double part = clampD((t - 0.1) / (0.72 - 0.1), 0, 1);
    return 8 * bezier(0, 0, 0.58, 1, part);
}
double GeometryDashSkin::ringOpacity(double t) {
    // Fully opaque until t = 0.38, then eased out to 0 at the end.
    const double part = clampD((t - 0.38) / (1.0 - 0.38), 0, 1);
    return clampD(1 - bezier(0.42, 0, 1, 1, part), 0, 1);
}
double GeometryDashSkin::flashOpacity(double t) {
    if (t <= 0) return 0;
    // Rises to full white at 0.18 and is gone at 0.46; t = 0.32 gives 0.5. Returning 0 at t = 0
    // keeps an idle explosion from counting as a flash.
    return t < 0.18 ? clampD(t / 0.18, 0, 1) : clampD(1 - (t - 0.18) / 0.28, 0, 1);
}

// ---------------------------------------------------------------------------

GeometryDashSkin::GeometryDashSkin(const PlayerSkinData& data, SkinFlags flags, QWidget* parent)
    : SkinView(PlayerSkin::gd, data, flags, parent) {
    setObjectName(QStringLiteral("gdSkin"));
    m_background = new GdBackground(this);
    m_mainPanel = new GdPanel(false, false, this);
    m_infoPanel = new GdPanel(true, false, this);
    m_controlPanel = new GdPanel(true, false, this);
    m_tabPanel = new GdPanel(false, true, this);

    m_coverFrame = new GdCoverFrame(this);
    m_coverBox = new QWidget(this);
    m_coverBox->setObjectName(QStringLiteral("gdCover"));
    // A child of the cover's box, unlike the frame, so the glow lies over the picture while the
    // frame stays behind it.
    m_coverGlow = new GdCoverGlow(m_coverBox);
    m_gif = new GdMiniButton(QStringLiteral("GIF aleatorio"), QStringLiteral("file-gif-box"), loadGifAction(), this);
    m_picture = new GdMiniButton(QStringLiteral("Quitar el GIF"), QStringLiteral("image"), recordAction(&PlayerSkinData::onClearGif), this);
    m_picture->setCrossed(true);
    m_heart = new GdMiniButton(QStringLiteral("Me gusta"), QStringLiteral("heart-outline"), recordAction(&PlayerSkinData::onToggleFavorite), this);

    m_title = new SkinText({}, this);
    m_title->setObjectName(QStringLiteral("gdTitle"));
    m_progress = new GdProgress(this);
    m_progress->setObjectName(QStringLiteral("gdProgress"));
    m_progress->setAccessibleName(QStringLiteral("Progreso del nivel"));

    m_shuffle = new GdControlButton(QStringLiteral("Aleatorio"), recordAction(&PlayerSkinData::onShuffle), false, this);
    m_previous = new GdControlButton(QStringLiteral("Anterior"), recordAction(&PlayerSkinData::onPrevious), false, this);
    m_play = new GdControlButton(QStringLiteral("Reproducir o pausar"), recordAction(&PlayerSkinData::onPlayPause), true, this);
    m_next = new GdControlButton(QStringLiteral("Siguiente canción"), recordAction(&PlayerSkinData::onNext), false, this);
    m_repeat = new GdControlButton(QStringLiteral("Repetir"), recordAction(&PlayerSkinData::onRepeat), false, this);
    m_volume = new GdControlButton(QStringLiteral("Volumen"), recordAction(&PlayerSkinData::onToggleVolumeSlider), false, this);
    m_slider = makeVolumeSlider({.filled = kGold, .trackHeight = 3, .thumbRadius = 7}, this);

    const QStringList labels{QStringLiteral("COLA"), QStringLiteral("HISTORIAL"), QStringLiteral("LETRA")};
    const QStringList names{QStringLiteral("Cola"), QStringLiteral("Historial"), QStringLiteral("Letra")};
    for (int i = 0; i < 3; ++i) {
        auto* t = new GdTab(labels[i], names[i], this);
        t->setObjectName(QStringLiteral("gdTab") + QString::number(i));
        m_tabs << t;
    }
    m_panelArea = new QWidget(this);
    m_panelArea->setObjectName(QStringLiteral("gdPanels"));

    m_effects = new GdEffects(this);
    m_effects->setObjectName(QStringLiteral("gdEffects"));

    _syncPlayingAnimations();
    songTexts();
    values();
    relayout();
    // All three panels live once built; only the chosen one shows.
    useTabStrip(m_panelArea, {m_tabs.begin(), m_tabs.end()});
    followProgress();
}

QWidget* GeometryDashSkin::progressBlock() const { return m_progress; }
QWidget* GeometryDashSkin::effectsLayer() const { return m_effects; }

QAbstractButton* GeometryDashSkin::control(const QString& name) const {
    return skinControlNamed(name, {m_gif, m_picture, m_heart, m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume});
}

QString GeometryDashSkin::controlGlyph(const QString& name) const {
    // For an unknown name the lookup is null and both casts stay null, so the result is an empty
    // text.
    QAbstractButton* b = control(name);
    if (auto* c = dynamic_cast<GdControlButton*>(b)) return c->look().glyph;
    if (auto* m = dynamic_cast<GdMiniButton*>(b)) return m->glyph();
    return {};
}
QColor GeometryDashSkin::controlColor(const QString& name) const {
    QAbstractButton* b = control(name);
    if (auto* c = dynamic_cast<GdControlButton*>(b)) return c->iconColor();
    if (auto* m = dynamic_cast<GdMiniButton*>(b)) return m->color();
    return {};
}
bool GeometryDashSkin::controlActive(const QString& name) const {
    auto* c = dynamic_cast<GdControlButton*>(control(name));
    return c && c->look().active;
}

QString GeometryDashSkin::percentText() const { return m_progress->state().percent; }
QString GeometryDashSkin::positionText() const { return m_progress->state().left; }
QString GeometryDashSkin::durationText() const { return m_progress->state().right; }

int GeometryDashSkin::animatedPaints() const {
    return m_coverFrame->paints + m_coverGlow->paints + m_progress->paints + m_effects->paints;
}

int GeometryDashSkin::layerRenders() { return g_layerRenders; }

QRect GeometryDashSkin::coverFrameBox() const { return m_coverFrame->frame(); }
QRect GeometryDashSkin::tabPanelBox() const { return m_tabPanel->box(); }

QList<QRect> GeometryDashSkin::chipKeepsOff() const { return {coverFrameBox(), tabPanelBox()}; }

// The chip keeps off the cover's frame and its buttons (beside the frame
// when there is room) and, in landscape, off the tab strip (left of it).
QRect GeometryDashSkin::preferredChipBox(const QRect& standard) const {
    QRect box = standard;
    const QRect tabs = m_tabPanel->box();
    // The tab strip is dealt with first, because the shift to the left can bring the box onto the
    // cover's frame, which is tested with the moved box.
    if (m_landscape && box.intersects(tabs)) box.moveRight(tabs.left() - 8);
    const QRect frame = m_coverFrame->frame();
    if (box.intersects(frame)) {
        // The right side is tried first: with the frame ending at 250, a box of 100 and a view of
        // 400, the box ends at 354 and fits, so it starts at 254.
        if (frame.right() + 4 + box.width() <= width() - 2) box.moveLeft(frame.right() + 4);
        else if (frame.left() - 4 - box.width() >= 2) box.moveRight(frame.left() - 4);
        else box.moveTop(frame.bottom() + 2);  // a narrow window: under the frame's corner
    }
    return box;
}

bool GeometryDashSkin::wantsClock() const {
    // A flight or explosion that has begun keeps the clock awake after playing stops, so the
    // ending can run out.
    return data().isPlaying || _flyController.running || _explosionController.running;
}

void GeometryDashSkin::clockWants() {
    if (m_clock) m_clock->setWanted(wantsClock());
}


void GeometryDashSkin::_syncPlayingAnimations() {
    if (data().isPlaying) {
        // Setting the flag leaves the value alone, so the cube and the breath go on from the value
        // they hold.
        if (!_rotateController.running) _rotateController.running = true;
        if (!_pulseController.running) _pulseController.running = true;
    } else {
        _rotateController.stop();
        _pulseController.stop();
    }
    clockWants();
}

// Puts the ending back to its start so that it can run again: without clearing _endTriggered there
// would be no second ending and no cube on the bar.
void GeometryDashSkin::_resetAll() {
    if (!isVisible()) return;
    _finalStretch = false;
    _cubeFlying = false;
    _endTriggered = false;
    _flyController.value = 0;
    _flyController.stop();
    _explosionController.value = 0;
    _explosionController.stop();
    m_effects->setState(false, 0, 0);
    clockWants();
}

void GeometryDashSkin::_triggerEndSequence() {
    if (_endTriggered || !isVisible()) return;
    // Without a running clock nothing would move: the ending is skipped and
    // the cube stays on the bar.
    if (!m_clock || !m_clock->isEnabled()) return;
    // From here the flag blocks a second ending until _resetAll() clears it.
    _endTriggered = true;
    _finalStretch = false;
    _cubeFlying = true;
    _flyController.runFrom(0);
    clockWants();
    // Pushes the new state at once, so the cube leaves the bar in the same step in which the
    // flying one appears.
    followProgress();
}

// The bar's rules on every record: the final stretch, the ending, and the
// restart after a replay from the start.
void GeometryDashSkin::followProgress() {
    const PlayerSkinData& d = data();
    const double p = progressOf(d.position, d.duration);
    const qint64 r = d.duration - d.position;
    // Both conditions have to hold. In a song of 200 s the last four seconds begin at 0.98; in one
    // of 10 s they would begin at 0.6, and the stretch waits for 0.9. Once set, the flag stays
    // until the ending or a reset.
    if (r <= kFinalStretchMs && !_finalStretch && !_endTriggered && p > 0.9) _finalStretch = true;
    const bool ending = m_clock && m_clock->isEnabled();
    // The queued flag keeps the records that arrive before the timer fires from starting the
    // ending several times.
    if (r <= kEndMs && !_endTriggered && d.duration > 0 && p > 0.92 && ending && !m_endQueued) {
        m_endQueued = true;
        // Deferred to the event loop, because this runs inside apply() and clockTicked() and the
        // ending calls followProgress() again. With `this` as context the call is dropped if the
        // skin is gone by then.
        QTimer::singleShot(0, this, [this] {
            m_endQueued = false;
            _triggerEndSequence();
        });
    }
    // Being near the start again with ending flags still set means the song was replayed or sought
    // back.
    if (p < 0.05 && (_finalStretch || _endTriggered) && !m_resetQueued) {
        m_resetQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_resetQueued = false;
            _resetAll();
            followProgress();
        });
    }
    GdProgress::State s;
    s.progress = p;
    s.remaining = r;
    s.finalStretch = _finalStretch;
    // The bar's cube stays away during the flight and after the explosion, until a reset.
    s.cubeShown = !_cubeFlying && !_endTriggered;
    s.turn = _rotateController.value;
    s.left = formatPlaybackDurationMs(d.position);
    s.right = formatPlaybackDurationMs(d.duration);
    s.percent = QString::number(percentOf(p)) + QLatin1Char('%');
    m_progress->setState(s);
    m_effects->setState(_cubeFlying, _flyController.value, _explosionController.value);
}

void GeometryDashSkin::clockTicked() {
    const qint64 now = m_clock ? m_clock->elapsedMs() : 0;
    // The first tick has no earlier time to compare with and counts as 0 ms, so the animations do
    // not jump.
    const qint64 dt = m_lastElapsed < 0 ? 0 : now - m_lastElapsed;
    m_lastElapsed = now;
    _rotateController.advance(dt);
    _pulseController.advance(dt);
    if (_flyController.advance(dt) && isVisible()) {
        _cubeFlying = false;
        // Started here, the explosion is also advanced by this tick's time just below, so no frame
        // is left without flight or explosion.
        _explosionController.runFrom(0);
    }
    if (_explosionController.advance(dt) && isVisible()) {
        // Back to 0 so that GdEffects sees no explosion and hides; the clock may then rest if
        // nothing is playing.
        _explosionController.value = 0;
        clockWants();
    }
    // The breath steps in tenths: the ring and rim light follow it without
    // repainting the picture on every frame.
    const double v = data().isPlaying ? std::round(_pulseController.value * 10) / 10 : 0;
    m_coverFrame->setBreath(v);
    m_coverGlow->setBreath(v);
    followProgress();
}

void GeometryDashSkin::songTexts() {
    const SongPtr& song = data().song;
    m_title->setText(song ? song->title : QString());
    m_cover = 0;  // the artists' size follows the cover edge: laid out again
}

void GeometryDashSkin::values() {
    const PlayerSkinData& d = data();
    m_heart->setGlyph(skin_glyphs::heart(d.isFavorite), d.isFavorite ? kRed : kIdle);
    m_heart->setAccessibleName(skin_glyphs::heartName(d.isFavorite));
    // The small sizes belong to portrait; a short landscape view keeps the large ones.
    const bool shortPortrait = flags().isShortScreen && !flags().isLandscape;
    const int i = shortPortrait ? 18 : 24;
    GdControlButton::Look l;
    l.iconSize = i;
    l.diameter = i + 18;
    l.glyph = QStringLiteral("shuffle");
    l.active = d.isShuffle;
    l.activeColor = AppColors::primary;
    m_shuffle->setLook(l);
    // The look is reused from button to button, so the active state of the one before has to be
    // cleared or it would carry over.
    l.active = false;
    l.activeColor = Qt::white;
    l.glyph = QStringLiteral("skip-previous");
    m_previous->setLook(l);
    l.glyph = QStringLiteral("skip-next");
    m_next->setLook(l);
    l.glyph = skin_glyphs::repeat(d.repeatMode);
    l.active = d.repeatMode != RepeatMode::none;
    l.activeColor = skin_glyphs::repeatColor(d.repeatMode);
    m_repeat->setLook(l);
    l.glyph = skin_glyphs::volume(d.volume);
    l.active = false;
    l.activeColor = Qt::white;
    l.iconSize = i - 3;
    // These diameters must agree with the widths in _buildGdControls(), since a button scales its
    // drawing by the ratio of the two: 24 + 18 = 42 for most, 39 for the volume and 54 for play.
    l.diameter = i - 3 + 18;
    m_volume->setLook(l);
    GdControlButton::Look play;
    play.glyph = skin_glyphs::play(d.isPlaying);
    play.iconSize = i + 8;
    play.diameter = shortPortrait ? 39 : 54;
    m_play->setLook(play);
    m_play->setAccessibleName(skin_glyphs::playName(d.isPlaying));
    m_slider->setVisible(d.showVolumeSlider);
    m_slider->showValue(std::clamp(d.volume, 0.0, 1.0));
}

void GeometryDashSkin::apply(const Changes& c) {
    if (c.playing) _syncPlayingAnimations();
    if (c.song) {
        // The reset comes first, so a new song does not inherit the final stretch or a running
        // explosion of the last one.
        _resetAll();
        songTexts();
        if (m_menu) {
            // The menu follows the current song.
            m_menu->hide();
            m_menu->setParent(nullptr);
            // Removed from the view at once but destroyed later by the event loop, so code of the
            // menu that is still running can finish. The null pointer makes _buildGdCover() create
            // a new one in the relayout below.
            m_menu->deleteLater();
            m_menu = nullptr;
        }
    }
    values();
    // The slider counts because it changes the width of the control row, and the GIF because it
    // changes what the cover shows.
    if (c.song || c.flags || c.gif || c.slider) relayout();
    followProgress();
}

void GeometryDashSkin::resizeEvent(QResizeEvent*) { relayout(); }

void GeometryDashSkin::relayout() {
    m_background->setGeometry(rect());
    m_background->lower();
    m_effects->setGeometry(rect());
    m_landscape = flags().isLandscape;
    if (m_landscape) _buildLandscape();
    else _buildPortrait();
    // The constructor lays out before useTabStrip() has been called, hence the check.
    if (panels()) panels()->fit();
    // The builders raise buttons, tabs and panels, so the effects have to be put on top again
    // after them.
    m_effects->raise();
}

int GeometryDashSkin::_buildGdCover(int left, int top, int width) {
    const PlayerSkinData& d = data();
    const int c = m_cover;
    // The frame leaves 11 px on each side of the picture; its edge length is also the height
    // returned.
    const int frame = c + 22;
    const QRect frameBox(left + (width - frame) / 2, top, frame, frame);
    const QRect pic(frameBox.left() + 11, frameBox.top() + 11, c, c);
    m_coverFrame->place(frameBox, pic);
    m_coverBox->setGeometry(pic);
    // A newly made cover widget would lie above the glow in the same box, so it goes to the
    // bottom.
    if (m_coverSlot.update(d, c, m_coverBox, true) && m_coverSlot.widget()) m_coverSlot.widget()->lower();
    // Inset by 3 px, the width of the border that GdCoverGlow draws around it.
    if (QWidget* w = m_coverSlot.widget()) w->setGeometry(3, 3, std::max(0, c - 6), std::max(0, c - 6));
    m_coverGlow->setGeometry(0, 0, c, c);
    m_coverGlow->raise();
    const int b = 35;
    m_gif->setGeometry(frameBox.left() + 8 - 2, frameBox.top() + 8 - 2, b, b);
    m_picture->setGeometry(frameBox.left() + 8 - 2 + b, frameBox.top() + 8 - 2, b, b);
    m_heart->setGeometry(frameBox.right() - 8 + 3 - b, frameBox.top() + 8 - 2, b, b);
    // Kept over later layouts and just moved; apply() drops it when the song changes.
    if (!m_menu) {
        // The three dots have no action: the menu around them takes the taps.
        auto* glyph = new GdMiniButton(QStringLiteral("Menú de la canción"), QStringLiteral("dots-horizontal"), {}, nullptr);
        glyph->setFixedSize(b, b);
        m_menu = skinSongMenu(glyph, d, this);
        m_menu->setObjectName(QStringLiteral("gdSongMenu"));
        m_menu->show();
    }
    m_menu->setGeometry(frameBox.right() - 8 + 3 - b, frameBox.bottom() - 8 + 3 - b, b, b);
    // The buttons overlap the frame and the cover's box, so they are brought to the front after
    // these are placed.
    for (QWidget* w : {static_cast<QWidget*>(m_gif), static_cast<QWidget*>(m_picture), static_cast<QWidget*>(m_heart),
                       static_cast<QWidget*>(m_menu)})
        w->raise();
    return frame;
}

int GeometryDashSkin::_buildSongInfo(int left, int top, int width, int titleLines) {
    const double c = m_cover;
    SkinTextLook tl;
    // The title's size follows the cover within limits: a cover of 204 gives about 23, one of 138
    // would give 15.7 and is held at 17.
    tl.style = gdStyle(clampD(c / 8.8, 17, 25), 700, Qt::white);
    tl.style.lineHeight = 1.05;
    tl.style.shadows = {TextShadow{QColor(0, 0, 0, 200), QPointF(0, 1), 4}};
    tl.glow = accent(0.7);
    tl.glowBlur = 6;
    tl.maxLines = titleLines;
    tl.align = Qt::AlignHCenter | Qt::AlignTop;
    // Has to come before heightForWidth(), whose result depends on font, line height and line
    // limit.
    m_title->setLook(tl);
    const int innerW = std::max(0, width - 20);
    const int th = m_title->heightForWidth(innerW);
    int h = 10 + th;
    const SongPtr& song = data().song;
    const bool wantArtists = song && song->artist_es;
    const double artistSize = clampD(c / 15.5, 12, 17);
    if (wantArtists) {
        TextStyle as = gdStyle(artistSize, 400, kIdle);
        as.shadows = {TextShadow{accent(0.45), QPointF(0, 0), 3}};
        followArtists(m_artists, as, QStringLiteral("gdArtists"));
    } else if (m_artists) {
        rebuildArtists(m_artists, {}, QStringLiteral("gdArtists"));
    }
    // One line of text and 4 px of room: at size 17 that is 26 px. Without an artist row neither
    // this nor the gap of 5 is counted.
    const int ah = m_artists ? px(artistSize * 1.3 + 4) : 0;
    if (m_artists) h += 5 + ah;
    h += 10;
    // The panel is placed once the height is known: margins of 10, the title and the artist row.
    m_infoPanel->place(QRect(left, top, width, h));
    m_title->setGeometry(left + 10, top + 10, innerW, th);
    if (m_artists) {
        m_artists->setGeometry(left + 10, top + 10 + th + 5, innerW, ah);
        m_artists->raise();
    }
    return h;
}

int GeometryDashSkin::_buildGdProgress(int left, int top, int width) {
    // The widget spans the whole view and the bar's place is passed separately, so the cube can
    // leave the bar without being cut off.
    m_progress->setGeometry(0, top, this->width(), GdProgress::kHeight);
    m_progress->place(left, std::max(0, width));
    return GdProgress::kHeight;
}

int GeometryDashSkin::_buildGdControls(int left, int top, int width, bool shortPortrait) {
    const int i = shortPortrait ? 18 : 24;
    // Normal sizes are 42, 39 for the volume and 54 + 16 = 70 for play, whose extra is the glow's
    // room.
    const int small = i + 18, vol = i - 3 + 18, play = (shortPortrait ? 39 : 54) + 16;
    const int gap = shortPortrait ? 5 : 6;
    const int slider = data().showVolumeSlider ? (shortPortrait ? 72 : 92) : 0;
    QList<QPair<QWidget*, int>> row{{m_shuffle, small}, {m_previous, small}, {m_play, play},
                                    {m_next, small},    {m_repeat, small},   {m_volume, vol}};
    if (slider) row << QPair<QWidget*, int>{m_slider, slider};
    int rowW = 0;
    for (const auto& e : row) rowW += e.second;
    rowW += gap * int(row.size() - 1);
    const int innerW = std::max(0, width - 20);
    // Scaled down to fit, never up.
    const double scale = rowW > innerW && rowW > 0 ? double(innerW) / rowW : 1.0;
    const int rowH = std::max(1, int(play * scale));
    const int h = 20 + rowH;
    m_controlPanel->place(QRect(left, top, width, h));
    double x = left + 10 + (innerW - rowW * scale) / 2;
    const int cy = top + 10 + rowH / 2;
    for (const auto& e : row) {
        const int w = std::max(1, int(e.second * scale));
        const int hh = e.first == m_slider ? 20 : w;
        e.first->setGeometry(int(x), cy - hh / 2, w, hh);
        e.first->raise();
        // The position runs on in fractions and is cut to whole pixels for each widget alone, so
        // rounding errors do not add up along the row.
        x += e.second * scale + gap * scale;
    }
    return h;
}

void GeometryDashSkin::_buildTabPanel(const QRect& box) {
    m_tabPanel->place(box);
    const int tw = box.width() / 3;
    for (int i = 0; i < m_tabs.size(); ++i) {
        // The last tab takes the division's remainder: 388 px become 129, 129 and 130. The height
        // of 32 matches the strip GdPanel draws.
        m_tabs[i]->setGeometry(box.left() + i * tw, box.top(), i == 2 ? box.width() - 2 * tw : tw, 32);
        m_tabs[i]->raise();
    }
    // Leaves 1 px at the sides and 4 px at the bottom, so the contents do not cover the panel's
    // border.
    m_panelArea->setGeometry(box.left() + 1, box.top() + 32, std::max(0, box.width() - 2), std::max(0, box.height() - 32 - 4));
    m_panelArea->raise();
}

void GeometryDashSkin::_buildPortrait() {
    const int W = width(), H = height();
    const bool s = flags().isShortScreen;
    const PortraitMetrics m = portraitMetrics(H, s);
    m_mainPanel->hide();
    // Set before the builders below, which take the frame, the title and the artist size from it.
    m_cover = px(m.cover);
    int y = m.gap;
    // Each block starts where the one before ended: at 800 px height the frame is 204 + 22 = 226
    // high, so the song's panel starts at 8 + 226 + 8 = 242.
    y += _buildGdCover(0, y, W) + m.gap;
    y += _buildSongInfo(16, y, std::max(0, W - 32), m.titleLines) + m.gap;
    y += _buildGdProgress(m.sideMargin, y, std::max(0, W - 2 * m.sideMargin)) + m.gap;
    y += _buildGdControls(6, y, std::max(0, W - 12), s) + m.gap;
    // The tabs get what is left, and nothing rather than a negative height in a very low window.
    _buildTabPanel(QRect(6, y, std::max(0, W - 12), std::max(0, H - y - m.gap)));
}

void GeometryDashSkin::_buildLandscape() {
    const int W = width(), H = height();
    const LandscapeMetrics m = landscapeMetrics(W, H);
    const int T = px(m.tabWidth);
    // The 30 px are three margins of 10: left, between the panels and right. A view of 1000 with
    // tabs of 380 leaves 590.
    const int panelW = std::max(0, W - T - 30);
    const QRect main(10, 10, panelW, std::max(0, H - 20));
    m_mainPanel->show();
    m_mainPanel->place(main);
    const int innerW = std::max(0, panelW - 20), innerH = std::max(0, main.height() - 20);
    // The column's fixed parts: the title block, the bar and the controls.
    const int rest = 10 + 2 * 28 + 15 + 10 + GdProgress::kHeight + 10 + 20 + 70 + 3 * 8;
    // In low or narrow windows the cover gives way first, down to a small
    // picture that still carries its buttons.
    m_cover = px(skinClamp(m.cover, 140, std::max(80.0, std::min<double>({340.0, innerW - 22.0, innerH - 22.0 - rest}))));
    // Measure the column once, then place it centred.
    const int frame = m_cover + 22;
    int y = 0;
    const int colLeft = main.left() + 10;
    // A measuring pass: the builders place their widgets far above the view, and their returned
    // heights are what counts. The widths must equal those of the second pass, or wrapped titles
    // would give other heights.
    y += _buildGdCover(colLeft, -10000, innerW) + 8;
    y += _buildSongInfo(colLeft, -10000, innerW, 2) + 8;
    y += GdProgress::kHeight + 8;
    y += _buildGdControls(colLeft, -10000, innerW, false);
    // A column taller than the panel starts at the top margin instead of moving up out of view.
    int top = main.top() + 10 + std::max(0, (innerH - y) / 2);
    (void)frame;
    top += _buildGdCover(colLeft, top, innerW) + 8;
    top += _buildSongInfo(colLeft, top, innerW, 2) + 8;
    // Runs from the panel's left edge to the right edge of the whole view, so the cube can ride
    // out past the bar; the bar itself keeps 22 px from the panel's edges.
    m_progress->setGeometry(main.left(), top, std::max(0, W - main.left()), GdProgress::kHeight);
    m_progress->place(22, std::max(0, panelW - 44));
    top += GdProgress::kHeight + 8;
    _buildGdControls(colLeft, top, innerW, false);
    _buildTabPanel(QRect(W - 10 - T, 10, T, std::max(0, H - 20)));
}
