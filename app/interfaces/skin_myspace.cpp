#include "interfaces/skin_myspace.h"
#include "interfaces/skin_paint.h"
#include "interfaces/skin_sprites.h"
#include "theme/app_icons.h"
#include "widgets/kept_look.h"
#include "widgets/kept_subtree.h"
#include "widgets/progress_bar.h"
#include "widgets/song_context_menu.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace {
const QColor kBgEdge = QColor::fromRgba(0xFF0A0008);
const QColor kBgMid = QColor::fromRgba(0xFF1A0018);
const QColor kBarMid = QColor::fromRgba(0xFF2A0028);
const QColor kStrip = QColor::fromRgba(0xFF180016);
const QColor kDeep = QColor::fromRgba(0xFFFF1493);
const QColor kHot = QColor::fromRgba(0xFFFF69B4);
const QColor kPurple = QColor::fromRgba(0xFF9B00FF);
const QColor kYellow = QColor::fromRgba(0xFFFFDD00);
const QColor kMauve = QColor::fromRgba(0xFF664466);
const QColor kPlum = QColor::fromRgba(0xFF330033);
const QColor kLilac = QColor::fromRgba(0xFFCC66FF);

using skin_units::px;
QColor alpha(QColor c, double o) {
    c.setAlphaF(float(std::clamp(o, 0.0, 1.0)));
    return c;
}

using skin_sprites::roundGlow;
void circleShadow(QPainter& p, const QRectF& disc, const QColor& color, double blur, double spread) {
    roundGlow(p, disc, disc.width() / 2, color, blur, spread);
}
}  // namespace

// ---------------------------------------------------------------------------

QList<MySpaceSkin::Sparkle> MySpaceSkin::makeSparkles(QRandomGenerator& random) {
    QList<Sparkle> out;
    for (int i = 0; i < kSparkles; ++i) {
        Sparkle s;
        s.x = random.generateDouble();
        s.y = random.generateDouble();
        s.size = 2 + 4 * random.generateDouble();
        s.phase = random.generateDouble();
        s.color = i % 3 == 0 ? kDeep : i % 3 == 1 ? kPurple : kYellow;
        out << s;
    }
    return out;
}

int MySpaceSkin::sparkleAlpha(double phase, double t) {
    const double e = std::clamp(0.5 + 0.5 * std::sin(2 * M_PI * (phase + t)), 0.0, 1.0);
    return int(std::lround(255 * 0.8 * e));
}

QPainterPath MySpaceSkin::starPath(QPointF c, double R, double r, double phi) {
    auto at = [&](double radius, double deg) {
        const double a = deg * M_PI / 180;
        return QPointF(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
    };
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(at(r, phi + 45));
    for (int k = 0; k < 4; ++k) {
        path.lineTo(at(R, phi + 90 * k));
        path.lineTo(at(r, phi + 90 * k - 45));
    }
    path.closeSubpath();
    return path;
}

double MySpaceSkin::portraitCover(double h, bool s) { return s ? skinClamp(0.24 * h, 110, 170) : skinClamp(0.28 * h, 140, 230); }
double MySpaceSkin::landscapeCover(double h) { return skinClamp(0.55 * h, 120, 320); }
double MySpaceSkin::landscapePanel(double w) { return skinClamp(0.45 * w, 320, 480); }

namespace {
// A blurred glint star of `size` in `color`, centred in a square of 2·size.
QPixmap sparkleSprite(double size, const QColor& color, qreal dpr) {
    const QString key = QStringLiteral("msSparkle:%1:%2").arg(size, 0, 'f', 2).arg(color.rgba(), 0, 16);
    return skin_sprites::sprite(key, QSizeF(2 * size, 2 * size), 0.5 * size, dpr, [&](QPainter& c) {
        c.setPen(Qt::NoPen);
        c.setBrush(color);
        c.drawPath(MySpaceSkin::starPath(QPointF(size, size), size, 0.3 * size, 0));
    });
}
// The small star of a twinkling box of edge n (blur 0.3·n).
QPixmap boxStarSprite(double n, const QColor& color, qreal dpr) {
    const QString key = QStringLiteral("msBoxStar:%1:%2").arg(n).arg(color.rgba(), 0, 16);
    return skin_sprites::sprite(key, QSizeF(n, n), 0.3 * n, dpr, [&](QPainter& c) {
        c.setPen(Qt::NoPen);
        c.setBrush(color);
        c.drawPath(MySpaceSkin::starPath(QPointF(n / 2, n / 2), n / 2, 0.15 * n, -45));
    });
}
}  // namespace

namespace {
// The cover's two glows, its blurred frame (c + 10) and four corner stars
// at `pulse`, around the cover block `block` (c + 20 square).
void drawCoverGlow(QPainter& p, const QRectF& block, double pulse) {
    const QRectF glow = block;
    roundGlow(p, glow, 8, alpha(kPurple, 0.2), 30, -4);
    // Drawn once per level into a kept picture: the sprites of one level
    // are not kept besides (about 20 MB at 1600 x 1000).
    const skin_sprites::UnkeptSprites unkept;
    roundGlow(p, glow, 8, alpha(kDeep, 0.3 + 0.2 * pulse), 20 + 10 * pulse, 2);
    // The frame (c + 10): a blurred pink stroke and four corner stars.
    const QRectF frame = block.adjusted(5, 5, -5, -5);
    const double sigma = 3 + 3 * pulse;
    const int a = int(180 + 60 * pulse);
    const QPixmap stroke = skin_sprites::sprite(QStringLiteral("msFrame:%1").arg(a), frame.size(), sigma,
                                                p.device()->devicePixelRatioF(), [&](QPainter& c) {
                                                    c.setPen(QPen(QColor(255, 20, 147, a), 1.5));
                                                    c.setBrush(Qt::NoBrush);
                                                    c.drawRoundedRect(QRectF(QPointF(0, 0), frame.size()), 6, 6);
                                                });
    skin_sprites::drawSprite(p, frame, sigma, stroke);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 105, 180, int(200 + 55 * pulse)));
    for (QPointF c : {frame.topLeft() + QPointF(6, 6), frame.topRight() + QPointF(-6, 6),
                      frame.bottomLeft() + QPointF(6, -6), frame.bottomRight() + QPointF(-6, -6)})
        p.drawPath(MySpaceSkin::starPath(c, 5, 1.75, -45));
}

