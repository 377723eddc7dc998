#pragma once
#include "interfaces/skin_kit.h"
#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <functional>
#include <tuple>

class QPainter;

// Glows, blurred stars and soft shadows are drawn once into a sprite and
// blitted afterwards: a tick of the animation clock changes at most the
// opacity or which (quantised) sprite is used, never re-blurs.
namespace skin_sprites {
// A Gaussian-like blur of `source` (three box passes of matching variance).
QImage blurred(const QImage& source, double sigma);
// The padding a blur of `sigma` needs around a shape so nothing is cut.
int pad(double sigma);
// The sprite for `key`: a canvas of `size` logical pixels grown by
// pad(sigma) on every side, painted by `draw` with its origin at the shape's
// top-left corner, then blurred by `sigma`. Made on first use only.
QPixmap sprite(const QString& key, QSizeF size, double sigma, qreal dpr, const std::function<void(QPainter&)>& draw);
// Draws the sprite so that the shape's box lands on `box`.
void drawSprite(QPainter& p, const QRectF& box, double sigma, const QPixmap& sprite);
// A soft glow or shadow of a rounded box (grown by `spread`, blurred by
// `blur`, moved by `offset`) from a cached sprite.
void roundGlow(QPainter& p, const QRectF& box, double radius, const QColor& color, double blur, double spread,
               QPointF offset = {});
// A value in 0..1 rounded to one of `steps` levels (so an animated glow
// uses a handful of sprites).
double quantise(double v, int steps = 16);
// How many sprites were made (cache misses), for tests.
int made();
// The bytes of the sprites kept, for tests.
qint64 keptBytes();
// While one lives, `sprite` still answers from the sprites kept but keeps
// none it makes: for a picture drawn once from sprites and kept itself (a
// glow's level), whose sprites would only take memory after.
class UnkeptSprites {
public:
    UnkeptSprites();
    ~UnkeptSprites();
    UnkeptSprites(const UnkeptSprites&) = delete;
    UnkeptSprites& operator=(const UnkeptSprites&) = delete;
};
// The fraction of a repeating ramp (0 → 1 every `periodMs`) and of a
// back-and-forth run (0 → 1 → 0, `periodMs` each way) at `elapsedMs`.
double ramp(qint64 elapsedMs, qint64 periodMs);
double pingPong(qint64 elapsedMs, qint64 periodMs);
}  // namespace skin_sprites

// A button whose whole look is painted by the skin (`painter`), with a
// tinted glyph centred (and optionally shifted) on it. One click calls the
// action once. Holds the glyph pixmap until the glyph, colour or size
// changes.
class SkinPaintedButton : public SkinKey {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const QRectF& box, const SkinPaintedButton* self)>;
    SkinPaintedButton(const QString& accessibleName, std::function<void()> action, QWidget* parent = nullptr);
    void setPainter(Painter painter) {
        m_painter = std::move(painter);
        m_looks.clear();
        update();
    }
    void setGlyph(const QString& glyph, const QColor& color, int size, QPointF offset = {});
    QString glyph() const { return m_glyph; }
    QColor glyphColor() const { return m_color; }
    int glyphSize() const { return m_size; }
    // A value the painter reads (an animation phase); repaints on change.
    void setPhase(double phase);
    double phase() const { return m_phase; }
    void setActive(bool active);
    bool active() const { return m_active; }
    // The glyph's shadow (blurred, black at `alpha`), 0: none.
    void setGlyphShadow(int alpha, double blur);
    // A change of glyph or active flag fades from the old look to the new
    // over `ms` on the skin's clock (0, the default: at once).
    void setLookFadeMs(int ms) { m_fadeMs = ms; }
    bool isFading() const { return !m_from.isNull(); }
    int paints() const { return m_paints; }
    // The look is drawn once per state (size, glyph, flag, phase, press,
    // text, properties) and copied after: a key over an animated backdrop
    // repaints on every step the backdrop moves under it. Only for a
    // painter that reads nothing but the button.
    void setCachesLook(bool caches);
    // How often the look was drawn (for tests).
    int lookDraws() const { return m_lookDraws; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    void paintLook(QPainter& p);
    QPixmap lookPixmap();
    const QPixmap& cachedLook();
    void forgetLooks() { m_looks.clear(); }
    bool m_cachesLook = false;
    // Cached looks by state (active, phase, press) for the current size,
    // glyph and properties; a handful at most (the quantised phases).
    QHash<QString, QPixmap> m_looks;
    int m_lookDraws = 0;
    // Keeps the look shown now, to fade from, when a fade may run.
    void beginFade();
    int m_fadeMs = 0;
    QPixmap m_from;
    Painter m_painter;
    QString m_glyph;
    QColor m_color;
    int m_size = 0;
    QPointF m_offset;
    QPixmap m_pixmap, m_shadow;
    int m_shadowAlpha = 0;
    double m_shadowBlur = 0;
    double m_phase = 0;
    bool m_active = false;
    int m_paints = 0;
};

// Every painted key below `root` (built so far) draws its look once per
// state and copies it after (`setCachesLook`): for a skin whose backdrop
// moves under them while paused. A `SkinText` always keeps its drawn lines.
void skinCacheLooks(QWidget* root);

// The three-dot glyph a skin puts inside its song-menu button: a passive
// square of `side` with a framed rounded box inset by 2 and the glyph
// centred; clicks go through to the menu.
class SkinMenuGlyph : public QWidget {
public:
    struct Look {
        QColor glyph;
        QColor frame;
        QColor fill;
        double radius = 4;
    };
    SkinMenuGlyph(int side, const Look& look);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Look m_look;
    QPixmap m_glyph;
};

// Lays `items` in centred rows inside [left, left + width) from `top`,
// starting a new line when the next item would not fit; rows lie `lineGap`
// apart. Answers the height used (0 for no items).
// With `place` off nothing moves: the height a layout would take.
int skinWrapRow(const QList<QWidget*>& items, int left, int width, int top, int gap, int lineGap, bool place = true);

class SkinView;
// The six transport keys of a skin that paints its own keys, in the shared
// order with their accessible names, each calling its record action:
// `keyLook` paints five of them, `playLook` the play key.
struct SkinTransportKeys {
    SkinPaintedButton *shuffle, *previous, *play, *next, *repeat, *volume;
    static SkinTransportKeys build(const SkinView* view, QWidget* parent, const SkinPaintedButton::Painter& keyLook,
                                   const SkinPaintedButton::Painter& playLook);
    // For std::tie into a skin's own members, in the order above.
    auto tied() const { return std::tuple(shuffle, previous, play, next, repeat, volume); }
};

// The painted tab of `panel` on a skin's strip: named and labelled as the
// panels are (`skin_tabs::names`), object name `objectPrefix` and the
// index, its glyph (when given) in the "glyphName" property for the
// skin's painter; a click shows the panel.
SkinPaintedButton* skinPaintedTab(SkinView* view, int panel, QWidget* strip, const QString& objectPrefix,
                                  const QString& glyph = {});
