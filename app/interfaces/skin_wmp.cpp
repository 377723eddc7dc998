/*
 * Draws and lays out a music player view: a title bar, a cover in a glowing frame, texts, an LED
 * meter, a seek bar, keys and a tabbed panel. Changes enter through apply(), which refreshes the
 * texts and values and, when sizes may differ, calls relayout(); that picks the portrait or
 * landscape builder, and both share the smaller _build helpers. Those helpers read m_compact, so a
 * builder sets it before calling them. While a song plays, tick() hands the clock's phase to the
 * meter and the play key, the two widgets that repaint continuously. For that reason they, like
 * the background and the cover frame, keep their costly drawing in pixmaps and mostly copy it.
 */
#include "interfaces/skin_wmp.h"
#include "interfaces/skin_paint.h"
#include "interfaces/skin_sprites.h"
#include "theme/app_icons.h"
#include "widgets/now_playing_controls.h"
#include "widgets/progress_bar.h"
#include "widgets/song_context_menu.h"

#include <QConicalGradient>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace {
// The colours are written as 0xAARRGGBB and go through fromRgba, which keeps the alpha byte. These
// shared ones are all opaque; the tints further down use the same form, where 0x66111D35 has an
// alpha of 0x66, or 102 of 255.
const QColor kBase = QColor::fromRgba(0xFF070711);
const QColor kEdge = QColor::fromRgba(0xFF37517A);
const QColor kRed = QColor::fromRgba(0xFFE94560);
const QColor kBlue = QColor::fromRgba(0xFF4DA6FF);
const QColor kGreen = QColor::fromRgba(0xFF00FF88);
const QColor kAmber = QColor::fromRgba(0xFFFFB000);
const QColor kTitle = QColor::fromRgba(0xFFEAF5FF);
const QColor kSoft = QColor::fromRgba(0xFFD1E8FF);
const QColor kIdle = QColor::fromRgba(0xFF8EA7C5);

// The upper bound wins when the bounds cross: clampD(5, 10, 8) gives 8, as min() is applied last.
double clampD(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }
using skin_units::px;