// The inside of a box with rounded corners of `radius` (the corners left out).
QRegion roundedInside(const QRect& r, int radius) {
    return QRegion(r.adjusted(radius, 0, -radius, 0)) + QRegion(r.adjusted(0, radius, 0, -radius));
}
}  // namespace

// The background: the plum gradient and its two rules (cached per size),
// the 20 sparkles (sprites at their twinkle alpha) and every glow of the
// skin that lies outside its owner's box (cover glow and frame, the title
// star's halo, the play button's and active shuffle's shadows). A tick
// repaints only the sparkles' and glows' small boxes.
class MySpaceBackground : public QWidget {
public:
    struct Glow {
        QRectF bounds;
        // Paints the glow at `pulse` where it meets `within` (the painter
        // is clipped to it).
        std::function<void(QPainter&, double pulse, const QRect& within)> paint;
    };
    explicit MySpaceBackground(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("mysBackground"));
    }
    QList<MySpaceSkin::Sparkle> sparkles;
    // Drawn under everything and never on a tick (the panel's gradient).
    QList<Glow> fixed;
    QList<Glow> glows;
    // Where an opaque part covers the background: a tick never repaints
    // there, so the panel's list and the picture above it stay untouched.
    // The sparkles lie under the panel's own gradient and under an opaque
    // cover picture; the glows (painted over the panel's gradient) only
    // under the picture and the opaque tab strip.
    QRegion underPanel, underPicture;
    int paints = 0;
    // The most rows one blit of a glow's picture covered (for tests).
    int tallestGlowBlit = 0;
    // How many sparkle sprites were laid at their places, and glow
    // pictures drawn (for tests).
    int placings = 0, glowsDrawn = 0;
    // The area the last tick asked to repaint (for tests).
    QRegion lastTickRegion;
    void setPhases(double t, double p) {
        // The boxes stay put while the size, the glows and the opaque parts
        // do: worked out once, not on every tick.
        if (m_dirtySize != size() || m_dirtyPanel != underPanel || m_dirtyPicture != underPicture) m_dirtyKnown = false;
        if (!m_dirtyKnown) {
            m_dirtySize = size();
            m_dirtyPanel = underPanel;
            m_dirtyPicture = underPicture;
            m_twinkleDirty = m_glowDirty = {};
            for (const auto& s : sparkles) m_twinkleDirty += sparkleBox(s).toAlignedRect().adjusted(-2, -2, 2, 2);
            m_twinkleDirty = m_twinkleDirty - underPanel - underPicture;
            for (const auto& g : glows) m_glowDirty += g.bounds.toAlignedRect();
            m_glowDirty -= underPicture;
            m_bothDirty = m_twinkleDirty + m_glowDirty;
            m_dirtyKnown = true;
        }
        const double q = skin_sprites::quantise(p);
        const bool twinkled = t != m_t, pulsed = q != m_p;
        m_t = t;
        m_p = q;
        // Kept regions, not a union made on every step.
        const QRegion dirty = twinkled && pulsed ? m_bothDirty : twinkled ? m_twinkleDirty : pulsed ? m_glowDirty : QRegion();
        lastTickRegion = dirty;
        if (!dirty.isEmpty()) update(dirty);
    }
    // The glows were laid out anew.
    void glowsChanged() { m_dirtyKnown = m_reachKnown = false; }
    double pulse() const { return m_p; }

protected:
    QRectF sparkleBox(const MySpaceSkin::Sparkle& s) const {
        const double pad = skin_sprites::pad(0.5 * s.size);
        return QRectF(s.x * width() - s.size - pad, s.y * height() - s.size - pad, 2 * s.size + 2 * pad, 2 * s.size + 2 * pad);
    }
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        const qreal dpr = devicePixelRatioF();
        if (m_base.size() != size() * dpr) {
            m_base = QPixmap(size() * dpr);
            m_base.setDevicePixelRatio(dpr);
            QPainter b(&m_base);
            QLinearGradient g(0, 0, 0, height());
            g.setColorAt(0, kBgEdge);
            g.setColorAt(0.5, kBgMid);
            g.setColorAt(1, kBgEdge);
            b.fillRect(rect(), g);
            b.fillRect(QRectF(0, 0.5, width(), 1), QColor::fromRgba(0x44FF1493));
            b.fillRect(QRectF(0, height() - 1.5, width(), 1), QColor::fromRgba(0x44FF1493));
        }
        QPainter p(this);
        skin_paint::copyLook(p, e->region(), m_base);
        // Each sparkle's sprite is laid once per size at its place between
        // pixels (the smooth scaling done then), so a step blits it unscaled
        // at a whole pixel with its twinkle's opacity.
        if (m_placed.size() != sparkles.size() || m_placedSize != size() || m_spritesDpr != dpr) {
            m_placed.clear();
            m_placedAt.clear();
            for (const auto& s : sparkles) {
                const QPointF c(s.x * width(), s.y * height());
                const QRectF box(c.x() - s.size, c.y() - s.size, 2 * s.size, 2 * s.size);
                const QRect at = sparkleBox(s).toAlignedRect();
                QPixmap placed = kept_look::canvas(at.size(), dpr);
                QPainter c2(&placed);
                c2.setRenderHint(QPainter::SmoothPixmapTransform);
                c2.translate(-at.topLeft());
                skin_sprites::drawSprite(c2, box, 0.5 * s.size, sparkleSprite(s.size, s.color, dpr));
                c2.end();
                m_placed << placed;
                m_placedAt << at;
                ++placings;
            }
            m_placedSize = size();
            m_spritesDpr = dpr;
        }
        for (int i = 0; i < sparkles.size(); ++i) {
            const int a = MySpaceSkin::sparkleAlpha(sparkles[i].phase, m_t);
            if (a <= 0 || !e->region().intersects(m_placedAt[i])) continue;
            p.setOpacity(a / 255.0);
            p.drawPixmap(m_placedAt[i].topLeft(), m_placed[i]);
        }
        p.setOpacity(1);
        p.setRenderHint(QPainter::Antialiasing);
        // The glows are large: drawn one rectangle of the repaint at a time,
        // each only inside that rectangle (so no clip is set), and only where
        // a glow or the panel's gradient lies (every glow's picture is its
        // whole box): the rest of a tick's boxes (most sparkles) test none.
        if (!m_reachKnown) {
            m_reach = {};
            for (const auto* list : {&fixed, &glows})
                for (const auto& g : *list) m_reach += g.bounds.toAlignedRect();
            m_reachKnown = true;
        }
        // Each draws only inside the rectangle it is handed: no clip to set.
        for (const QRect& r : e->region() & m_reach) {
            for (const auto& g : fixed)
                if (g.bounds.intersects(r)) g.paint(p, m_p, r);
            for (const auto& g : glows)
                if (g.bounds.intersects(r)) g.paint(p, m_p, r);
        }
    }

private:
    QPixmap m_base;
    double m_t = -1, m_p = -1;
    QList<QPixmap> m_placed;
    QList<QRect> m_placedAt;
    QSize m_placedSize;
    qreal m_spritesDpr = 0;
    bool m_dirtyKnown = false, m_reachKnown = false;
    QRegion m_reach;
    QSize m_dirtySize;
    QRegion m_dirtyPanel, m_dirtyPicture, m_twinkleDirty, m_glowDirty, m_bothDirty;
};

namespace {
// A glow that follows the pulse, drawn once per pulse level into a picture
// of its bounds and copied after: a tick's repaint copies it instead of
// looking sprites up and blurring, filling and blending them again.
MySpaceBackground::Glow keptGlow(MySpaceBackground* background, const QRectF& bounds,
                                 std::function<void(QPainter&, double)> draw, std::shared_ptr<QHash<int, QPixmap>> levels) {
    const QRect box = bounds.toAlignedRect();
    return {QRectF(box), [background, box, draw = std::move(draw), levels](QPainter& p, double pulse, const QRect& within) {
                const int level = int(std::lround(pulse * 1000));
                auto it = levels->constFind(level);
                if (it == levels->cend()) {
                    const qreal dpr = p.device()->devicePixelRatioF();
                    QPixmap pm = kept_look::canvas(box.size(), dpr);
                    QPainter c(&pm);
                    c.setRenderHint(QPainter::Antialiasing);
                    c.setRenderHint(QPainter::SmoothPixmapTransform);
                    c.translate(-box.topLeft());
                    draw(c, pulse);
                    c.end();
                    ++background->glowsDrawn;
                    it = levels->insert(level, pm);
                }
                // Only the part inside `within`, in bands low enough for the
                // raster painter to blend on this thread.
                const QRect part = within & box;
                if (part.isEmpty()) return;
                background->tallestGlowBlit = std::max(background->tallestGlowBlit, std::min(part.height(), kept_look::kCopyRows));
                skin_paint::copyLook(p, part, *it, box.topLeft());
            }};
}
}  // namespace

// The title bar's gradient and border (its star halo is a glow of the
// background; the star glyph is painted here).
class MySpaceTitleBar : public QWidget {
public:
    explicit MySpaceTitleBar(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("mysTitleBar")); }

protected:
    // Drawn once per size: the star's halo pulses under it.
    void paintEvent(QPaintEvent* e) override {
        skin_paint::paintFromLook(this, e->region(), m_look, false, [this](QPainter& p) { paintLook(p); });
    }

private:
    QPixmap m_look;
    void paintLook(QPainter& p) const {
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, kBgMid);
        g.setColorAt(0.5, kBarMid);
        g.setColorAt(1, kBgMid);
        p.setOpacity(0.92);
        p.fillRect(rect(), g);
        p.setOpacity(1);
        p.setPen(QPen(QColor::fromRgba(0x66FF1493), 0.8));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4));
        QFont f = TextStyle{}.font();
        f.setPixelSize(18);
        p.setFont(f);
        p.setPen(kDeep);
        p.drawText(QRectF(8, 0, 22, height()), Qt::AlignCenter, QStringLiteral("\u2605"));
    }
};

// The cover block's top layer: the shade along the bottom and the three
// twinkling sparkles (their opacity follows the twinkle).
class MySpaceCoverBlock : public QWidget {
public:
    explicit MySpaceCoverBlock(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("mysCoverTop"));
    }
    void setTwinkle(double t) {
        const double o = 0.5 + 0.5 * std::sin(2 * M_PI * t);
        if (std::abs(o - m_opacity) < 1e-4) return;
        m_opacity = o;
        for (const QRectF& r : boxes()) update(r.toAlignedRect().adjusted(-6, -6, 6, 6));
    }
    double opacity() const { return m_opacity; }
    int paints = 0;
    // How many star sprites were laid at their places (for tests).
    int starPlacings = 0;

protected:
    QList<QRectF> boxes() const {
        const double c = width() - 20.0;  // the picture's edge
        const double w = width(), h = height();
        return {QRectF(0.1 * c, 0.1 * c, 8, 8), QRectF(w - 0.2 * c - 6, 0.05 * c, 6, 6), QRectF(0.15 * c, h - 0.15 * c - 5, 5, 5)};
    }
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        const qreal dpr = devicePixelRatioF();
        const QList<QRectF> b = boxes();
        // The shade and the stars' sprites stay the same while the size
        // does: made once, then a twinkle step copies and blends them.
        if (m_shade.size() != size() * dpr || m_shade.devicePixelRatio() != dpr) {
            m_shade = kept_look::canvas(size(), dpr);
            QPainter s(&m_shade);
            s.setRenderHint(QPainter::Antialiasing);
            const double c = width() - 20.0;
            const QRectF pic(10, 10, c, c);
            // The picture's shade: 0.3 c of the block's bottom, dark to clear.
            const QRectF shade(0, height() - 0.3 * c, width(), 0.3 * c);
            QLinearGradient g(shade.bottomLeft(), shade.topLeft());
            g.setColorAt(0, QColor::fromRgba(0xAA0A0008));
            g.setColorAt(1, QColor::fromRgba(0x000A0008));
            QPainterPath clip;
            clip.addRoundedRect(pic, 4, 4);
            s.setClipPath(clip);
            s.fillRect(shade, g);
            s.end();
            m_shadeBox = (shade & pic).toAlignedRect();
            const QColor colours[3] = {kDeep, kYellow, kPurple};
            // Each star's sprite is laid once per size at its place between
            // pixels (the smooth scaling done then), so a step blits it
            // unscaled at a whole pixel with the twinkle's opacity.
            m_stars.clear();
            m_starsAt.clear();
            for (int i = 0; i < 3; ++i) {
                const double n = b[i].width();
                const int d = skin_sprites::pad(0.3 * n);
                const QRect at = b[i].adjusted(-d, -d, d, d).toAlignedRect();
                QPixmap placed = kept_look::canvas(at.size(), dpr);
                QPainter c(&placed);
                c.setRenderHint(QPainter::SmoothPixmapTransform);
                c.translate(-at.topLeft());
                skin_sprites::drawSprite(c, b[i], 0.3 * n, boxStarSprite(n, colours[i], dpr));
                c.end();
                m_stars << placed;
                m_starsAt << at;
                ++starPlacings;
            }
        }
        QPainter p(this);
        // The shade lies only in the picture's bottom rows: elsewhere (the
        // glow's ring around the picture, most stars) its picture is clear.
        kept_look::copyLook(p, e->region() & m_shadeBox, m_shade);
        p.setOpacity(m_opacity);
        for (int i = 0; i < 3; ++i)
            if (e->region().intersects(m_starsAt[i])) p.drawPixmap(m_starsAt[i].topLeft(), m_stars[i]);
    }