// Titles and times use this font. Whoever measures a text must pass the same size and spacing as
// whoever draws it, as WmpTitleBar does in textBox() and paintEvent().
QFont mono(double size, double spacing = 0) {
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    // Qt rejects a pixel size of zero or less, so the result is held at 1 or more.
    f.setPixelSize(std::max(1, px(size)));
    if (spacing) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// A soft shadow or glow around a rounded box, drawn as a few widening
// translucent outlines (cheap, and drawn once per size into a cache).
void softBox(QPainter& p, const QRectF& box, double radius, QColor color, double blur, QPointF offset = {}) {
    // Six boxes are filled from the widest to the narrowest, growing by blur * i / 6. A point near
    // the box lies under all six and a point near the outer edge under one, which makes the
    // fall-off. With blur 6 the boxes grow by 6, 5, 4, 3, 2 and 1 px, so a caller needs that much
    // room, plus the offset, inside its widget.
    const int steps = 6;
    for (int i = steps; i >= 1; --i) {
        const double grow = blur * i / steps;
        QColor c = color;
        // Each layer gets 1.4 / 6 of the colour's alpha. For an opaque colour that is about 0.23 a
        // layer, and the six stacked reach about 1 - 0.77^6 = 0.79, so even the darkest part stays
        // a little lighter than the colour asked for.
        c.setAlphaF(float(color.alphaF() / steps * 1.4));
        QPainterPath path;
        path.addRoundedRect(box.translated(offset).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        p.fillPath(path, c);
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// Buttons of the skin: title-bar buttons, mini buttons on the cover, keys
// and the play key.

class WmpButton : public SkinKey {
public:
    // The kind picks the drawing in paintEvent(). Only Play uses the cached layers and the glow;
    // the other three are drawn directly on each paint, which is rare as no clock drives them.
    enum Kind { Title, Mini, Control, Play };
    WmpButton(Kind kind, const QString& name, std::function<void()> action, QWidget* parent)
        : SkinKey(name, std::move(action), parent), m_kind(kind) {}
    // values() calls this for many keys on every change, so an unchanged glyph, colour and size
    // must return before a pixmap is made or a repaint is asked for.
    void setGlyph(const QString& glyph, const QColor& color, int size) {
        if (glyph == m_glyph && color == m_color && size == m_size) return;
        m_glyph = glyph;
        m_color = color;
        m_size = size;
        m_pixmap = AppIcons::pixmap(glyph, color, size, devicePixelRatioF());
        // Only the play key gets a dark copy of its glyph. For the other kinds m_shadow stays
        // null, which is what paintInkFocusAndGlyph() tests before drawing it.
        if (m_kind == Play) m_shadow = AppIcons::pixmap(glyph, QColor(0, 0, 0, 138), size, devicePixelRatioF());
        update();
    }
    QString glyph() const { return m_glyph; }
    QColor glyphColor() const { return m_color; }
    // The play key's glow: opacity and blur (breathing while playing).
    void setGlow(double opacity, double blur, double spread) {
        // tick() repeats the same three numbers while the song is paused, so this test stops the
        // repaints then. The fields start with the paused values (0.34, 12, 0).
        if (opacity == m_glowOpacity && blur == m_glowBlur && spread == m_glowSpread) return;
        m_glowOpacity = opacity;
        m_glowBlur = blur;
        m_glowSpread = spread;
        update();
    }
    double glowOpacity() const { return m_glowOpacity; }
    // These count paint events and cached pictures made. Once the caches are filled, paints should
    // go on growing during playback while renders stands still.
    int paints = 0, renders = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF r = rect();
        switch (m_kind) {
        case Title: {
            const QRectF b = r.adjusted(2, 0, -2, 0);
            QLinearGradient g(b.topLeft(), b.bottomLeft());
            g.setColorAt(0, QColor::fromRgba(0xFF34456C));
            g.setColorAt(1, QColor::fromRgba(0xFF12182D));
            p.setPen(QPen(kEdge, 1));
            p.setBrush(g);
            p.drawRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            break;
        }
        case Mini: {
            const QRectF b = r.adjusted(2, 2, -2, -2);
            p.setPen(QPen(QColor::fromRgba(0x88D0E8FF), 0.8));
            p.setBrush(QColor::fromRgba(0x66111D35));
            p.drawRoundedRect(b, 7, 7);
            break;
        }
        case Control: {
            // The face is raised inside the widget: 5 px stay free below and 1 px above, so that
            // the shadow, moved down by 3 px, has somewhere to fall.
            const QRectF b = r.adjusted(3, 1, -3, -5);
            softBox(p, b, 8, QColor::fromRgba(0x6B000000), 6, QPointF(0, 3));
            QLinearGradient g(b.topLeft(), b.bottomLeft());
            g.setColorAt(0, QColor::fromRgba(0xFF41557F));
            g.setColorAt(1, QColor::fromRgba(0xFF12182D));
            p.setPen(QPen(QColor::fromRgba(0x885D7FAE), 0.9));
            p.setBrush(g);
            p.drawRoundedRect(b, 8, 8);
            // The press tint, the focus ring and the glyph must follow the raised face. Centred on
            // the whole widget instead, the glyph would sit 2 px too low.
            r = b;
            break;
        }
        case Play: {
            paintPlay(p);
            // Returns before the shared call below, because paintDisc() has already put the ink,
            // focus ring and glyph into the cached body; drawing them again would double the
            // translucent parts.
            return;
        }
        }
        paintInkFocusAndGlyph(p, r);
    }

private:
    // The play key breathes on every tick while a song plays: its shadow,
    // its glow at each opacity step and its disc with the glyph are drawn
    // once (per size, glyph, press and focus) and copied.
    void paintPlay(QPainter& p) {
        const qreal dpr = devicePixelRatioF();
        const QRectF r = rect();
        // The disc is what remains after room for the glow on both sides and 6 px more. In a 90 px
        // key it is 90 - 2 * (18 / 2 + 2) - 6 = 62 px while playing and 90 - 2 * (12 / 2) - 6 = 72
        // px while paused.
        const double d = std::min(r.width(), r.height()) - 2 * (m_glowBlur / 2 + m_glowSpread) - 6;
        const QRectF disc(r.center().x() - d / 2, r.center().y() - d / 2 - 2, d, d);
        const int state = (isDown() ? 1 : 0) | (hasFocus() ? 2 : 0);
        // Everything that changes the shadow or the body must be part of this key, or a stale
        // picture is copied. The glow's opacity is left out on purpose, since it changes on every
        // tick and has its own cache. The glyph's colour is not in it either: values() always
        // passes white for this key.
        const QString key = QStringLiteral("%1 %2 %3 %4 %5").arg(m_glyph).arg(state).arg(m_glowBlur).arg(m_glowSpread).arg(m_size);
        // A pixmap's size() counts device pixels, so the widget's size is multiplied by the pixel
        // ratio before comparing. This also catches a move to a screen with another ratio.
        if (key != m_layersKey || m_body.size() != size() * dpr) {
            ++renders;
            m_layersKey = key;
            // The glows were drawn around the old disc, so they go together with the other layers.
            m_glows.clear();
            m_shadowLayer = skin_paint::canvas(size(), dpr);
            QPainter s(&m_shadowLayer);
            s.setRenderHint(QPainter::Antialiasing);
            softBox(s, disc, d / 2, QColor::fromRgba(0x8C000000), 10, QPointF(0, 5));
            m_body = skin_paint::canvas(size(), dpr);
            QPainter b(&m_body);
            b.setRenderHint(QPainter::Antialiasing);
            paintDisc(b, disc);
        }
        // Opacity in steps of 1/128 (under one level of the glow's colour).
        const int step = int(std::lround(m_glowOpacity * 128));
        // operator[] inserts a null pixmap for a step not seen yet, and the null test fills it in
        // place. While playing the opacity runs from 0.5 to 0.72, that is steps 64 to 92, so at
        // most 29 glows are kept for one key.
        QPixmap& glowLayer = m_glows[step];
        if (glowLayer.isNull()) {
            ++renders;
            glowLayer = skin_paint::canvas(size(), dpr);
            QPainter g(&glowLayer);
            g.setRenderHint(QPainter::Antialiasing);
            QColor glow = kBlue;
            // The colour is taken from the rounded step and not from m_glowOpacity, so a cached
            // glow is the same whichever opacity first asked for it.
            glow.setAlphaF(float(step / 128.0));
            softBox(g, disc.adjusted(-m_glowSpread, -m_glowSpread, m_glowSpread, m_glowSpread), d / 2, glow, m_glowBlur / 2);
        }
        // The order matters: the shadow lies lowest, the glow over it, and the opaque disc hides
        // the middle of both.
        p.drawPixmap(0, 0, m_shadowLayer);
        p.drawPixmap(0, 0, glowLayer);
        p.drawPixmap(0, 0, m_body);
    }
    void paintDisc(QPainter& p, const QRectF& disc) {
        const double d = disc.width();
        {
            QRadialGradient g(disc.center(), d / 2);
            g.setColorAt(0, QColor::fromRgba(0xFF65C8FF));
            g.setColorAt(0.5, QColor::fromRgba(0xFF1370D5));
            g.setColorAt(1, QColor::fromRgba(0xFF062B6E));
            p.setPen(QPen(QColor::fromRgba(0xFFE5F5FF), 1.4));
            p.setBrush(g);
            p.drawEllipse(disc);
            // The highlight is 20 px narrower than the disc; the max keeps its width from going
            // negative when the key is very small.
            const QRectF gloss(disc.left() + 10, disc.top() + 5, std::max(0.0, d - 20), 0.34 * d);
            QLinearGradient gl(gloss.topLeft(), gloss.bottomLeft());
            gl.setColorAt(0, QColor::fromRgba(0x66FFFFFF));
            gl.setColorAt(1, QColor::fromRgba(0x00FFFFFF));
            p.setPen(Qt::NoPen);
            p.setBrush(gl);
            p.drawRoundedRect(gloss, gloss.height() / 2, gloss.height() / 2);
        }
        paintInkFocusAndGlyph(p, disc);
    }
    void paintInkFocusAndGlyph(QPainter& p, const QRectF& r) {
        if (isDown()) {
            QPainterPath ink;
            ink.addRoundedRect(r, 6, 6);
            p.fillPath(ink, QColor(255, 255, 255, 36));
        }
        if (hasFocus()) {
            p.setPen(QPen(QColor(255, 255, 255, 150), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 6, 6);
        }
        // The glyph is placed by its logical size while the pixmap holds device pixels, so it
        // stays sharp on dense screens. The empty source rectangle stands for the whole pixmap.
        const QRectF g(r.center().x() - m_size / 2.0, r.center().y() - m_size / 2.0, m_size, m_size);
        if (!m_shadow.isNull()) p.drawPixmap(g.translated(0, 1), m_shadow, QRectF());
        p.drawPixmap(g, m_pixmap, QRectF());
    }

    QString m_layersKey;
    QPixmap m_shadowLayer, m_body;
    QHash<int, QPixmap> m_glows;
    Kind m_kind;
    QString m_glyph;
    QColor m_color;
    int m_size = 0;
    QPixmap m_pixmap, m_shadow;
    double m_glowOpacity = 0.34, m_glowBlur = 12, m_glowSpread = 0;
};

// The title bar: gradient, bottom edge, the orb and the title text.
class WmpTitleBar : public QWidget {
public:
    explicit WmpTitleBar(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("wmpTitleBar")); }
    void setTitle(const QString& t) {
        if (t == m_title) return;
        m_title = t;
        update();
    }
    // The right limit for the title text, in the bar's own coordinates. It is a plain field that
    // asks for no repaint, so _buildTitleBar() calls update() after setting it.
    int textRight = 0;
    // Where the (elided) title text is drawn.
    QRect textBox() const {
        // An 8 px margin, the 21 px orb and an 8 px gap: the text starts at 37. paintEvent() works
        // out the same left edge, room and font, and the two must change together, as
        // chipKeepsOff() relies on this box matching what is drawn.
        const int left = 8 + 21 + 8;
        const int room = std::max(0, textRight - left - 4);
        const QString text = QStringLiteral("Windows Media Player  \u2014  ") + m_title;
        // The box is as wide as the full text, or as the room when the text has to be elided, so a
        // short title leaves the rest of the bar unclaimed.
        return QRect(left, 0, std::min(room, QFontMetrics(mono(11, 0.2)).horizontalAdvance(text)), height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor::fromRgba(0xFF070719));
        g.setColorAt(0.5, QColor::fromRgba(0xFF172850));
        g.setColorAt(1, QColor::fromRgba(0xFF080818));
        p.fillRect(rect(), g);
        p.fillRect(QRectF(0, height() - 1, width(), 1), kEdge);
        // The orb.
        const QRectF orb(8, (height() - 21) / 2.0, 21, 21);
        softBox(p, orb, 10.5, QColor::fromRgba(0x61E94560), 5);
        // The sweep starts and ends with the same amber, so no seam shows where the full turn
        // closes.
        QConicalGradient sweep(orb.center(), 0);
        sweep.setColorAt(0, kAmber);
        sweep.setColorAt(0.25, kRed);
        sweep.setColorAt(0.5, QColor::fromRgba(0xFF00AAFF));
        sweep.setColorAt(0.75, kGreen);
        sweep.setColorAt(1, kAmber);
        p.setPen(Qt::NoPen);
        p.setBrush(sweep);
        p.drawEllipse(orb);
        const QFont f = mono(11, 0.2);
        p.setFont(f);
        p.setPen(kTitle);
        const int left = 8 + 21 + 8;
        const QRect box(left, 0, std::max(0, textRight - left - 4), height());
        const QString text = QStringLiteral("Windows Media Player  \u2014  ") + m_title;
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(text, Qt::ElideRight, box.width()));
    }

private:
    QString m_title;
};

// The dim artwork under everything, with its tint and gradients, drawn once
// per size and picture into a cached pixmap.
class WmpBackground : public SkinStillLayer {
public:
    explicit WmpBackground(QWidget* parent) : SkinStillLayer(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Tells Qt not to clear the area first. This holds only because render() begins by filling
        // the whole rectangle with the opaque base colour.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setImage(const QString& key, const QImage& image) {
        // The song's key alone is not enough: the artwork may arrive after the song was set, with
        // the key unchanged. cacheKey() tells image contents apart cheaply, and two null images
        // compare equal, so a song without artwork causes no redraw.
        if (key == m_key && image.cacheKey() == m_image.cacheKey()) return;
        m_key = key;
        m_image = image;
        restyle();
    }
    int renders = 0;

protected:
    void paintStill(QPainter& p) override { render(p); }

private:
    void render(QPainter& p) {
        ++renders;
        const QRectF all = rect();
        p.fillRect(all, kBase);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!m_image.isNull()) {
            // A small copy stretched over the area reads as a strong blur.
            const QImage small = m_image.scaled(24, 24, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            // The picture is drawn as a centred square with the area's longer side, so it covers
            // both directions. In 400 x 800 it is 800 px wide and starts at x = -200.
            const double side = std::max(all.width(), all.height());
            p.setOpacity(0.18);
            p.drawImage(QRectF((all.width() - side) / 2, (all.height() - side) / 2, side, side), small);
            // The opacity would otherwise also weaken the dark tint and both gradients below.
            p.setOpacity(1);
        }
        p.fillRect(all, QColor::fromRgba(0x80000000));
        QRadialGradient radial(QPointF(0, 0), 1.25 * std::min(all.width(), all.height()));
        radial.setColorAt(0, QColor::fromRgba(0x663863A8));
        radial.setColorAt(0.5, QColor::fromRgba(0x221A1A2E));
        // The last stop is opaque and a gradient goes on with its last colour past its end, so the
        // artwork fades out towards this circle. In an area of 400 x 800 the radius is 500 px from
        // the top left corner.
        radial.setColorAt(1, kBase);
        p.fillRect(all, radial);
        QLinearGradient v(0, 0, 0, all.height());
        v.setColorAt(0, QColor::fromRgba(0x2200AAFF));
        v.setColorAt(0.5, QColor::fromRgba(0x001A1A2E));
        v.setColorAt(1, QColor::fromRgba(0xDD05050A));
        p.fillRect(all, v);
    }
    QString m_key;
    QImage m_image;
};

// The LED level meter, repainted on each tick of the clock while playing.
class WmpLedMeter : public QWidget {
public:
    explicit WmpLedMeter(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("wmpLedMeter"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Both layouts call this on each pass. The fixed size has to be set before the caller reads
    // width() to centre the meter.
    void setup(int bars, int height) {
        m_bars = bars;
        m_height = height;
        setFixedSize(stripWidth(), height);
        update();
    }
    // Each bar takes 7.2 px and there are 10 px of padding at each end: 30 bars give 236 px before
    // px(). The x values in paintEvent() start from the same 10 px.
    int stripWidth() const { return px(7.2 * m_bars + 20); }
    void setState(double v, bool playing) {
        // Paused, every bar lies flat whatever the phase: nothing to redraw.
        if (playing == m_playing && (!playing || v == m_v)) return;
        m_v = v;
        m_playing = playing;
        update();
    }
    int paints = 0, renders = 0;

protected:
    // Repainted on every tick while a song plays: the strip is drawn once
    // per size and each bar is copied from a picture per height (in steps
    // of 1/16 px), colour and place within a pixel.
    void paintEvent(QPaintEvent*) override {
        ++paints;
        const qreal dpr = devicePixelRatioF();
        // The bar count and height are compared as well as the pixel size, since the sprites
        // depend on the height. Clearing them here keeps bars of an old height from being copied.
        if (m_strip.size() != size() * dpr || m_stripFor != QSize(m_bars, m_height)) {
            ++renders;
            m_stripFor = QSize(m_bars, m_height);
            m_sprites.clear();
            m_strip = skin_paint::canvas(size(), dpr);
            QPainter s(&m_strip);
            paintStrip(s);
        }
        QPainter p(this);
        p.drawPixmap(0, 0, m_strip);
        const double inner = m_height - 8;
        double x = 10;
        for (int i = 0; i < m_bars; ++i) {
            const double level = WmpSkin::ledLevel(i, m_v, m_playing);
            // The bar is cut at the height inside the 4 px margins and then rounded to sixteenths.
            // In a 28 px strip the limit is 20 px, so any level above 20 / 28 = 0.714 shows a full
            // bar; a paused level of 0.12 gives 3.36 px, stored as 54 sixteenths.
            const int h16 = int(std::lround(std::min(level * m_height, inner) * 16));
            const QColor c = WmpSkin::ledColor(level);
            const int left = int(std::floor(x));
            // The place within the pixel in twentieths. Steps of 7.2 px give x = 10, 17.2, 24.4,
            // 31.6 and 38.8, so frac is 0, 4, 8, 12 and 16 and then repeats, which keeps the
            // number of sprites small. If a sum lands just below a whole pixel, frac becomes 20
            // and the bar is still drawn in the right place.
            const int frac = int(std::lround((x - left) * 20));
            // Three fields share the key without overlapping: the height in the low 16 bits (at
            // most 34 * 16 = 544 in the tallest strip), frac in the next 8 and the 32 bits of
            // colour above them. A field that outgrows its bits would mix up sprites.
            const quint64 key = (quint64(c.rgba()) << 24) | (quint64(frac) << 16) | quint64(h16);
            QPixmap& sprite = m_sprites[key];
            if (sprite.isNull()) {
                ++renders;
                // 10 px are enough for a bar and its glow: the glow ends 7.1 px after x, and x is
                // at most 1 here. A wider bar or glow needs a wider sprite, or it is cut off.
                sprite = skin_paint::canvas(QSize(10, m_height), dpr);
                QPainter b(&sprite);
                b.setRenderHint(QPainter::Antialiasing);
                paintBar(b, frac / 20.0, h16 / 16.0, c);
            }
            p.drawPixmap(left, 0, sprite);
            x += 7.2;
        }
    }

private:
    void paintStrip(QPainter& p) const {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF strip = QRectF(0, 0, stripWidth(), m_height).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor::fromRgba(0x333A70A8), 1));
        p.setBrush(QColor::fromRgba(0x38000000));
        p.drawRoundedRect(strip, 10, 10);
    }
    void paintBar(QPainter& p, double x, double h, const QColor& c) const {
        p.setPen(Qt::NoPen);
        const QRectF bar(x + 1.6, m_height - 4 - h, 4, h);
        QColor glow = c;
        glow.setAlphaF(0.45f * 0.5f);
        p.setBrush(glow);
        p.drawRoundedRect(bar.adjusted(-1.5, -1.5, 1.5, 1.5), 3, 3);
        p.setBrush(c);
        p.drawRoundedRect(bar, 2, 2);
    }
    QPixmap m_strip;
    QSize m_stripFor;
    QHash<quint64, QPixmap> m_sprites;
    int m_bars = 30, m_height = 28;
    double m_v = 0;
    bool m_playing = false;
};

// The LED time row under the seek bar.
class WmpTimes : public QWidget {
public:
    explicit WmpTimes(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setTimes(qint64 position, qint64 duration) {
        const QString a = WmpSkin::formatTime(position), b = WmpSkin::formatTime(duration);
        // Positions come in milliseconds but the texts change once a second, so comparing the
        // finished strings saves the repaints in between.
        if (a == m_position && b == m_duration) return;
        m_position = a;
        m_duration = b;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(mono(10));
        const QRect box = rect().adjusted(10, 0, -10, 0);
        p.setPen(kGreen);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, m_position);
        p.setPen(kIdle);
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, m_duration);
    }

private:
    QString m_position, m_duration;
};

// The frame, glow and gloss of the cover block, drawn once per edge.
class WmpCoverFrame : public SkinStillLayer {
public:
    explicit WmpCoverFrame(QWidget* parent) : SkinStillLayer(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    // Chooses which half of the block this widget draws. The cover lies between two instances: the
    // one without gloss below it and the one with gloss above. It has to be set before the first
    // paint, as the drawing is kept afterwards.
    bool gloss = false;

protected:
    void paintStill(QPainter& c) override {
        c.setRenderHint(QPainter::Antialiasing);
        const QRectF all = rect();
        const QRectF glowBox = all.adjusted(kPad, kPad, -kPad, -kPad);
        if (!gloss) {
            softBox(c, glowBox, 18, QColor::fromRgba(0x734DA6FF), 13);
            softBox(c, glowBox, 18, QColor::fromRgba(0x9E000000), 9, QPointF(0, 8));
            // The frame's edge is 4 px inside the block and the cover 9 px inside, so a 5 px rim
            // stays visible around the artwork.
            const QRectF frame = glowBox.adjusted(4, 4, -4, -4);
            QLinearGradient g(frame.topLeft(), frame.bottomRight());
            g.setColorAt(0, QColor::fromRgba(0xFF7BADE8));
            g.setColorAt(0.5, QColor::fromRgba(0xFF20395F));
            g.setColorAt(1, QColor::fromRgba(0xFF0C1224));
            c.setPen(QPen(QColor::fromRgba(0xAAD4EAFF), 1.3));
            c.setBrush(g);
            c.drawRoundedRect(frame, 15, 15);
        } else {
            // The first inset, 9 px, reaches the artwork's edge as placed by _buildCover(); the
            // second keeps the shine 5 px inside it. The gradient ends at half the height, so the
            // lower half stays clear.
            const QRectF art = glowBox.adjusted(9, 9, -9, -9).adjusted(5, 5, -5, -5);
            QLinearGradient g(art.topLeft(), QPointF(art.left(), art.top() + art.height() / 2));
            g.setColorAt(0, QColor::fromRgba(0x55FFFFFF));
            g.setColorAt(1, QColor::fromRgba(0x00FFFFFF));
            QPainterPath path;
            path.addRoundedRect(art, 12, 12);
            c.fillPath(path, g);
        }
    }

public:
    // Room around the block for its glow, which spreads 13 px. _buildCover() adds it on both
    // sides, and the layouts subtract it when they move the block, so that the frame and not the
    // glow lines up with the margins.
    static constexpr int kPad = 14;

};

// A tab of the frosted panel.
class WmpTab : public SkinTab {
public:
    WmpTab(const QString& label, QWidget* parent) : SkinTab(label, label, parent) {
        setLookFadeMs(WmpSkin::kTabFadeMs);
        keepLook();
    }

protected:
    void paintLook(QPainter& p, bool on) override {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = QRectF(rect()).adjusted(2, 0, -2, 0);
        // The off look has no box, so the strip painted by WmpPanelBox shows behind the label.
        if (on) {
            softBox(p, b, 8, QColor::fromRgba(0x664DA6FF), 4);
            QLinearGradient g(b.topLeft(), b.bottomLeft());
            g.setColorAt(0, QColor::fromRgba(0xFF4EA9FF));
            g.setColorAt(1, QColor::fromRgba(0xFF164D9D));
            p.setPen(QPen(QColor::fromRgba(0xAADDF3FF), 0.8));
            p.setBrush(g);
            p.drawRoundedRect(b, 8, 8);
        }
        if (hasFocus()) {
            p.setPen(QPen(QColor(255, 255, 255, 140), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(b.adjusted(1, 1, -1, -1), 7, 7);
        }
        TextStyle s;
        s.size = 12;
        s.weight = on ? 800 : 500;
        s.letterSpacing = 0.1;
        p.setFont(s.font());
        p.setPen(on ? QColor(Qt::white) : kIdle);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The frosted panel behind the tabs.
class WmpPanelBox : public QWidget {
public:
    explicit WmpPanelBox(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("wmpPanel")); }
    // Set by _buildTabPanel(), which also asks for the repaint, as the field itself does not.
    bool landscape = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        if (landscape) {
            path.addRoundedRect(b, 16, 16);
        } else {
            // In portrait the panel runs down to the window's bottom edge, so only its top corners
            // are round. In landscape it floats with space around it and all four are.
            path = skin_paint::topRounded(b, 18);
        }
        QLinearGradient g(b.topLeft(), b.bottomRight());
        g.setColorAt(0, QColor::fromRgba(0xAA16213E));
        g.setColorAt(1, QColor::fromRgba(0x77101A35));
        p.fillPath(path, g);
        p.setPen(QPen(QColor::fromRgba(0x664D78A8), 0.9));
        p.drawPath(path);
        // The tab bar's strip.
        const QRectF bar(b.left() + 1, b.top() + 1, b.width() - 2, 38);
        QPainterPath barPath;
        barPath.addRect(bar);
        // Cut to the panel's outline, or the strip's square corners would stick out of the rounded
        // ones. Its 38 px match the y of 39 at which _buildTabPanel() starts the panel area.
        p.fillPath(barPath.intersected(path), QColor::fromRgba(0x33101A35));
        p.fillRect(QRectF(bar.left(), bar.bottom() - 1, bar.width(), 1), QColor::fromRgba(0x334D78A8));
    }
};

// ---------------------------------------------------------------------------

WmpSkin::PortraitMetrics WmpSkin::portraitMetrics(double w, double h, bool shortScreen) {
    // The height is that below the title bar. A box of 400 x 760 on a normal screen is not compact
    // and gets a cover of 0.30 * 760 = 228 px; at 380 x 760 the width alone makes it compact, with
    // 0.25 * 760 = 190 cut to 170. The portrait builder may still shrink this cover.
    PortraitMetrics m;
    m.compact = shortScreen || h < 720 || w < 390;
    m.cover = m.compact ? clampD(0.25 * h, 118, 170) : clampD(0.30 * h, 150, 235);
    m.bars = m.compact ? 22 : 30;
    m.stripHeight = m.compact ? 20 : 28;
    m.titleLines = m.compact ? 1 : 2;
    m.titleSize = m.compact ? 16 : 19;
    m.artistSize = m.compact ? 11.5 : 13;
    return m;
}

WmpSkin::LandscapeMetrics WmpSkin::landscapeMetrics(double w, double h, bool shortScreen) {
    // Width sets the panel and height the cover. For 1000 x 600 the panel is 420 px wide and the
    // cover 0.58 * 600 = 348, cut to 330. The landscape builder may reduce the cover and the
    // number of bars again to fit.
    LandscapeMetrics m;
    m.compact = shortScreen || h < 430;
    m.panelWidth = clampD(0.42 * w, 310, 500);
    m.cover = m.compact ? clampD(0.46 * h, 120, 210) : clampD(0.58 * h, 170, 330);
    m.bars = m.compact ? 26 : 34;
    m.stripHeight = m.compact ? 30 : 42;
    m.titleSize = m.compact ? 17 : 21;
    m.artistSize = m.compact ? 12 : 13.5;
    return m;
}

double WmpSkin::titleSize(const QString& title, int lines, double base) {
    // Only a title that may wrap is made smaller, by 3 but not below 12: with a base of 19, one of
    // 53 characters gets 16. A single-line title keeps its base size whatever its length. Spaces
    // at the ends do not count.
    if (lines > 1 && title.trimmed().size() > 52) return std::max(12.0, base - 3);
    return base;
}

double WmpSkin::vizPhase(qint64 elapsedMs) {
    // 0 → 1 → 0, linear, each way in 850 ms.
    const qint64 t = elapsedMs % (2 * kVizMs);
    // At 1000 ms the value is on its way back: (1700 - 1000) / 850 = 0.82. Both branches meet at 1
    // and the cycle restarts at 0, so the glow never jumps.
    return t <= kVizMs ? double(t) / kVizMs : double(2 * kVizMs - t) / kVizMs;
}

double WmpSkin::ledLevel(int i, double v, bool isPlaying) {
    if (!isPlaying) return 0.12;
    // Each bar is 0.071 ahead of the one before, wrapped to stay below 1, and odd bars are
    // mirrored so that neighbours move against each other. At v = 0.5 bar 0 gives 0.5, bar 1 gives
    // 1 - 0.571 = 0.429 and bar 10 wraps to 0.21. Playing bars never drop below 0.16, just above
    // the paused 0.12.
    const double m = std::fmod(v + 0.071 * i, 1.0);
    return (i % 2 == 0) ? clampD(m, 0.16, 1.0) : clampD(1 - m, 0.16, 1.0);
}

// The limits themselves belong to the lower colour: 0.72 is amber and 0.45 green. Paused bars, at
// 0.12, are green.
QColor WmpSkin::ledColor(double level) { return level > 0.72 ? kRed : level > 0.45 ? kAmber : kGreen; }

QString WmpSkin::formatTime(qint64 ms) {
    // Negative times count as zero. 65000 ms gives 01:05 and 3725000 ms gives 1:02:05; the hours
    // appear only when there are some, without a leading zero.
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    const qint64 h = s / 3600, m = (s % 3600) / 60, sec = s % 60;
    const QString tail = QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'));
    return h > 0 ? QString::number(h) + QLatin1Char(':') + tail : tail;
}

WmpSkin::WmpSkin(const PlayerSkinData& data, bool isShortScreen, QWidget* parent)
    : SkinView(PlayerSkin::wmp, data, SkinFlags{false, isShortScreen}, parent) {
    setObjectName(QStringLiteral("wmpSkin"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_background = new WmpBackground(this);
    m_titleBar = new WmpTitleBar(this);
    // The helper makes the keys through this callback, which puts them inside the title bar. Their
    // positions are therefore relative to the bar, like textRight.
    std::tie(m_minimise, m_close) = SkinCaptionKeys<WmpButton>::build(this, [this](const QString& name, std::function<void()> action) {
        return new WmpButton(WmpButton::Title, name, std::move(action), m_titleBar);
    }).tied();
    m_minimise->setGlyph(QStringLiteral("minus"), kIdle, 14);
    m_close->setGlyph(QStringLiteral("close"), kRed, 14);

    m_coverBox = new QWidget(this);
    m_coverBox->setObjectName(QStringLiteral("wmpCover"));
    auto* frame = new WmpCoverFrame(m_coverBox);
    // _buildCover() finds the two frames again by these object names, so the names must stay the
    // same in both places.
    frame->setObjectName(QStringLiteral("wmpFrame"));
    auto* gloss = new WmpCoverFrame(m_coverBox);
    gloss->gloss = true;
    gloss->setObjectName(QStringLiteral("wmpGloss"));
    std::tie(m_gif, m_picture, m_heart) = SkinCoverKeys<WmpButton>::build(this, [this](const QString& name, std::function<void()> action) {
        return new WmpButton(WmpButton::Mini, name, std::move(action), m_coverBox);
    }).tied();
    m_gif->setGlyph(QStringLiteral("file-gif-box"), kSoft, 15);
    m_picture->setGlyph(QStringLiteral("image"), kSoft, 15);

    m_title = new SkinText({}, this);
    m_title->setObjectName(QStringLiteral("wmpTitle"));
    m_album = new SkinText({}, this);
    m_album->setObjectName(QStringLiteral("wmpAlbum"));
    m_led = new WmpLedMeter(this);
    m_seek = new LoopableProgressBar(this);
    m_times = new WmpTimes(this);

    m_shuffle = new WmpButton(WmpButton::Control, QStringLiteral("Aleatorio"), recordAction(&PlayerSkinData::onShuffle), this);
    m_previous = new WmpButton(WmpButton::Control, QStringLiteral("Anterior"), recordAction(&PlayerSkinData::onPrevious), this);
    m_play = new WmpButton(WmpButton::Play, QStringLiteral("Reproducir o pausar"), recordAction(&PlayerSkinData::onPlayPause), this);
    m_next = new WmpButton(WmpButton::Control, QStringLiteral("Siguiente canción"), recordAction(&PlayerSkinData::onNext), this);
    m_repeat = new WmpButton(WmpButton::Control, QStringLiteral("Repetir"), recordAction(&PlayerSkinData::onRepeat), this);
    m_volume = new WmpButton(WmpButton::Control, QStringLiteral("Volumen"), recordAction(&PlayerSkinData::onToggleVolumeSlider), this);
    m_slider = makeVolumeSlider({.filled = kBlue, .empty = QColor::fromRgba(0x55213355), .trackHeight = 3, .thumbRadius = 6}, this);

    m_panelBox = new WmpPanelBox(this);
    m_tabs = skin_tabs::build<WmpTab>(QStringLiteral("wmpTab"), [this](int i) { return new WmpTab(skin_tabs::names()[i], m_panelBox); });
    m_panelArea = new QWidget(m_panelBox);
    m_panelArea->setObjectName(QStringLiteral("wmpPanels"));

    // This order is needed: every child exists by now, the texts and the artists line are made
    // first, and relayout() then measures them. The panel area also has its size before the panels
    // are put into it below.
    songTexts();
    values();
    relayout();
    // All three panels live once built and keep their state while hidden.
    useTabStrip(m_panelArea, {m_tabs.begin(), m_tabs.end()});
}

QAbstractButton* WmpSkin::control(const QString& name) const {
    return skinControlNamed(name, {m_gif, m_picture, m_heart, m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume},
                            {{QStringLiteral("minimise"), m_minimise}, {QStringLiteral("close"), m_close}});
}

// The sum covers the two widgets that the clock repaints. Compared with animatedRenders() it shows
// whether the caches do their work: paints may rise with each tick, renders should level off.
int WmpSkin::animatedPaints() const { return m_led->paints + m_play->paints; }
int WmpSkin::animatedRenders() const { return m_led->renders + m_play->renders; }


// Without a clock the phase stays at 0, and the meter and glow hold still even while a song plays.
double WmpSkin::vizValue() const { return m_clock ? vizPhase(m_clock->elapsedMs()) : 0.0; }

void WmpSkin::tick() {
    // Only the meter and the play key follow the phase.
    const double v = vizValue();
    const bool playing = data().isPlaying;
    m_led->setState(v, playing);
    // The opacity goes from 0.5 to 0.72 with the phase; at v = 0.5 it is 0.61. Blur and spread
    // stay fixed during playback because they are part of the play key's cache key: varying them
    // would redraw its layers on each tick.
    if (playing) m_play->setGlow(0.5 + 0.22 * v, 18, 2);
    else m_play->setGlow(0.34, 12, 0);
}

void WmpSkin::songTexts() {
    const SongPtr& song = data().song;
    // Without a song, or without an album, the texts become empty. The album line is hidden later,
    // in _buildSongInfo().
    m_titleBar->setTitle(song ? song->title : QString());
    m_title->setText(song ? song->title : QString());
    m_album->setText(song && song->album ? *song->album : QString());
    TextStyle st;
    st.color = kSoft;
    st.size = 13;
    st.lineHeight = 1.15;
    st.shadows = {TextShadow{QColor::fromRgba(0xDD000000), QPointF(0, 0), 3}};
    // The artists line may be a new widget after this, or null, so a layout has to follow to place
    // it; the layout code checks for null.
    rebuildArtists(m_artists, st, QStringLiteral("wmpArtists"));
}

// Pushes the whole state on each call instead of finding out what changed; the skin's own setters
// return early when nothing did. The glyph sizes depend on m_compact, so _buildControls() calls
// this again once a layout has decided it.
void WmpSkin::values() {
    const PlayerSkinData& d = data();
    const bool c = m_compact;
    m_heart->setGlyph(skin_glyphs::heart(d.isFavorite), d.isFavorite ? kRed : kTitle, 15);
    m_heart->setAccessibleName(skin_glyphs::heartName(d.isFavorite));
    m_shuffle->setGlyph(QStringLiteral("shuffle"), d.isShuffle ? kRed : kIdle, c ? 18 : 21);
    m_previous->setGlyph(QStringLiteral("skip-previous"), kSoft, c ? 23 : 28);
    m_next->setGlyph(QStringLiteral("skip-next"), kSoft, c ? 23 : 28);
    m_play->setGlyph(skin_glyphs::play(d.isPlaying), Qt::white, c ? 28 : 34);
    m_play->setAccessibleName(skin_glyphs::playName(d.isPlaying));
    m_repeat->setGlyph(skin_glyphs::repeat(d.repeatMode), skin_glyphs::repeatColor(d.repeatMode), c ? 18 : 21);
    m_volume->setGlyph(skin_glyphs::volume(d.volume), kSoft, c ? 18 : 21);
    m_slider->setVisible(d.showVolumeSlider);
    m_slider->showValue(d.volume);
    showSeek(m_seek);
    static_cast<WmpTimes*>(m_times)->setTimes(d.position, d.duration);
    tick();
}

void WmpSkin::apply(const Changes& c) {
    if (c.song) songTexts();
    values();
    // Each of these can move things: a song changes the text heights, the GIF flag the cover, the
    // slider the row of keys, and the flags the compact choice. It comes after songTexts() so that
    // the new texts are the ones measured.
    if (c.song || c.gif || c.slider || c.flags) relayout();
    else if (c.playing) tick();
    if (c.song) _buildBackground();
}

void WmpSkin::resizeEvent(QResizeEvent*) { relayout(); }

void WmpSkin::_buildBackground() {
    m_background->setGeometry(rect());
    QImage image;
    // Anything other than an artwork widget, or no cover at all, leaves the image null, and the
    // background then shows its colours alone. m_cover has to be current, so this runs after
    // _buildCover().
    if (auto* art = qobject_cast<SongArtwork*>(m_cover.data())) image = art->image();
    m_background->setImage(m_coverSlot.songId(), image);
}

void WmpSkin::_buildTitleBar() {
    const int W = width();
    m_titleBar->setGeometry(0, 0, W, kTitleBarHeight);
    m_titleBar->textRight = skinCaptionButtons({m_minimise, m_close}, W - 5, (kTitleBarHeight - 26) / 2, QSize(28, 26));
    // A resize can change textRight while the title stays the same, and setTitle() would then ask
    // for no repaint.
    m_titleBar->update();
}

void WmpSkin::_buildCover(int edge) {
    const PlayerSkinData& d = data();
    // A picture falls back to the artwork, so the artwork shows in its place.
    if (m_coverSlot.update(d, edge, m_coverBox, true))
        if (auto* art = qobject_cast<SongArtwork*>(m_coverSlot.widget()))
            connect(art, &SongArtwork::settled, this, [this] { _buildBackground(); });
    m_coverEdge = edge;
    m_cover = m_coverSlot.widget();
    const int pad = WmpCoverFrame::kPad;
    // The frame adds 9 px and the glow's padding 14 px on each side: an edge of 200 makes a box of
    // 246, with the cover at 23, 23.
    const int box = edge + 18 + 2 * pad;
    m_coverBox->resize(box, box);
    auto* frame = m_coverBox->findChild<WmpCoverFrame*>(QStringLiteral("wmpFrame"));
    auto* gloss = m_coverBox->findChild<WmpCoverFrame*>(QStringLiteral("wmpGloss"));
    frame->setGeometry(0, 0, box, box);
    // The stacking is rebuilt each time because the cover may be a new widget: frame lowest, then
    // cover, gloss, and last the keys, which would otherwise be covered by the artwork.
    frame->lower();
    if (m_cover) {
        m_cover->setGeometry(pad + 9, pad + 9, edge, edge);
        m_cover->raise();
    }
    gloss->setGeometry(0, 0, box, box);
    gloss->raise();
    const int inner = pad;
    m_gif->setGeometry(inner + 8, inner + 8, 29, 29);
    // At the smallest portrait edge, 108, the box is 154 px wide: this key ends at 82 and the
    // heart starts at 103, so they still stand apart.
    m_picture->setGeometry(inner + 8 + 31, inner + 8, 29, 29);
    m_heart->setGeometry(box - inner - 8 - 29, inner + 8, 29, 29);
    // Made once, on the first layout, and only moved afterwards.
    if (!m_menu) {
        m_menu = skinSongMenu(new SkinMenuGlyph(29, {kSoft, QColor::fromRgba(0x88D0E8FF), QColor::fromRgba(0x66111D35), 7}), d, m_coverBox);
        m_menu->setObjectName(QStringLiteral("wmpSongMenu"));
        m_menu->show();
    }
    m_menu->setGeometry(box - inner - 8 - 29, box - inner - 8 - 29, 29, 29);
    for (QWidget* w : {static_cast<QWidget*>(m_gif), static_cast<QWidget*>(m_picture), static_cast<QWidget*>(m_heart),
                       static_cast<QWidget*>(m_menu)})
        w->raise();
}

void WmpSkin::_buildSongInfo(bool centred, int lines, double artistSize, double titleSize, int width) {
    const QString title = data().song ? data().song->title : QString();
    SkinTextLook tl;
    // The class name is needed, as the parameter titleSize hides the function of the same name.
    tl.style.size = WmpSkin::titleSize(title, lines, titleSize);
    tl.style.weight = 800;
    tl.style.letterSpacing = 0.2;
    tl.style.lineHeight = 1.12;
    tl.style.color = kTitle;
    tl.style.shadows = {TextShadow{QColor::fromRgba(0xDD000000), QPointF(0, 1), 4}};
    tl.glow = kBlue;
    tl.maxLines = lines;
    tl.align = (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
    m_title->setLook(tl);
    // The look goes first, since the height depends on its font and line limit. The builders read
    // m_title->height() right after this call to place what follows.
    m_title->resize(width, m_title->heightForWidth(width));
    SkinTextLook al;
    al.style.size = std::max(10.0, artistSize - 1);
    al.style.lineHeight = 1.1;
    al.style.color = kIdle;
    al.align = tl.align;
    m_album->setLook(al);
    m_album->resize(width, m_album->heightForWidth(width));
    const bool album = data().song && data().song->album;
    // The builders ask isHidden() and not isVisible() for the album: a child is not visible until
    // its window is shown, and the first layout runs in the constructor.
    m_album->setVisible(album);
    if (m_artists) m_artists->resize(width, px(artistSize * 1.15 + 8));
    // The line lines up with the title (the builder centres it).
    if (auto* line = qobject_cast<QLabel*>(m_artists.data())) line->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
}

// The caller must have set m_compact, and c must agree with it: values() picks the glyph sizes
// from the member, the widget sizes here come from the parameter.
void WmpSkin::_buildControls(bool c) {
    values();
    // Keys are the glyph plus 18 px, the play disc the glyph plus 30 px;
    // both leave room for their shadow and glow.
    const int g = c ? 18 : 21, big = c ? 23 : 28, play = c ? 28 : 34;
    for (WmpButton* b : {m_shuffle, m_repeat, m_volume}) b->resize(g + 18 + 6, g + 18 + 6);
    for (WmpButton* b : {m_previous, m_next}) b->resize(big + 18 + 6, big + 18 + 6);
    m_play->resize(play + 30 + 26, play + 30 + 26);
    m_slider->resize(c ? 74 : 92, 20);
}

void WmpSkin::_buildTabPanel(bool landscape) {
    static_cast<WmpPanelBox*>(m_panelBox)->landscape = landscape;
    const int w = m_panelBox->width();
    // The panel box must already have its geometry. With a width of 368 each tab gets 120 px and
    // the three start at 4, 124 and 244, leaving 4 px at both ends.
    const int tw = std::max(0, (w - 8) / 3);
    for (int i = 0; i < m_tabs.size(); ++i) m_tabs[i]->setGeometry(4 + i * tw, 4, tw, 30);
    // Starts under the tab strip and leaves 1 px at the sides and the bottom for the panel's
    // outline.
    m_panelArea->setGeometry(1, 39, std::max(0, w - 2), std::max(0, m_panelBox->height() - 40));
    // There are no panels yet during the layout that the constructor runs.
    if (panels()) panels()->fit();
    m_panelBox->update();
}

void WmpSkin::relayout() {
    m_background->setGeometry(rect());
    _buildTitleBar();
    const int W = width(), H = std::max(0, height() - kTitleBarHeight);
    // The shape is judged by the area below the title bar, not by the whole window.
    m_landscape = isLandscapeBox(W, H);
    if (m_landscape) _buildLandscape();
    else _buildPortrait();
    // Follows the builders because the background takes its picture from the cover they have just
    // set.
    _buildBackground();
    m_background->lower();
}


void WmpSkin::_buildPortrait() {
    const int W = width();
    const int H = std::max(0, height() - kTitleBarHeight);
    const PortraitMetrics m = portraitMetrics(W, H, flags().isShortScreen);
    m_compact = m.compact;
    const bool c = m.compact;
    const int side = c ? 10 : 16;
    // The tab strip and a few rows of its panel stay on screen: on a short
    // window the cover gives up the height they lack (down to 108 px, where
    // its GIF, picture and heart keys still stand apart).
    const int panelRoom = c ? 170 : 220;
    int edge = px(m.cover);
    int y = 0;
    // The first pass uses the wished cover size and measures where the panel would start. If that
    // leaves too little room, the second repeats the layout with a smaller cover; one repeat is
    // enough, as everything below moves up by the amount the cover shrinks.
    for (int pass = 0; pass < 2; ++pass) {
    y = kTitleBarHeight + (c ? 8 : 12);
    _buildCover(edge);
    // The box includes the glow's padding, so it is moved up by that much to put the frame itself
    // at y.
    m_coverBox->move((W - m_coverBox->width()) / 2, y - WmpCoverFrame::kPad);
    y += edge + 18 + (c ? 8 : 12);
    const int textW = std::max(0, W - 2 * side);
    _buildSongInfo(true, m.titleLines, m.artistSize, m.titleSize, textW);
    m_title->move(side, y);
    y += m_title->height() + 4;
    if (m_artists) {
        m_artists->move(side, y);
        y += m_artists->height();
    }
    if (!m_album->isHidden()) {
        y += 3;
        m_album->move(side, y);
        y += m_album->height();
    }
    y += c ? 5 : 8;
    m_led->setup(m.bars, m.stripHeight);
    m_led->move((W - m_led->width()) / 2, y);
    y += m.stripHeight + (c ? 4 : 6);
    m_seek->setGeometry(6, y, std::max(0, W - 12), 40);
    y += 40;
    m_times->setGeometry(0, y, W, 14);
    y += 14 + (c ? 4 : 8);
    _buildControls(c);
    QList<QWidget*> row{m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume};
    // The slider takes part only when shown; otherwise it would leave a gap or force another line
    // of keys.
    if (data().showVolumeSlider) row << m_slider;
    // The helper returns the height it used, which grows when a narrow window wraps the keys onto
    // more lines. The panel below moves down with it.
    y += skinWrapRow(row, side, std::max(0, W - 2 * side), y, c ? 4 : 6, 6);
    y += c ? 8 : 12;
    // Suppose the compact layout ends at y = 470 in a window 600 px high: 130 px are left, so 40
    // are lacking and a cover of 150 becomes 110. The second pass stops here whatever is still
    // lacking.
    const int lack = panelRoom - (height() - y);
    if (pass > 0 || lack <= 0) break;
    edge = std::max(108, edge - lack);
    }
    m_panelBox->setGeometry(side, y, std::max(0, W - 2 * side), std::max(0, height() - y));
    _buildTabPanel(false);
}

void WmpSkin::_buildLandscape() {
    const int W = width();
    const int H = std::max(0, height() - kTitleBarHeight);
    const LandscapeMetrics m = landscapeMetrics(W, H, flags().isShortScreen);
    m_compact = m.compact;
    const bool c = m.compact;
    const int margin = c ? 10 : 16;
    const int P = px(m.panelWidth);
    const int leftW = std::max(0, W - P);
    // Comes first because the height of the play key is part of the sum that limits the cover.
    _buildControls(c);
    const int controlsH = m_play->height();
    // The cover gives way before the seek bar and keys leave the window.
    const int free = H - 2 * margin - 40 - 14 - (c ? 6 : 10) - controlsH;
    // The 18 px are the cover's frame. With H = 440 in the normal layout, free is 440 - 32 - 40 -
    // 14 - 10 - 90 = 254, so the wished 0.58 * 440 = 255 px is cut to 236.
    const int edge = px(skinClamp(m.cover, 60, free - 18));
    _buildCover(edge);
    const int colX = margin + edge + 18 + (c ? 12 : 18);
    const int colW = std::max(0, leftW - margin - colX);
    _buildSongInfo(false, 2, m.artistSize, m.titleSize, colW);
    // As many bars as the column holds, but at least 4. A column of 222 px takes (222 - 20) / 7.2
    // = 28 bars even where 34 are wished for.
    m_led->setup(std::max(4, std::min(m.bars, int((colW - 20) / 7.2))), m.stripHeight);
    // Adds up the same heights and gaps that the moves below use (4 after the title, 3 before the
    // album, 10 or 14 before the meter). Changing one without the other puts the column off
    // centre.
    int colH = m_title->height() + 4 + (m_artists ? m_artists->height() : 0) +
               (!m_album->isHidden() ? 3 + m_album->height() : 0) + (c ? 10 : 14) + m.stripHeight;
    const int rowH = std::max(edge + 18, colH);
    const int blockH = rowH + 40 + 14 + (c ? 6 : 10) + controlsH;
    // The block is centred in the height left, and the max keeps it from rising above the margin
    // when it is too tall. blockH counts a single line of keys.
    int y = kTitleBarHeight + margin + std::max(0, (H - 2 * margin - blockH) / 2);
    m_coverBox->move(margin - WmpCoverFrame::kPad, y + (rowH - edge - 18) / 2 - WmpCoverFrame::kPad);
    // The cover and the text column are each centred in the taller of the two.
    int cy = y + std::max(0, (rowH - colH) / 2);
    m_title->move(colX, cy);
    cy += m_title->height() + 4;
    if (m_artists) {
        m_artists->move(colX, cy);
        cy += m_artists->height();
    }
    if (!m_album->isHidden()) {
        cy += 3;
        m_album->move(colX, cy);
        cy += m_album->height();
    }
    cy += c ? 10 : 14;
    m_led->move(colX, cy);
    y += rowH;
    m_seek->setGeometry(margin + 6, y, std::max(0, leftW - 2 * margin - 12), 40);
    y += 40;
    m_times->setGeometry(margin, y, std::max(0, leftW - 2 * margin), 14);
    y += 14 + (c ? 6 : 10);
    QList<QWidget*> row{m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume};
    if (data().showVolumeSlider) row << m_slider;
    skinWrapRow(row, margin, std::max(0, leftW - 2 * margin), y, c ? 4 : 6, 6);
    // Leaves 12 px free above, below and to the right, which is why the height loses 24 and the
    // width 12.
    m_panelBox->setGeometry(leftW, kTitleBarHeight + 12, std::max(0, P - 12), std::max(0, H - 24));
    _buildTabPanel(true);
}

QList<QRect> WmpSkin::chipKeepsOff() const {
    // The title's box is in the bar's coordinates and is moved into the skin's. Only the drawn
    // text is claimed, so the empty part of the bar stays free.
    return {boxOf(m_minimise), boxOf(m_close), m_titleBar->textBox().translated(m_titleBar->pos())};
}