private:
    double m_opacity = -1;
    QPixmap m_shade;
    QRect m_shadeBox;
    QList<QPixmap> m_stars;
    QList<QRect> m_starsAt;
};

// The strip of the three tabs.
class MySpaceTabStrip : public QWidget {
public:
    explicit MySpaceTabStrip(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("mysTabStrip")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kStrip);
        p.fillRect(QRectF(0, height() - 0.8, width(), 0.8), QColor::fromRgba(0x4DFF1493));
    }
};

namespace {
// The decorative rows around the song texts: pink mark, mauve dots, pink mark.
class DecoRow : public QWidget {
public:
    DecoRow(QString mark, QString dots, QWidget* parent) : QWidget(parent), m_mark(std::move(mark)), m_dots(std::move(dots)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Drawn once per size: sparkles twinkle under it.
    void paintEvent(QPaintEvent* e) override {
        skin_paint::paintFromLook(this, e->region(), m_look, false, [this](QPainter& p) { paintLook(p); });
    }

private:
    QPixmap m_look;
    void paintLook(QPainter& p) const {
        QFont f = TextStyle{}.font();
        f.setPixelSize(10);
        p.setFont(f);
        const QFontMetricsF fm(f);
        const QString a = m_mark + QLatin1Char(' '), c = QLatin1Char(' ') + m_mark;
        const double w = fm.horizontalAdvance(a) + fm.horizontalAdvance(m_dots) + fm.horizontalAdvance(c);
        double x = (width() - w) / 2;
        const double y = (height() + fm.ascent() - fm.descent()) / 2;
        p.setPen(kDeep);
        p.drawText(QPointF(x, y), a);
        x += fm.horizontalAdvance(a);
        p.setPen(kMauve);
        p.drawText(QPointF(x, y), m_dots);
        x += fm.horizontalAdvance(m_dots);
        p.setPen(kDeep);
        p.drawText(QPointF(x, y), c);
    }

private:
    QString m_mark, m_dots;
};

void miniLook(QPainter& p, const QRectF& r, const SkinPaintedButton*) {
    p.setPen(QPen(QColor::fromRgba(0x66FF1493), 0.8));
    p.setBrush(kStrip);
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 4, 4);
}
void headerLook(QPainter& p, const QRectF& r, const SkinPaintedButton* b) {
    p.setPen(QPen(alpha(b->glyphColor(), 0.5), 0.8));
    p.setBrush(kStrip);
    p.drawRoundedRect(r.adjusted(0.4, 0.4, -0.4, -0.4), 3, 3);
}
// A control of the row: a dark square; the glowing one (active shuffle)
// takes a pink border that follows the pulse.
void controlLook(QPainter& p, const QRectF& r, const SkinPaintedButton* b) {
    const QRectF box = r.adjusted(0.4, 0.4, -0.4, -0.4);
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, kBgMid);
    g.setColorAt(1, QColor::fromRgba(0xFF0D000C));
    p.setBrush(g);
    p.setPen(b->active() ? QPen(alpha(kDeep, 0.6 + 0.3 * b->phase()), 0.8) : QPen(kPlum, 0.8));
    p.drawRoundedRect(box, 6, 6);
    if (b->isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 105, 180, 40));
        p.drawRoundedRect(box, 6, 6);
    }
}
void playLook(QPainter& p, const QRectF& r, const SkinPaintedButton* b) {
    const double pulse = b->phase();
    const double d = std::min(r.width(), r.height());
    const QRectF disc(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
    QRadialGradient g(disc.center(), d / 2);
    g.setColorAt(0, kHot);
    g.setColorAt(0.5, kDeep);
    g.setColorAt(1, QColor::fromRgba(0xFF8B0057));
    p.setBrush(g);
    p.setPen(QPen(alpha(kHot, 0.6 + 0.3 * pulse), 1.5));
    p.drawEllipse(disc.adjusted(0.75, 0.75, -0.75, -0.75));
    const QRectF gloss(disc.left() + 8, disc.top() + 4, std::max(0.0, d - 16), 0.35 * d);
    QLinearGradient gl(gloss.topLeft(), gloss.bottomLeft());
    gl.setColorAt(0, QColor::fromRgba(0x55FFFFFF));
    gl.setColorAt(1, QColor::fromRgba(0x00FFFFFF));
    p.setPen(Qt::NoPen);
    p.setBrush(gl);
    p.drawRoundedRect(gloss, gloss.height() / 2, gloss.height() / 2);
}
}  // namespace

// ---------------------------------------------------------------------------

MySpaceSkin::MySpaceSkin(const PlayerSkinData& data, bool isShortScreen, bool isLandscape, QWidget* parent)
    : SkinView(PlayerSkin::mys, data, SkinFlags{isLandscape, isShortScreen}, parent) {
    setObjectName(QStringLiteral("mysSkin"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A fresh seed each opening: the sparkles lie differently every time and
    // stay put while the skin is open.
    QRandomGenerator random(QRandomGenerator::global()->generate());
    _bgSparkles = makeSparkles(random);

    // Bottom to top: the twinkling backdrop, every still piece in one kept
    // picture, the cover's twinkle, the cover's keys (kept too) and the two
    // pulsing keys. A tick then repaints what moves and copies the rest
    // instead of repainting each card, text and key under a sparkle.
    m_background = new MySpaceBackground(this);
    m_background->sparkles = _bgSparkles;
    m_still = new KeptSubtree(this);
    m_still->setObjectName(QStringLiteral("mysStill"));
    m_titleBar = new MySpaceTitleBar(m_still);
    SkinTextLook hl;
    hl.style.size = 11;
    hl.style.italic = true;
    hl.style.color = kHot;
    hl.glow = QColor::fromRgba(0x88FF1493);
    m_headerTitle = new SkinText(hl, m_titleBar);
    m_headerTitle->setObjectName(QStringLiteral("mysHeaderTitle"));
    const auto key = [](QWidget* parent, const SkinPaintedButton::Painter& look) {
        return [parent, look](const QString& name, std::function<void()> action) {
            auto* b = new SkinPaintedButton(name, std::move(action), parent);
            b->setPainter(look);
            return b;
        };
    };
    std::tie(m_minimise, m_close) = SkinCaptionKeys<SkinPaintedButton>::build(this, key(m_titleBar, headerLook)).tied();
    m_minimise->setGlyph(QStringLiteral("minus"), kMauve, 12);
    m_close->setGlyph(QStringLiteral("close"), kDeep, 12);

    m_coverArea = new QWidget(m_still);
    m_coverArea->setObjectName(QStringLiteral("mysCover"));
    // Over the picture and under its keys, in the cover area's box.
    m_coverBlock = new MySpaceCoverBlock(this);
    m_coverKeys = new KeptSubtree(this);
    m_coverKeys->setObjectName(QStringLiteral("mysCoverKeys"));
    std::tie(m_gif, m_picture, m_heart) = SkinCoverKeys<SkinPaintedButton>::build(this, key(m_coverKeys, miniLook)).tied();
    m_gif->setGlyph(QStringLiteral("file-gif-box"), kHot, 15);
    m_picture->setGlyph(QStringLiteral("image"), kHot, 15);

    m_decoTop = new DecoRow(QStringLiteral("\u2726"), QStringLiteral("\u00B7 \u00B7 \u00B7"), m_still);
    m_decoBottom = new DecoRow(QStringLiteral("\u2665"), QStringLiteral("\u00B7 \u00B7 \u00B7 \u00B7 \u00B7"), m_still);
    m_title = new SkinText({}, m_still);
    m_title->setObjectName(QStringLiteral("mysTitle"));
    m_album = new SkinText({}, m_still);
    m_album->setObjectName(QStringLiteral("mysAlbum"));
    m_seek = new LoopableProgressBar(m_still);

    std::tie(m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume) =
        SkinTransportKeys::build(this, m_still, controlLook, playLook).tied();
    // The play key and the shuffle key follow the pulse: layers of their
    // own over the kept picture (the same window, so the Tab order stays).
    m_shuffle->setParent(this);
    m_play->setParent(this);
    m_play->setGlyphShadow(0x61, 4);
    m_slider = makeVolumeSlider({.filled = kDeep, .empty = kPlum, .trackHeight = 3, .thumbRadius = 6}, m_still);

    m_panelBox = new QWidget(m_still);
    m_panelBox->setObjectName(QStringLiteral("mysPanel"));
    m_panelBox->setAutoFillBackground(false);
    m_strip = new MySpaceTabStrip(m_panelBox);
    for (int i = 0; i < 3; ++i) {
        auto* t = skinPaintedTab(this, i, m_strip, QStringLiteral("mysTab"));
        t->setPainter([](QPainter& p, const QRectF& r, const SkinPaintedButton* b) {
            if (b->active()) {
                QLinearGradient g(r.topLeft(), r.bottomLeft());
                g.setColorAt(0, QColor::fromRgba(0x33FF1493));
                g.setColorAt(1, QColor::fromRgba(0x1A9B00FF));
                p.fillRect(r, g);
                p.fillRect(QRectF(r.left(), r.bottom() - 2, r.width(), 2), kDeep);
            }
            p.fillRect(QRectF(r.right() - 0.5, r.top(), 0.5, r.height()), QColor::fromRgba(0x80330033));
            QFont f = TextStyle{}.font();
            f.setPixelSize(11);
            f.setItalic(true);
            f.setBold(b->active());
            const QFontMetricsF fm(f);
            QFont heart = f;
            heart.setPixelSize(9);
            const QString mark = QStringLiteral("\u2665 ");
            const double markW = b->active() ? QFontMetricsF(heart).horizontalAdvance(mark) : 0;
            const double textW = fm.horizontalAdvance(b->text());
            double x = r.center().x() - (markW + textW) / 2;
            const double base = r.center().y() + (fm.ascent() - fm.descent()) / 2;
            if (b->active()) {
                p.setFont(heart);
                p.setPen(kDeep);
                p.drawText(QPointF(x, base), mark);
                x += markW;
            }
            p.setFont(f);
            if (b->active()) {
                p.setPen(QColor::fromRgba(0x44FF1493));
                skin_paint::glowRing(p, QPointF(x, base), b->text(), 1);
            }
            p.setPen(b->active() ? kHot : kMauve);
            p.drawText(QPointF(x, base), b->text());
        });
        t->setLookFadeMs(kTabFadeMs);
        m_tabs << t;
    }
    m_panelArea = new QWidget(m_panelBox);
    m_panelArea->setObjectName(QStringLiteral("mysPanels"));
    // All three panels stay alive once built; one shows at a time.
    m_panels = new SkinPanelHost(m_panelArea, true);

    // The keys and texts lie over the twinkling sparkles: each draws its look once.
    skinCacheLooks(this);
    songTexts();
    values();
    relayout();
    ownPanels(m_panels, {m_tabs.begin(), m_tabs.end()});
    showTab(0);
}




QAbstractButton* MySpaceSkin::control(const QString& name) const {
    return skinControlNamed(name, {m_gif, m_picture, m_heart, m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume},
                            {{QStringLiteral("minimise"), m_minimise}, {QStringLiteral("close"), m_close}});
}

QRegion MySpaceSkin::lastTickRegion() const { return m_background->lastTickRegion; }
QList<KeptSubtree*> MySpaceSkin::stillPieces() const { return {m_still, m_coverKeys}; }
int MySpaceSkin::backgroundPaints() const { return m_background->paints; }
int MySpaceSkin::tallestGlowBlit() const { return m_background->tallestGlowBlit; }
int MySpaceSkin::sparklePlacings() const { return m_background->placings; }
int MySpaceSkin::coverStarPlacings() const { return m_coverBlock->starPlacings; }
int MySpaceSkin::glowPicturesDrawn() const { return m_background->glowsDrawn; }
int MySpaceSkin::glowPictures() const {
    int n = 0;
    for (const auto& levels : m_glowLevels) n += int(levels->size());
    return n;
}

int MySpaceSkin::animatedPaints() const { return m_background->paints + m_coverBlock->paints + m_play->paints() + m_shuffle->paints(); }

double MySpaceSkin::sparkleValue() const { return m_clock ? skin_sprites::ramp(m_clock->elapsedMs(), kSparkleMs) : 0.0; }
double MySpaceSkin::pulseValue() const { return m_clock ? skin_sprites::pingPong(m_clock->elapsedMs(), kPulseMs) : 0.0; }

void MySpaceSkin::showTab(int panel) {
    if (panel < 0 || panel > 2) return;
    _selectedTab = panel;
    for (int i = 0; i < m_tabs.size(); ++i) static_cast<SkinPaintedButton*>(m_tabs[i])->setActive(i == panel);
    m_panels->show(panel, data());
}

void MySpaceSkin::tick() {
    // Twenty steps per twinkle (60 ms) look smooth at these sizes.
    const double t = std::floor(sparkleValue() * 20) / 20;
    const double p = skin_sprites::quantise(pulseValue());
    // The picture may load (or turn out letterboxed) after the layout: asked
    // on every tick, like the panel's place.
    // The regions are made again only when one of those boxes changed.
    QWidget* art = m_coverSlot.widget();
    const QRect picture = m_coverSlot.hidesBehind() && art && art->isVisible()
                              ? QRect(m_coverArea->mapTo(this, art->geometry().topLeft()), art->size())
                              : QRect();
    const QRect panel = m_panelBox->isVisible() ? m_panelBox->geometry() : QRect();
    const QRect strip = m_panelBox->isVisible() ? m_strip->geometry().translated(m_panelBox->pos()) : QRect();
    if (picture != m_opaquePicture || panel != m_opaquePanel || strip != m_opaqueStrip || !m_opaqueKnown) {
        m_opaquePicture = picture;
        m_opaquePanel = panel;
        m_opaqueStrip = strip;
        m_opaqueKnown = true;
        ++m_opaqueRegionsMade;
        m_background->underPicture = picture.isNull() ? QRegion() : roundedInside(picture, 4);
        m_background->underPanel = QRegion(panel);
        // The tab strip is opaque too: the play key's glow reaching under it
        // never shows.
        m_background->underPicture += strip;
    }
    m_background->setPhases(t, p);
    m_coverBlock->setTwinkle(t);
    m_play->setPhase(p);
    m_shuffle->setPhase(data().isShuffle ? p : 0);
}

void MySpaceSkin::songTexts() {
    const SongPtr& song = data().song;
    m_headerTitle->setText(song ? song->title : QString());
    m_title->setText(song ? song->title : QString());
    m_album->setText(song && song->album ? QStringLiteral("\u266A ") + *song->album : QString());
    const bool landscape = flags().isLandscape;
    const bool s = !landscape && flags().isShortScreen;
    TextStyle st;
    st.color = kHot;
    st.size = landscape ? 12 : (s ? 12 : 14);
    st.italic = !landscape;
    st.shadows = {TextShadow{QColor::fromRgba(0x88FF1493), QPointF(0, 0), 6}};
    // The artists line stays over the kept picture, a piece of its own: it
    // draws its text live while focused, and text drawn onto a clear
    // picture edges differently from text drawn over the backdrop.
    rebuildArtists(m_artists, st, QStringLiteral("mysArtists"));
}

void MySpaceSkin::values() {
    const PlayerSkinData& d = data();
    const bool small = !flags().isLandscape && flags().isShortScreen;
    const int big = small ? 22 : 28, little = small ? 18 : 22, play = small ? 26 : 32;
    m_heart->setGlyph(skin_glyphs::heart(d.isFavorite), d.isFavorite ? kDeep : kMauve, 15);
    m_heart->setAccessibleName(skin_glyphs::heartName(d.isFavorite));
    m_shuffle->setGlyph(QStringLiteral("shuffle"), d.isShuffle ? kDeep : kMauve, little);
    m_shuffle->setActive(d.isShuffle);
    m_previous->setGlyph(QStringLiteral("skip-previous"), kHot, big);
    m_next->setGlyph(QStringLiteral("skip-next"), kHot, big);
    m_play->setGlyph(skin_glyphs::play(d.isPlaying), Qt::white, play);
    m_play->setAccessibleName(skin_glyphs::playName(d.isPlaying));
    m_repeat->setGlyph(skin_glyphs::repeat(d.repeatMode), skin_glyphs::repeatColor(d.repeatMode), little);
    m_volume->setGlyph(skin_glyphs::volume(d.volume), kHot, little);
    m_slider->setVisible(d.showVolumeSlider);
    m_slider->showValue(d.volume);
    showSeek(m_seek);
    tick();
}

void MySpaceSkin::apply(const Changes& c) {
    if (c.song) songTexts();
    values();
    if (c.song || c.gif || c.slider || c.flags || c.shuffle) relayout();
}

void MySpaceSkin::resizeEvent(QResizeEvent*) { relayout(); }

void MySpaceSkin::_buildHeader() {
    const int W = width();
    m_titleBar->setGeometry(0, 0, W, kTitleBarHeight);
    const int captions = skinCaptionButtons({m_minimise, m_close}, W - 6, (kTitleBarHeight - 24) / 2, QSize(24, 24), 4);
    const int left = 8 + 22 + 6;
    m_headerTitle->setGeometry(left, 0, std::max(0, captions - 8 - left), kTitleBarHeight);
}

void MySpaceSkin::_buildCover(int c) {
    const PlayerSkinData& d = data();
    // A GIF that fails leaves the picture area empty: no cover fallback.
    m_coverSlot.update(d, c, m_coverArea, false);
    m_coverEdge = c;
    const int B = c + 20;
    m_coverArea->resize(B, B);
    if (QWidget* art = m_coverSlot.widget()) {
        art->setGeometry(10, 10, c, c);
        QPainterPath round;
        round.addRoundedRect(QRectF(0, 0, c, c), 4, 4);
        art->setMask(QRegion(round.toFillPolygon().toPolygon()));
        art->lower();
    }
    m_coverBlock->resize(B, B);
    m_coverKeys->resize(B, B);
    m_gif->setGeometry(4, 4, 28, 28);
    m_picture->setGeometry(4 + 28, 4, 28, 28);
    m_heart->setGeometry(B - 4 - 28, 4, 28, 28);
    if (!m_menu) {
        m_menu = skinSongMenu(new SkinMenuGlyph(28, {kHot, QColor::fromRgba(0x66FF1493), kStrip, 4}), d, m_coverKeys);
        m_menu->setObjectName(QStringLiteral("mysSongMenu"));
        m_menu->show();
    }
    m_menu->setGeometry(B - 4 - 28, B - 4 - 28, 28, 28);
    for (QWidget* w : {static_cast<QWidget*>(m_gif), static_cast<QWidget*>(m_picture), static_cast<QWidget*>(m_heart),
                       static_cast<QWidget*>(m_menu)})
        w->raise();
}

void MySpaceSkin::_buildControls(bool small) {
    m_small = small;
    const int big = small ? 22 : 28, little = small ? 18 : 22, play = small ? 26 : 32;
    for (auto* b : {m_shuffle, m_repeat, m_volume}) b->resize(little + 14, little + 14);
    for (auto* b : {m_previous, m_next}) b->resize(big + 14, big + 14);
    m_play->resize(play + 24, play + 24);
    m_slider->resize(small ? 60 : 80, 20);
}

namespace {
// Lays `items` in one centred row in [left, left + width) with `gap`
// between them, vertically centred on a line `height` high at `top`; a row
// wider than the room starts at the left edge (the view clips it).
void centredRow(const QList<QWidget*>& items, int left, int width, int top, int height, int gap) {
    int total = 0;
    for (QWidget* w : items) total += w->width();
    total += gap * std::max<int>(0, int(items.size()) - 1);
    int x = left + std::max(0, (width - total) / 2);
    for (QWidget* w : items) {
        w->move(x, top + (height - w->height()) / 2);
        x += w->width() + gap;
    }
}
}  // namespace

void MySpaceSkin::_buildTabPanel(const QRect& box, bool side) {
    m_panelBox->setGeometry(box);
    m_strip->setGeometry(side ? 1 : 0, 1, std::max(0, box.width() - (side ? 1 : 0)), 30);
    const int tw = m_strip->width() / 3;
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setGeometry(i * tw, 0, i == 2 ? m_strip->width() - 2 * tw : tw, 30);
    m_panelArea->setGeometry(side ? 1 : 0, 31, std::max(0, box.width() - (side ? 1 : 0)), std::max(0, box.height() - 31));
    m_panels->fit();
    // The panel's gradient and top (or left) border are painted by the
    // background, under the panel box.
    const QRectF b = box;
    m_background->fixed << MySpaceBackground::Glow{b, [b, side](QPainter& p, double, const QRect& within) {
        const QRectF in(within);
        QLinearGradient g(b.topLeft(), b.bottomLeft());
        g.setColorAt(0, QColor::fromRgba(0xFF110010));
        g.setColorAt(1, kBgEdge);
        p.fillRect(b & in, g);
        const QRectF rule = side ? QRectF(b.left(), b.top(), 1, b.height()) : QRectF(b.left(), b.top(), b.width(), 1);
        const QRectF shown = rule & in;
        if (!shown.isEmpty()) p.fillRect(shown, QColor::fromRgba(side ? 0x4DFF1493 : 0x66FF1493));
    }};
}

void MySpaceSkin::relayout() {
    m_background->setGeometry(rect());
    m_still->setGeometry(rect());
    m_background->glows.clear();
    m_background->fixed.clear();
    // Every glow keeps one picture per pulse level for its place; a layout
    // that leaves a glow where it was (a new song, a new state) keeps its
    // pictures, so they are not drawn and blurred again.
    std::map<QString, std::shared_ptr<QHash<int, QPixmap>>> before;
    before.swap(m_glowsByPlace);
    m_glowLevels.clear();
    const qreal dpr = devicePixelRatioF();
    const auto levels = [&](const char* kind, const QRectF& shape) {
        const QRect r = shape.toAlignedRect();
        const QString place = QStringLiteral("%1:%2,%3,%4x%5@%6").arg(QLatin1String(kind)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(dpr);
        auto kept = before.find(place);
        auto pictures = kept != before.end() && shape == QRectF(r) ? kept->second : std::make_shared<QHash<int, QPixmap>>();
        m_glowsByPlace[place] = pictures;
        return m_glowLevels.emplace_back(pictures);
    };
    _buildHeader();
    if (flags().isLandscape) _buildLandscape();
    else _buildPortrait();
    m_coverBlock->move(m_coverArea->pos());
    m_coverKeys->move(m_coverArea->pos());
    // Glows of the title star, the cover, the play button and an active
    // shuffle, all following the pulse.
    const QRectF star(8, (kTitleBarHeight - 22) / 2.0, 22, 22);
    m_background->glows << keptGlow(m_background, star.adjusted(-16, -16, 16, 16), [star](QPainter& p, double pulse) {
        const skin_sprites::UnkeptSprites unkept;
        QColor c = alpha(kDeep, 0.4 + 0.4 * pulse);
        const double sigma = (8 + 6 * pulse) / 2;
        const QPixmap s = skin_sprites::sprite(QStringLiteral("msStarHalo:%1").arg(pulse), QSizeF(12, 12), sigma,
                                               p.device()->devicePixelRatioF(), [&](QPainter& c2) {
                                                   c2.setPen(Qt::NoPen);
                                                   c2.setBrush(c);
                                                   c2.drawPath(starPath(QPointF(6, 6), 7, 2.5, -90));
                                               });
        skin_sprites::drawSprite(p, QRectF(star.center() - QPointF(6, 6), QSizeF(12, 12)), sigma, s);
    }, levels("star", star));
    const QRectF block = QRectF(m_coverArea->geometry());
    // The cover's glow, frame and corner stars change only with the pulse:
    // one picture per pulse level for this size, made on first use.
    m_coverGlowLevels = levels("cover", block);
    m_background->glows << keptGlow(m_background, block.adjusted(-46, -46, 46, 46), [block](QPainter& p, double pulse) { drawCoverGlow(p, block, pulse); },
                                    m_coverGlowLevels);
    const QRectF play = QRectF(m_play->geometry());
    m_background->glows << keptGlow(m_background, play.adjusted(-30, -30, 30, 30), [play](QPainter& p, double pulse) {
        circleShadow(p, play, QColor::fromRgba(0x4D9B00FF), 20, -2);
        const skin_sprites::UnkeptSprites unkept;
        circleShadow(p, play, alpha(kDeep, 0.4 + 0.3 * pulse), 16 + 8 * pulse, 2);
    }, levels("play", play));
    if (data().isShuffle) {
        const QRectF sh = QRectF(m_shuffle->geometry());
        m_background->glows << keptGlow(m_background, sh.adjusted(-14, -14, 14, 14), [sh](QPainter& p, double pulse) {
            const skin_sprites::UnkeptSprites unkept;
            roundGlow(p, sh, 6, alpha(kDeep, 0.3 + 0.2 * pulse), 8, 0);
        }, levels("shuffle", sh));
    }
    m_background->glowsChanged();
    m_background->lower();
    m_background->update();
}

void MySpaceSkin::_buildPortrait() {
    const int W = width(), H = height();
    const bool s = flags().isShortScreen;
    const int c = px(portraitCover(H, s));
    int y = kTitleBarHeight + 8;
    _buildCover(c);
    m_coverArea->move((W - m_coverArea->width()) / 2, y);
    y += c + 20 + 10;
    const int side = 20, textW = std::max(0, W - 2 * side);
    m_decoTop->show();
    m_decoBottom->show();
    m_decoTop->setGeometry(side, y, textW, 14);
    y += 14 + 4;
    SkinTextLook tl;
    tl.style.size = s ? 16 : 20;
    tl.style.weight = 700;
    tl.style.italic = true;
    tl.style.color = Qt::white;
    tl.style.shadows = {TextShadow{QColor::fromRgba(0x669B00FF), QPointF(0, 1), 12}};
    tl.glow = QColor::fromRgba(0x88FF1493);
    tl.maxLines = 2;
    tl.align = Qt::AlignHCenter | Qt::AlignTop;
    m_title->setLook(tl);
    m_title->setGeometry(side, y, textW, m_title->heightForWidth(textW));
    y += m_title->height() + 4;
    if (m_artists) {
        const int h = px((s ? 12 : 14) * 1.4 + 4);
        m_artists->setGeometry(side, y, textW, h);
        y += h;
    }
    const bool album = data().song && data().song->album;
    m_album->setVisible(album);
    if (album) {
        SkinTextLook al;
        al.style.size = 11;
        al.style.italic = true;
        al.style.color = kLilac;
        al.align = Qt::AlignHCenter | Qt::AlignVCenter;
        m_album->setLook(al);
        m_album->setGeometry(side, y, textW, 16);
        y += 16;
    }
    y += 4;
    m_decoBottom->setGeometry(side, y, textW, 14);
    y += 14 + 6;
    m_seek->setGeometry(side, y, textW, LoopableProgressBar::kHeight);
    y += LoopableProgressBar::kHeight + 4;
    _buildControls(s);
    QList<QWidget*> row{m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume};
    if (data().showVolumeSlider) row << m_slider;
    centredRow(row, 8, std::max(0, W - 16), y, m_play->height(), s ? 4 : 6);
    y += m_play->height() + 6;
    _buildTabPanel(QRect(0, y, W, std::max(0, H - y)), false);
}

void MySpaceSkin::_buildLandscape() {
    const int W = width(), H = height();
    const int T = px(landscapePanel(W));
    const int L = std::max(0, W - T);
    _buildControls(false);
    const int below = 12 + LoopableProgressBar::kHeight + 4 + m_play->height();
    const int room = H - kTitleBarHeight - 16;
    // The cover gives way before the seek bar and controls leave the view.
    const int c = px(skinClamp(landscapeCover(H), 60, room - below - 20));
    _buildCover(c);
    const int B = c + 20;
    const int margin = 16;
    const int colX = margin + B + 16;
    const int colW = std::max(0, L - margin - colX);
    SkinTextLook tl;
    tl.style.size = 20;
    tl.style.weight = 700;
    tl.style.italic = true;
    tl.style.color = Qt::white;
    tl.style.shadows = {TextShadow{QColor::fromRgba(0x669B00FF), QPointF(0, 1), 12}};
    tl.glow = QColor::fromRgba(0x88FF1493);
    tl.maxLines = 2;
    tl.align = Qt::AlignLeft | Qt::AlignTop;
    m_title->setLook(tl);
    m_title->resize(colW, m_title->heightForWidth(colW));
    const bool album = data().song && data().song->album;
    m_album->setVisible(album);
    SkinTextLook al;
    al.style.size = 13;
    al.style.color = kLilac;
    al.align = Qt::AlignLeft | Qt::AlignVCenter;
    m_album->setLook(al);
    int colH = m_title->height() + (album ? 4 + 18 : 0) + (m_artists ? 22 : 0);
    const int rowH = std::max(B, colH);
    const int blockH = rowH + below;
    int y = kTitleBarHeight + 8 + std::max(0, (room - blockH) / 2);
    m_coverArea->move(margin, y + (rowH - B) / 2);
    int cy = y + (rowH - colH) / 2;
    m_title->move(colX, cy);
    cy += m_title->height();
    if (album) {
        cy += 4;
        m_album->setGeometry(colX, cy, colW, 18);
        cy += 18;
    }
    if (m_artists) m_artists->setGeometry(colX, cy, colW, 22);
    m_decoTop->hide();
    m_decoBottom->hide();
    y += rowH + 12;
    m_seek->setGeometry(margin, y, std::max(0, L - 2 * margin), LoopableProgressBar::kHeight);
    y += LoopableProgressBar::kHeight + 4;
    QList<QWidget*> row{m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume};
    if (data().showVolumeSlider) row << m_slider;
    centredRow(row, 8, std::max(0, L - 16), y, m_play->height(), 6);
    _buildTabPanel(QRect(L, kTitleBarHeight, T, std::max(0, H - kTitleBarHeight)), true);
}

QList<QRect> MySpaceSkin::chipKeepsOff() const { return {boxOf(m_minimise), boxOf(m_close)}; }
