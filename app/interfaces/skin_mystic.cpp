#include "interfaces/skin_mystic.h"
#include "interfaces/skin_paint.h"
#include "interfaces/skin_sprites.h"
#include "theme/app_icons.h"
#include "widgets/kept_subtree.h"
#include "widgets/progress_bar.h"
#include "widgets/song_context_menu.h"

#include <QFile>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {
const QColor kBrass = QColor::fromRgba(0xFFC89D57);
const QColor kGold = QColor::fromRgba(0xFFE3C17D);
const QColor kParchment = QColor::fromRgba(0xFFF1DFC0);
const QColor kPlaque = QColor::fromRgba(0xFF1A1714);
const QColor kBronze = QColor::fromRgba(0xFF6C5942);
const QColor kBlood = QColor::fromRgba(0xFF6F1712);
const QColor kActiveIcon = QColor::fromRgba(0xFFFFE0C2);

QString g_wallPath = QStringLiteral(":/skins/medieval/fondo.jpg");

using skin_units::px;
using skin_units::at;

QPainterPath shieldPath(double W, double H) {
    QPainterPath p;
    p.moveTo(0.18 * W, 0.10 * H);
    p.quadTo(0.5 * W, 0.02 * H, 0.82 * W, 0.10 * H);
    p.lineTo(0.88 * W, 0.26 * H);
    p.lineTo(0.88 * W, 0.58 * H);
    p.quadTo(0.88 * W, 0.78 * H, 0.5 * W, 0.96 * H);
    p.quadTo(0.12 * W, 0.78 * H, 0.12 * W, 0.58 * H);
    p.lineTo(0.12 * W, 0.26 * H);
    p.closeSubpath();
    return p;
}

QPainterPath archClip(double w, double h) {
    QPainterPath p;
    p.moveTo(0, h);
    p.lineTo(0, 0.34 * h);
    p.quadTo(0.08 * w, 0.08 * h, 0.5 * w, 0);
    p.quadTo(0.92 * w, 0.08 * h, w, 0.34 * h);
    p.lineTo(w, h);
    p.closeSubpath();
    return p;
}

// A soft shadow of any path, as a cached sprite keyed by `key`.
void pathShadow(QPainter& p, const QString& key, const QPainterPath& path, const QColor& color, double sigma, QPointF offset) {
    const QRectF b = path.boundingRect();
    const QPixmap s = skin_sprites::sprite(key, b.size(), sigma, p.device()->devicePixelRatioF(), [&](QPainter& c) {
        c.setPen(Qt::NoPen);
        c.setBrush(color);
        c.drawPath(path.translated(-b.topLeft()));
    });
    skin_sprites::drawSprite(p, b.translated(offset), sigma, s);
}

// The heater shield of every key: shadow, iron or red fill, brass or light
// edge, and the ember glow of an active one (fire as sampled at build).
void shieldPaint(QPainter& p, const QRectF& r, bool a, double f, bool down) {
    const double W = r.width(), H = r.height();
    const QPainterPath path = shieldPath(W, H);
    pathShadow(p, QStringLiteral("mysticShieldShadow"), path, at(Qt::black, 0.9), 4, QPointF(0, 4));
    QLinearGradient g(QPointF(W / 2, 0), QPointF(W / 2, H));
    const QRgb fill[2][3] = {{0xFF2E2822, 0xFF17130F, 0xFF0E0B08}, {0xFF8A241B, 0xFF4D0C08, 0xFF220302}};
    for (int i = 0; i < 3; ++i) g.setColorAt(i / 2.0, QColor::fromRgba(fill[a ? 1 : 0][i]));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(path);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(at(a ? QColor::fromRgba(0xFFFFD49A) : kBrass, 0.9), 1.8));
    p.drawPath(path);
    p.setPen(QPen(at(Qt::white, 0.03), 1));
    p.drawPath(path);
    if (a) {
        const double o = 0.10 + 0.12 * skin_sprites::quantise(f);
        pathShadow(p, QStringLiteral("mysticShieldGlow:%1").arg(o), path, at(QColor::fromRgba(0xFFFF7A4B), o), 10, {});
    }
    if (down) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 224, 164, 40));
        p.drawPath(path);
    }
}
void shieldLook(QPainter& p, const QRectF& r, const SkinPaintedButton* b) { shieldPaint(p, r, b->active(), b->phase(), b->isDown()); }

// The blood-red play button: its glow follows the fire.
void playLook(QPainter& p, const QRectF& r, const SkinPaintedButton* b) {
    const double f = b->phase();
    const double D = std::min(r.width(), r.height()) - 28;
    const QRectF disc(r.center().x() - D / 2, r.center().y() - D / 2, D, D);
    QPainterPath circle;
    circle.addEllipse(disc);
    pathShadow(p, QStringLiteral("mysticPlayShadow"), circle, at(Qt::black, 0.75), 8, QPointF(0, 8));
    const double blur = 18 + 8 * f;
    pathShadow(p, QStringLiteral("mysticPlayGlow:%1").arg(blur), circle, at(kBlood, 0.45), blur / 2, {});
    QRadialGradient g(disc.center(), D / 2);
    g.setColorAt(0, kBlood);
    g.setColorAt(0.5, QColor::fromRgba(0xFF3A0907));
    g.setColorAt(1, QColor::fromRgba(0xFF160404));
    p.setBrush(g);
    p.setPen(QPen(kGold, 2.4));
    p.drawEllipse(disc.adjusted(1.2, 1.2, -1.2, -1.2));
}

// The dark box with brass trim behind the title (or empty, in landscape).
void plaqueBox(QPainter& p, const QRectF& box, double radius, double fill, double edgeWidth, const QColor& edge,
               double shadowAlpha, double shadowDy, double shadowBlur) {
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    pathShadow(p, QStringLiteral("mysticPlaqueShadow:%1:%2").arg(radius).arg(shadowAlpha), path, at(Qt::black, shadowAlpha),
               shadowBlur / 2, QPointF(0, shadowDy));
    p.setPen(Qt::NoPen);
    p.setBrush(at(kPlaque, fill));
    p.drawPath(path);
    p.setPen(QPen(edge, edgeWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}
void panelDecor(QPainter& p, const QRectF& r) {
    const double W = r.width(), H = r.height();
    p.setPen(QPen(at(kBrass, 0.18), 1));
    p.drawLine(QPointF(r.left() + 12, r.top() + 0.22 * H), QPointF(r.left() + W - 12, r.top() + 0.22 * H));
    p.drawLine(QPointF(r.left() + 12, r.top() + 0.78 * H), QPointF(r.left() + W - 12, r.top() + 0.78 * H));
    p.setPen(Qt::NoPen);
    p.setBrush(at(kBrass, 0.35));
    p.drawEllipse(QPointF(r.left() + 16, r.top() + H / 2), 2.5, 2.5);
    p.drawEllipse(QPointF(r.left() + W - 16, r.top() + H / 2), 2.5, 2.5);
}
}  // namespace

// ---------------------------------------------------------------------------

QString MysticSkin::wallPicturePath() { return g_wallPath; }
void MysticSkin::setWallPicturePathForTests(const QString& path) { g_wallPath = path; }

MysticSkin::Ember MysticSkin::ember(int i, double t, double W, double H) {
    double p = i / double(kEmbers) + t;
    p -= std::floor(p);
    const double life = std::clamp(1 - p, 0.0, 1.0);
    Ember e;
    e.centre = QPointF((0.5 + 0.5 * std::sin(31.73 * i)) * W + 14 * std::sin(i + 9 * t), H - 0.95 * p * H);
    e.radius = 1.2 + 0.35 * (i % 5);
    e.alpha = int(std::lround(255 * 0.22 * life));
    return e;
}

QString MysticSkin::songKey(const Song& song) {
    const QString artists = song.artist_es ? song.artist_es->join(QStringLiteral("\u001F")) : QStringLiteral("\u0000null");
    return song.title + QStringLiteral("__") + artists;
}

QSizeF MysticSkin::portraitArtwork(double W) {
    const double w = skinClamp(0.72 * W, 120, 200);
    return {w, skinClamp(1.02 * w, 140, 260)};
}
QSizeF MysticSkin::landscapeArtwork(double H) {
    const double h = skinClamp(0.58 * H, 260, 420);
    return {skinClamp(0.84 * h, 220, 360), h};
}

QImage MysticSkin::stoneWall(QSize size, int* blocks) {
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor::fromRgba(0xFF0A0908));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Seeded afresh each time: the same size always gives the same wall.
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> shade(0, 17);
    int n = 0;
    const int W = size.width(), H = size.height();
    for (int y = 0; y < H + 46; y += 46) {
        const int r = y / 46;
        for (int x = (r % 2 == 1) ? 0 : -45; x < W + 90; x += 88) {
            const int k = shade(gen);
            QPainterPath block;
            block.addRoundedRect(QRectF(x, y, 82, 42), 4, 4);
            p.fillPath(block, QColor(18 + k, 16 + k, 13 + k));
            p.setPen(QPen(QColor(0, 0, 0, 61), 1));
            p.drawPath(block);
            ++n;
        }
    }
    if (blocks) *blocks = n;
    return img;
}

namespace {
int g_emberSprites = 0;  // ember pictures made, for tests

// An ember is a small disc drawn at full strength once per size and eighth
// of a pixel of its centre's place, then blended at its alpha: a step
// copies 44 small pictures instead of anti-aliasing 44 ellipses. The
// place is rounded to an eighth of a pixel, which moves an edge pixel's
// blend by a few levels of a faint ember at most.
class EmberSprites {
public:
    static constexpr int kSub = 8;
    static constexpr int kReach = 4;  // the disc's centre from the picture's corner
    // Draws the ember at `centre` (radius `radius`, alpha 0..255).
    void draw(QPainter& p, QPointF centre, double radius, int alpha) {
        if (alpha <= 0) return;
        const qreal dpr = p.device()->devicePixelRatioF();
        if (dpr != m_dpr) {
            m_sprites.clear();
            m_dpr = dpr;
        }
        double x = std::floor(centre.x()), y = std::floor(centre.y());
        int sx = int(std::lround((centre.x() - x) * kSub)), sy = int(std::lround((centre.y() - y) * kSub));
        if (sx == kSub) sx = 0, x += 1;
        if (sy == kSub) sy = 0, y += 1;
        const int key = (int(std::lround(radius * 100)) * kSub + sx) * kSub + sy;
        auto it = m_sprites.constFind(key);
        if (it == m_sprites.cend()) it = m_sprites.insert(key, make(radius, sx, sy, dpr));
        p.setOpacity(alpha / 255.0);
        p.drawImage(QPointF(x - kReach, y - kReach), *it);
        p.setOpacity(1);
    }

private:
    static QImage make(double radius, int sx, int sy, qreal dpr) {
        ++g_emberSprites;
        const int side = 2 * kReach + 2;
        QImage img(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter c(&img);
        c.setRenderHint(QPainter::Antialiasing);
        c.setPen(Qt::NoPen);
        c.setBrush(QColor(0xFF, 0xA2, 0x3A));
        c.drawEllipse(QPointF(kReach + double(sx) / kSub, kReach + double(sy) / kSub), radius, radius);
        return img;
    }
    QHash<int, QImage> m_sprites;
    qreal m_dpr = 0;
};

// A box's look at each level of the fire, drawn once per size and level
// (on first use) and copied after, and the part where two levels' looks
// differ: a step of the fire copies one picture into only the pixels it
// changes, instead of blending blurred glows over the whole box.
class LevelPictures {
public:
    using Draw = std::function<void(QPainter&, int level)>;
    LevelPictures(bool opaque, Draw draw) : m_opaque(opaque), m_draw(std::move(draw)) {}
    // The box in the owner's coordinates; a new box, pixel ratio or
    // `stale` drops the pictures.
    void place(const QRect& box, qreal dpr, bool stale = false) {
        if (!stale && box == m_box && dpr == m_dpr) return;
        m_box = box;
        m_dpr = dpr;
        m_pictures.clear();
        m_changes.clear();
    }
    const QRect& box() const { return m_box; }
    QPixmap at(int level) {
        auto it = m_pictures.constFind(level);
        if (it != m_pictures.cend()) return *it;
        QPixmap pm((QSizeF(m_box.size()) * m_dpr).toSize().expandedTo(QSize(1, 1)));
        pm.setDevicePixelRatio(m_dpr);
        if (!m_opaque) pm.fill(Qt::transparent);
        {
            QPainter c(&pm);
            c.translate(-m_box.topLeft());
            m_draw(c, level);
        }
        m_pictures.insert(level, pm);
        return pm;
    }
    // The bounding box (owner's coordinates) of the pixels that differ
    // between the looks of levels `a` and `b`; all of the box for an
    // unknown level.
    QRect changed(int a, int b) {
        if (m_box.isEmpty() || a == b) return {};
        if (a < 0 || b < 0) return m_box;
        const int key = std::min(a, b) * 1024 + std::max(a, b);
        auto it = m_changes.constFind(key);
        if (it != m_changes.cend()) return *it;
        const QImage x = at(a).toImage(), y = at(b).toImage();
        int top = -1, bottom = -1, left = x.width(), right = -1;
        for (int row = 0; row < x.height(); ++row) {
            const auto* u = reinterpret_cast<const QRgb*>(x.constScanLine(row));
            const auto* v = reinterpret_cast<const QRgb*>(y.constScanLine(row));
            if (std::memcmp(u, v, size_t(x.width()) * sizeof(QRgb)) == 0) continue;
            if (top < 0) top = row;
            bottom = row;
            int l = 0, r = x.width() - 1;
            while (u[l] == v[l]) ++l;
            while (u[r] == v[r]) --r;
            left = std::min(left, l);
            right = std::max(right, r);
        }
        QRect out;
        if (top >= 0) {
            // Device pixels to the owner's pixels, grown to whole ones.
            out = QRectF(left / m_dpr, top / m_dpr, (right + 1 - left) / m_dpr, (bottom + 1 - top) / m_dpr)
                      .toAlignedRect()
                      .translated(m_box.topLeft()) &
                  m_box;
        }
        m_changes.insert(key, out);
        return out;
    }
    // Copies level `level`'s look into `region` (clipped to the box).
    void draw(QPainter& p, const QRegion& region, int level) {
        const QRegion part = region & m_box;
        if (part.isEmpty()) return;
        const QPixmap look = at(level);
        p.save();
        p.translate(m_box.topLeft());
        skin_paint::copyLook(p, part.translated(-m_box.topLeft()), look);
        p.restore();
    }
    int pictures() const { return int(m_pictures.size()); }

private:
    bool m_opaque;
    Draw m_draw;
    QRect m_box;
    qreal m_dpr = 0;
    QHash<int, QPixmap> m_pictures;
    QHash<int, QRect> m_changes;
};

// Draws `base` (by `render`) when `w`'s size or pixel ratio changed, and
// places the level pictures in `boxes` (within `w`; a new base drops
// them). False while `w` has no size.
bool readyLayers(QWidget* w, QPixmap& base, const std::function<void(qreal)>& render, std::vector<LevelPictures>& pictures,
                 const QList<QRect>& boxes) {
    if (w->size().isEmpty()) return false;
    const qreal dpr = w->devicePixelRatioF();
    const bool fresh = base.size() != w->size() * dpr;
    if (fresh) render(dpr);
    for (size_t i = 0; i < pictures.size() && i < size_t(boxes.size()); ++i) pictures[i].place(boxes[int(i)] & w->rect(), dpr, fresh);
    return true;
}

// The fire's eight levels.
constexpr int kFireLevels = 8;
int fireLevel(double quantised) { return quantised < 0 ? -1 : int(std::lround(quantised * (kFireLevels - 1))); }
}  // namespace

// The hall behind everything: wall (picture or painted blocks) and veil,
// cached per size, with each torch's glow laid on it once per fire level;
// the embers over them, repainted on a tick only in their own small boxes,
// and the torches only where a new fire level changes a pixel.
class MysticBackground : public QWidget {
public:
    explicit MysticBackground(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("mysticBackground"));
        for (int i = 0; i < 2; ++i)
            m_torches.emplace_back(true, [this](QPainter& c, int level) { drawTorches(c, level); });
    }
    bool pictureShown = false;
    int paints = 0;
    // Plaques and panels painted under the layout (they never animate).
    QList<std::function<void(QPainter&)>> fixed;
    void setPhases(double embers, double fire) {
        QRegion dirty;
        const double q = skin_sprites::quantise(fire, kFireLevels);
        if (q != m_fire) {
            const int from = fireLevel(m_fire);
            m_fire = q;
            if (ready()) {
                for (LevelPictures& t : m_torches) dirty += t.changed(from, fireLevel(q));
            }
        }
        // What the song's picture hides is not repainted: that would
        // repaint the picture (and the frame under it) too.
        if (!dirty.isEmpty()) dirty -= m_hidden;
        if (embers != m_embers) {
            dirty += emberStep(m_embers, embers);
            m_embers = embers;
        }
        if (!dirty.isEmpty()) update(dirty);
    }
    void setHidden(const QRegion& hidden) {
        if (hidden == m_hidden) return;
        if (!(m_hidden - hidden).isEmpty()) update(m_hidden - hidden);
        m_hidden = hidden;
        m_emberSteps.clear();
    }
    // How many embers' step regions were worked out, all halls.
    static inline int s_emberSteps = 0;
    void invalidate() {
        m_base = QPixmap();
        update();
    }
    int glowPictures() const { return m_torches[0].pictures() + m_torches[1].pictures(); }

protected:
    QRect emberBox(int i, double t) const { return t < 0 ? QRect() : emberBox(MysticSkin::ember(i, t, width(), height())); }
    static QRect emberBox(const MysticSkin::Ember& e) {
        const double r = e.radius + 1.5;
        return QRectF(e.centre.x() - r, e.centre.y() - r, 2 * r, 2 * r).toAlignedRect();
    }
    QList<QRectF> torchBoxes() const {
        const double R = 58 + skin_sprites::pad(26);
        QList<QRectF> out;
        for (double fx : {0.12, 0.88}) {
            const QPointF c(fx * width(), 0.42 * height());
            out << QRectF(c.x() - R, c.y() - R, 2 * R, 2 * R);
        }
        return out;
    }
    // The wall and the torches' pictures for the current size, made when
    // missing; false while the widget has no size.
    bool ready() {
        if (!m_base.isNull() && m_placedFor == size() && m_base.size() == size() * devicePixelRatioF()) return true;
        QList<QRect> boxes;
        for (const QRectF& b : torchBoxes()) boxes << b.toAlignedRect();
        const bool ok = readyLayers(this, m_base, [this](qreal dpr) { render(dpr); }, m_torches, boxes);
        m_placedFor = ok ? size() : QSize();
        return ok;
    }
    // What the embers repaint from step `from` to step `to` (fractions of
    // their run, in 150ths), what is hidden left out. The embers' places
    // depend on the step alone, so each run of ten seconds asks for the
    // same regions: each is worked out once (of its forty-odd boxes) and
    // handed to Qt as it is, instead of built and cut again every step.
    QRegion emberStep(double from, double to) {
        if (m_stepsFor != size()) {
            m_emberSteps.clear();
            m_stepsFor = size();
        }
        // A run's every step forward at once (a few milliseconds once per
        // size), then any other pair the clock asks for.
        if (m_emberSteps.isEmpty() && from >= 0)
            for (int k = 0; k < 150; ++k) emberRegion(k / 150.0, ((k + 1) % 150) / 150.0);
        return emberRegion(from, to);
    }
    QRegion emberRegion(double from, double to) {
        const int key = int(std::lround(from * 150)) * 1024 + int(std::lround(to * 150));
        auto it = m_emberSteps.constFind(key);
        if (it != m_emberSteps.cend()) return *it;
        ++s_emberSteps;
        // An ember's old and new places overlap (it climbs a few pixels
        // a step): one box around both, half the rectangles to merge.
        QRegion dirty;
        for (int i = 0; i < MysticSkin::kEmbers; ++i) {
            const QRect was = emberBox(i, from), now = emberBox(i, to);
            if (was.intersects(now)) dirty += was | now;
            else dirty += QRegion(was) + now;
        }
        dirty -= m_hidden;
        // A clock that skips or repeats steps adds a few pairs; far more
        // means something else drives the phase.
        if (m_emberSteps.size() >= 1024) m_emberSteps.clear();
        return *m_emberSteps.insert(key, dirty);
    }
    // Both torches' glows (two rings of light around each torch point) at
    // fire level `level`, over the wall.
    void drawTorches(QPainter& p, int level) {
        const qreal dpr = devicePixelRatioF();
        p.drawPixmap(QPointF(0, 0), m_base);
        p.setRenderHint(QPainter::Antialiasing);
        const double f = double(level) / (kFireLevels - 1);
        const double W = width(), H = height();
        const double R1 = 48 + 10 * f, R2 = 24 + 6 * f;
        const QPixmap torch = skin_sprites::sprite(QStringLiteral("mysticTorch:%1").arg(f), QSizeF(2 * R1, 2 * R1), 26, dpr,
                                                   [&](QPainter& c) {
                                                       c.setPen(Qt::NoPen);
                                                       c.setBrush(at(QColor::fromRgba(0xFFFF8F23), 0.06 + 0.05 * f));
                                                       c.drawEllipse(QPointF(R1, R1), R1, R1);
                                                       c.setBrush(at(QColor::fromRgba(0xFFFFC15B), 0.04 + 0.04 * f));
                                                       c.drawEllipse(QPointF(R1, R1), R2, R2);
                                                   });
        for (double fx : {0.12, 0.88}) skin_sprites::drawSprite(p, QRectF(fx * W - R1, 0.42 * H - R1, 2 * R1, 2 * R1), 26, torch);
    }
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        if (!ready()) return;
        QPainter p(this);
        const QRegion& region = e->region();
        const int level = std::max(0, fireLevel(m_fire));
        QRegion torches;
        for (const LevelPictures& t : m_torches) torches += t.box();
        skin_paint::copyLook(p, region - torches, m_base);
        for (LevelPictures& t : m_torches) t.draw(p, region, level);
        // The embers' places at this step, worked out once for all the
        // paints of the step (the frame's band repaints under it too).
        const double t = std::max(0.0, m_embers);
        if (m_placedEmbers != t || m_placedEmbersFor != size()) {
            m_placedEmbers = t;
            m_placedEmbersFor = size();
            m_emberPlaces.clear();
            for (int i = 0; i < MysticSkin::kEmbers; ++i) {
                const auto em = MysticSkin::ember(i, t, width(), height());
                if (em.alpha > 0) m_emberPlaces.push_back({em, emberBox(em)});
            }
        }
        const QRect bounds = region.boundingRect();
        for (const auto& [em, box] : m_emberPlaces) {
            if (!bounds.intersects(box) || !region.intersects(box)) continue;
            m_emberSprites.draw(p, em.centre, em.radius, em.alpha);
        }
        p.setRenderHint(QPainter::Antialiasing);
        for (const auto& paint : fixed) paint(p);
    }

private:
    void render(qreal dpr) {
        m_base = QPixmap(size() * dpr);
        m_base.setDevicePixelRatio(dpr);
        QPainter p(&m_base);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF all = rect();
        QImageReader reader(MysticSkin::wallPicturePath());
        const QImage picture = reader.read();
        pictureShown = !picture.isNull();
        if (pictureShown) {
            // Scaled to cover the whole area, the overflow cropped.
            const QSizeF s = QSizeF(picture.size()).scaled(all.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF((all.width() - s.width()) / 2, (all.height() - s.height()) / 2, s.width(), s.height()), picture);
        } else {
            p.drawImage(QPointF(0, 0), MysticSkin::stoneWall(size()));
        }
        QLinearGradient veil(0, 0, 0, all.height());
        const double o[4] = {0.2, 0.35, 0.75, 0.95};
        for (int i = 0; i < 4; ++i) veil.setColorAt(i / 3.0, at(Qt::black, o[i]));
        p.fillRect(all, veil);
    }
    QPixmap m_base;
    std::vector<LevelPictures> m_torches;
    EmberSprites m_emberSprites;
    QRegion m_hidden;
    QHash<int, QRegion> m_emberSteps;
    QSize m_stepsFor, m_placedFor, m_placedEmbersFor;
    std::vector<std::pair<MysticSkin::Ember, QRect>> m_emberPlaces;
    double m_placedEmbers = -1;
    double m_embers = -1, m_fire = -1;
};

// The arch frame behind the artwork: body, edges and the arch line (cached
// per size), the fire glows and the light band over them. Only the moving
// layers repaint, and only where the artwork does not hide them: a repaint
// under the artwork would repaint the artwork too.
class MysticFrame : public QWidget {
public:
    explicit MysticFrame(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("mysticFrame"));
        for (int i = 0; i < 2; ++i) m_glows.emplace_back(false, [this](QPainter& c, int level) { drawGlows(c, level); });
    }
    void setPhases(double fire, double pulse) {
        // Eight fire levels and 24 band positions per run: the layers move
        // a dozen times a second, not thirty.
        const double f = skin_sprites::quantise(fire, kFireLevels);
        const double band = std::floor(pulse * 24) / 24;
        if (f == m_fire && band == m_pulse) return;
        if (m_fire < 0 || m_pulse < 0) {
            m_fire = f;
            m_pulse = band;
            update();
            return;
        }
        QRegion dirty;
        if (f != m_fire) {
            const int from = fireLevel(m_fire);
            m_fire = f;
            if (ready()) {
                for (LevelPictures& g : m_glows) dirty += g.changed(from, fireLevel(f));
            }
        }
        if (band != m_pulse) {
            dirty += bandBox();
            m_pulse = band;
            dirty += bandBox();
        }
        dirty -= m_hidden;
        if (!dirty.isEmpty()) update(dirty);
    }
    // What the artwork hides of the frame (its own coordinates); empty
    // while it shows none.
    void setHidden(const QRegion& hidden) {
        if (hidden == m_hidden) return;
        // Layers under what no longer hides them may be stale.
        if (!(m_hidden - hidden).isEmpty()) update(m_hidden - hidden);
        m_hidden = hidden;
    }
    double bandLeft() const { return (0.2 + 0.6 * std::max(0.0, m_pulse)) * width(); }
    int paints = 0;
    int glowPictures() const { return m_glows[0].pictures() + m_glows[1].pictures(); }

protected:
    QRect bandBox() const { return QRectF(bandLeft(), 0, 10, height()).toAlignedRect(); }
    QList<QRect> glowBoxes() const {
        // The largest glow with its blur's reach: a box short of it left
        // the glow's tails of the fire level before on screen.
        const double R = 34 + 8 + skin_sprites::pad(18);
        QList<QRect> out;
        for (double fx : {0.13, 0.87})
            out << QRectF(fx * width() - R, 0.58 * height() - R, 2 * R, 2 * R).toAlignedRect();
        return out;
    }
    void resizeEvent(QResizeEvent*) override {
        m_base = QPixmap();
        m_bands.clear();
    }
    // The light band at its place, on a clear picture from the whole pixel
    // left of it, as tall as the frame: one per place and size.
    QPixmap bandPicture() {
        const int key = int(std::lround(std::max(0.0, m_pulse) * 24));
        auto it = m_bands.constFind(key);
        if (it != m_bands.cend()) return *it;
        const qreal dpr = devicePixelRatioF();
        const double left = bandLeft(), x = std::floor(left);
        QImage img((QSizeF(std::ceil(left + 10) - x, height()) * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter c(&img);
        c.setRenderHint(QPainter::Antialiasing);
        c.fillRect(QRectF(left - x, 0, 10, height()), at(QColor::fromRgba(0xFFFFE0A4), 0.05));
        c.end();
        QPixmap pm = QPixmap::fromImage(img);
        pm.setDevicePixelRatio(dpr);
        return *m_bands.insert(key, pm);
    }
    // The frame's picture and its glows' pictures for the current size,
    // made when missing; false while the frame has no size.
    bool ready() {
        if (!m_base.isNull() && m_placedFor == size() && m_base.size() == size() * devicePixelRatioF()) return true;
        const bool ok = readyLayers(this, m_base, [this](qreal dpr) { render(dpr); }, m_glows, glowBoxes());
        m_placedFor = ok ? size() : QSize();
        return ok;
    }
    // The frame with both fire glows at level `level`.
    void drawGlows(QPainter& p, int level) {
        const qreal dpr = devicePixelRatioF();
        p.drawPixmap(QPointF(0, 0), m_base);
        p.setRenderHint(QPainter::Antialiasing);
        const double W = width(), H = height();
        const double f = double(level) / (kFireLevels - 1);
        const double R = 34 + 8 * f;
        const QPixmap glow = skin_sprites::sprite(QStringLiteral("mysticFrameGlow:%1").arg(f), QSizeF(2 * R, 2 * R), 18,
                                                  dpr, [&](QPainter& c) {
                                                      c.setPen(Qt::NoPen);
                                                      c.setBrush(at(QColor::fromRgba(0xFFFF9626), 0.08 + 0.06 * f));
                                                      c.drawEllipse(QPointF(R, R), R, R);
                                                  });
        for (double fx : {0.13, 0.87}) skin_sprites::drawSprite(p, QRectF(fx * W - R, 0.58 * H - R, 2 * R, 2 * R), 18, glow);
    }
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        if (!ready()) return;
        QPainter p(this);
        const QRegion& region = e->region();
        const int level = std::max(0, fireLevel(m_fire));
        // The glows' boxes may overlap on a narrow frame: each part of the
        // repaint gets one copy (both pictures hold both glows).
        QRegion rest = region;
        for (LevelPictures& g : m_glows) {
            g.draw(p, rest, level);
            rest -= g.box();
        }
        skin_paint::copyLook(p, rest, m_base);
        // The band is as tall as the frame: copied from its picture (a
        // tall rectangle under its own clip), since Qt hands an
        // anti-aliased fill or a clipped copy that tall to its helper
        // threads, whose wake-ups cost more than the drawing.
        const QPixmap band = bandPicture();
        const QPoint origin(int(std::floor(bandLeft())), 0);
        const QRegion part = region & QRect(origin, band.deviceIndependentSize().toSize());
        if (part.isEmpty()) return;
        p.translate(origin);
        skin_paint::copyLook(p, part.translated(-origin), band);
    }
private:
    void render(qreal dpr) {
        m_base = QPixmap(size() * dpr);
        m_base.setDevicePixelRatio(dpr);
        m_base.fill(Qt::transparent);
        QPainter p(&m_base);
        p.setRenderHint(QPainter::Antialiasing);
        const double W = width(), H = height();
        QPainterPath body;
        body.addRoundedRect(QRectF(0, 0, W, H).adjusted(2.25, 2.25, -2.25, -2.25), 26, 26);
        p.fillPath(body, at(QColor::fromRgba(0xFF0D0B09), 0.9));
        p.setPen(QPen(QColor::fromRgba(0xFF3A3127), 4.5));
        p.drawPath(body);
        p.setPen(QPen(at(kBrass, 0.32), 1.4));
        p.drawRoundedRect(QRectF(5, 5, W - 10, H - 10), 21, 21);
        QPainterPath arch;
        arch.moveTo(0.11 * W, 0.81 * H);
        arch.lineTo(0.11 * W, 0.32 * H);
        arch.quadTo(0.18 * W, 0.08 * H, 0.5 * W, 0.03 * H);
        arch.quadTo(0.82 * W, 0.08 * H, 0.89 * W, 0.32 * H);
        arch.lineTo(0.89 * W, 0.81 * H);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(0xFF3C342C), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(arch);
        p.setPen(QPen(at(kBrass, 0.42), 1.6));
        p.drawPath(arch);
    }
    QPixmap m_base;
    std::vector<LevelPictures> m_glows;
    QHash<int, QPixmap> m_bands;
    QRegion m_hidden;
    QSize m_placedFor;
    double m_fire = -1, m_pulse = -1;
};

namespace {
int g_lookRenders = 0;  // the still looks drawn, for tests

// The still looks drawn through the kit's `paintFromLook`, counted.
void paintFromLook(QWidget* w, const QRegion& region, QPixmap& look, bool stale, const std::function<void(QPainter&)>& paint) {
    if (skin_paint::paintFromLook(w, region, look, stale, paint)) ++g_lookRenders;
}
}  // namespace

// The song plaque (and the empty header plaque in landscape).
class MysticPlaque : public QWidget {
public:
    static constexpr int kMargin = 18;
    explicit MysticPlaque(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    bool header = false;

protected:
    void paintEvent(QPaintEvent* e) override {
        const bool stale = m_lookHeader != header;
        m_lookHeader = header;
        paintFromLook(this, e->region(), m_look, stale, [this](QPainter& c) { paintLook(c); });
    }

private:
    QPixmap m_look;
    bool m_lookHeader = false;
    void paintLook(QPainter& p) const {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        if (header) {
            QPainterPath path;
            path.addRoundedRect(box, 16, 16);
            pathShadow(p, QStringLiteral("mysticHalo"), path, at(kBrass, 0.1), 10, {});
            plaqueBox(p, box, 16, 0.92, 1.5, at(kBrass, 0.75), 0.7, 8, 18);
        } else {
            plaqueBox(p, box, 16, 0.93, 1.8, at(kBronze, 0.95), 0.7, 8, 18);
        }
        panelDecor(p, box);
    }
};

namespace {
// A pill behind the seek bar or the volume slider.
class Pill : public QWidget {
public:
    static constexpr int kMargin = 14;
    Pill(double fill, double edgeWidth, double edge, bool shadow, QWidget* parent)
        : QWidget(parent), m_fill(fill), m_edgeWidth(edgeWidth), m_edge(edge), m_shadow(shadow) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent* e) override { paintFromLook(this, e->region(), m_look, false, [this](QPainter& c) { paintLook(c); }); }

private:
    void paintLook(QPainter& p) const {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        QPainterPath path;
        path.addRoundedRect(box, box.height() / 2, box.height() / 2);
        if (m_shadow) pathShadow(p, QStringLiteral("mysticPill"), path, at(Qt::black, 0.55), 6, QPointF(0, 6));
        p.fillPath(path, at(Qt::black, m_fill));
        p.setPen(QPen(at(kBronze, m_edge), m_edgeWidth));
        p.drawPath(path);
    }

    double m_fill, m_edgeWidth, m_edge;
    bool m_shadow;
    QPixmap m_look;
};

// The tab panel's box: dark fill, brass top edge (and left edge in
// landscape), the strip's background and rule, the page shade.
class TabBox : public QWidget {
public:
    explicit TabBox(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("mysticTabs")); }
    bool landscape = false;
    int stripHeight = 58;

protected:
    void paintEvent(QPaintEvent* e) override {
        const bool stale = m_lookLandscape != landscape || m_lookStrip != stripHeight;
        m_lookLandscape = landscape;
        m_lookStrip = stripHeight;
        paintFromLook(this, e->region(), m_look, stale, [this](QPainter& c) { paintLook(c); });
    }

private:
    QPixmap m_look;
    bool m_lookLandscape = false;
    int m_lookStrip = -1;
    void paintLook(QPainter& p) const {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = rect();
        QPainterPath path;
        if (landscape) {
            path.addRect(b);
        } else {
            path = skin_paint::topRounded(b, 22);
        }
        p.fillPath(path, at(kPlaque, 0.95));
        p.save();
        p.setClipPath(path);
        p.fillRect(QRectF(0, 0, width(), stripHeight), at(QColor::fromRgba(0xFF060504), 0.22));
        p.fillRect(QRectF(0, stripHeight - 1.1, width(), 1.1), at(kBronze, 0.7));
        QLinearGradient shade(0, stripHeight, 0, height());
        shade.setColorAt(0, at(QColor::fromRgba(0xFF25201B), 0.15));
        shade.setColorAt(0.5, at(Qt::black, 0.18));
        shade.setColorAt(1, at(Qt::black, 0.36));
        p.fillRect(QRectF(0, stripHeight, width(), height() - stripHeight), shade);
        p.restore();
        p.setBrush(Qt::NoBrush);
        if (landscape) {
            p.fillRect(QRectF(0, 0, width(), 1.6), at(kBrass, 0.75));
            p.fillRect(QRectF(0, 0, 1.2, height()), at(kBrass, 0.45));
        } else {
            QPainterPath top;
            const double r = 22;
            top.moveTo(b.left() + 0.8, b.top() + r + 4);
            top.lineTo(b.left() + 0.8, b.top() + r);
            top.quadTo(b.left() + 0.8, b.top() + 0.8, b.left() + r, b.top() + 0.8);
            top.lineTo(b.right() - r, b.top() + 0.8);
            top.quadTo(b.right() - 0.8, b.top() + 0.8, b.right() - 0.8, b.top() + r);
            p.setPen(QPen(at(kBrass, 0.75), 1.6));
            p.drawPath(top);
        }
    }
};

// The shade over the artwork, inside the arch.
class ArtShade : public QWidget {
public:
    explicit ArtShade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, at(Qt::black, 0.02));
        g.setColorAt(0.5, at(Qt::black, 0.1));
        g.setColorAt(1, at(Qt::black, 0.35));
        p.fillPath(archClip(width(), height()), g);
    }
};

// The three-dot glyph on a mini shield, inside the song menu.
class MoreShield : public QWidget {
public:
    MoreShield() {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(42, 48);
        m_glyph = AppIcons::pixmap(QStringLiteral("dots-vertical"), kGold, 14, devicePixelRatioF());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        shieldPaint(p, rect(), false, 0, false);
        p.drawPixmap(QRectF(14, 17 - 0.06 * 48, 14, 14), m_glyph, QRectF());
    }

private:
    QPixmap m_glyph;
};
}  // namespace

// ---------------------------------------------------------------------------

MysticSkin::MysticSkin(const PlayerSkinData& data, bool isLandscape, QWidget* parent)
    : SkinView(PlayerSkin::medieval, data, SkinFlags{isLandscape, false}, parent) {
    setObjectName(QStringLiteral("mysticSkin"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    _lastSongKey = data.song ? songKey(*data.song) : QString();
    m_background = new MysticBackground(this);
    m_frame = new MysticFrame(this);
    // Everything that stands still lies in one kept picture over the
    // embers and the frame's glows: their steps copy it instead of
    // repainting every plaque, key and list they pass under. The play key
    // (its glow follows the fire) and the key laid over its glow stay
    // outside, over it.
    m_kept = new KeptSubtree(this);
    m_kept->setObjectName(QStringLiteral("mysticKept"));
    m_headerPlaque = new MysticPlaque(m_kept);
    static_cast<MysticPlaque*>(m_headerPlaque)->header = true;
    // The frame's shields, over the frame where it stands.
    m_frameKeys = new QWidget(m_kept);
    m_frameKeys->setObjectName(QStringLiteral("mysticFrameKeys"));
    // The shade over the artwork, under the shields: kept with them, so the
    // frame's glows and light band passing by copy it.
    m_shade = new ArtShade(m_frameKeys);
    m_shade->setObjectName(QStringLiteral("mysticArtShade"));
    auto mini = [this](const QString& name, std::function<void()> fn) {
        auto* b = new SkinPaintedButton(name, std::move(fn), m_frameKeys);
        b->setPainter(shieldLook);
        b->resize(42, 48);
        return b;
    };
    std::tie(m_gif, m_picture, m_heart) = SkinCoverKeys<SkinPaintedButton>::build(this, mini).tied();
    const QPointF raise(0, -0.06 * 48);
    m_gif->setGlyph(QStringLiteral("file-gif-box"), kGold, 14, raise);
    m_picture->setGlyph(QStringLiteral("image"), kGold, 14, raise);

    m_plaque = new MysticPlaque(m_kept);
    m_title = new SkinText({}, m_kept);
    m_title->setObjectName(QStringLiteral("mysticTitle"));
    m_progressPill = new Pill(0.5, 1.6, 0.95, true, m_kept);
    m_seek = new LoopableProgressBar(m_kept);

    std::tie(m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume) = SkinTransportKeys::build(this, m_kept, shieldLook, playLook).tied();
    m_sliderPill = new Pill(0.45, 1.2, 0.9, false, m_kept);
    m_slider = makeVolumeSlider({.filled = kBrass, .empty = at(kBronze, 0.65), .trackHeight = 5, .thumbRadius = 7}, m_kept);

    m_tabBox = new TabBox(m_kept);
    const QStringList icons{QStringLiteral("shield-outline"), QStringLiteral("history"), QStringLiteral("book-open-variant")};
    for (int i = 0; i < 3; ++i) {
        auto* t = skinPaintedTab(this, i, m_tabBox, QStringLiteral("mysticTab"), icons[i]);
        t->setPainter([](QPainter& p, const QRectF& r, const SkinPaintedButton* b) {
            const bool sel = b->active();
            const bool compact = b->property("compact").toBool();
            const QColor c = sel ? kParchment : at(kBrass, 0.65);
            const QPixmap icon = AppIcons::pixmap(b->property("glyphName").toString(), sel ? kGold : at(kBrass, 0.65), 18, p.device()->devicePixelRatioF());
            TextStyle s;
            s.size = compact ? 12 : 13;
            s.weight = 800;
            p.setFont(s.font());
            p.setPen(c);
            if (r.height() < 50) {
                // A low strip (a short window): the icon beside the word.
                const double tw = QFontMetricsF(s.font()).horizontalAdvance(b->text());
                const double x = r.center().x() - (18 + 6 + tw) / 2;
                p.drawPixmap(QRectF(x, r.center().y() - 10, 18, 18), icon, QRectF());
                p.drawText(QRectF(x + 24, r.top(), tw + 2, r.height() - 3), Qt::AlignLeft | Qt::AlignVCenter, b->text());
            } else {
                p.drawPixmap(QRectF(r.center().x() - 9, r.top() + 8, 18, 18), icon, QRectF());
                p.drawText(QRectF(r.left(), r.top() + 28, r.width(), r.height() - 32), Qt::AlignHCenter | Qt::AlignTop, b->text());
            }
            if (sel) p.fillRect(QRectF(r.left() + 12, r.bottom() - 3, std::max(0.0, r.width() - 24), 3), kGold);
        });
        m_tabs << t;
    }
    m_panelArea = new QWidget(m_tabBox);
    m_panelArea->setObjectName(QStringLiteral("mysticPanels"));
    m_panels = new SkinPanelHost(m_panelArea, true);

    // The play key moves with the fire; the next key lies over its glow's
    // edge (as in the row's order), so it stays over it, outside too.
    // Moved within one window, both keep their place in the Tab order.
    m_play->setParent(this);
    m_next->setParent(this);
    // The keys and texts lie over the embers: each draws its look once.
    skinCacheLooks(this);
    songTexts();
    values();
    relayout();
    ownPanels(m_panels, {m_tabs.begin(), m_tabs.end()});
    swipePanels(m_panelArea);
    showTab(0);
}



bool MysticSkin::wallPictureShown() const { return m_background->pictureShown; }

QAbstractButton* MysticSkin::control(const QString& name) const {
    return skinControlNamed(name, {m_gif, m_picture, m_heart, m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume});
}

int MysticSkin::lookRenders() { return g_lookRenders; }
int MysticSkin::emberPictures() { return g_emberSprites; }
int MysticSkin::emberStepsWorkedOut() { return MysticBackground::s_emberSteps; }
int MysticSkin::glowPictures() const { return m_background->glowPictures() + m_frame->glowPictures(); }
int MysticSkin::animatedPaints() const { return m_background->paints + m_frame->paints + m_play->paints(); }

double MysticSkin::fireValue() const { return m_clock ? skin_sprites::pingPong(m_clock->elapsedMs(), kFireMs) : 0.0; }
double MysticSkin::embersValue() const { return m_clock ? skin_sprites::ramp(m_clock->elapsedMs(), kEmbersMs) : 0.0; }
double MysticSkin::pulseValue() const {
    const qint64 now = m_clock ? m_clock->elapsedMs() : 0;
    // After a song change the band sweeps once and rests at the right.
    if (m_single) return std::clamp(double(now - m_pulseStart) / kPulseMs, 0.0, 1.0);
    return skin_sprites::pingPong(now, kPulseMs);
}

void MysticSkin::showTab(int panel) {
    if (panel < 0 || panel > 2) return;
    const int before = _selectedTab;
    _selectedTab = panel;
    for (int i = 0; i < m_tabs.size(); ++i) static_cast<SkinPaintedButton*>(m_tabs[i])->setActive(i == panel);
    m_panels->show(panel, data());
    // The new panel comes in from the side of its tab.
    if (panel != before && m_clock && m_clock->isEnabled() && m_panelArea->width() > 0) {
        m_slideFrom = (panel > before ? 1 : -1) * m_panelArea->width();
        m_slideStart = m_clock->elapsedMs();
        placeSlide(m_slideFrom);
    } else {
        m_slideStart = -1;
        placeSlide(0);
    }
}

void MysticSkin::placeSlide(double offset) {
    if (QWidget* w = m_panels->widget()) w->setGeometry(m_panelArea->rect().translated(int(std::lround(offset)), 0));
}

QRegion MysticSkin::hiddenRegion(const HiddenKey& key) {
    ++m_hiddenBuilds;
    QRegion hidden = key.hides ? m_artShape.translated(key.frameAt) : QRegion();
    // The tab panel's body (0.95 opaque) lets at most about one percent of
    // an ember through: leaving it out keeps its lists from repainting on
    // every step. Its rounded top corners do show the hall.
    if (!key.tabBox.isNull()) {
        const QRect box = key.tabBox;
        const int r = key.landscapeTabs ? 0 : 22;
        hidden += QRegion(box.adjusted(0, r, 0, 0)) + QRegion(box.adjusted(r, 0, -r, 0));
    }
    // The song plaque's body (0.93 opaque) lets at most four levels of an
    // ember through: left out too, so its title and artists do not repaint
    // on every step.
    if (!key.plaque.isNull()) {
        const int m = MysticPlaque::kMargin, r = 16;
        const QRect box = key.plaque.adjusted(m, m, -m, -m);
        // The rounded rectangle: two crossing bands and the box inset to
        // where its corner arcs pass.
        hidden += QRegion(box.adjusted(0, r, 0, -r)) + QRegion(box.adjusted(r, 0, -r, 0)) + QRegion(box.adjusted(5, 5, -5, -5));
    }
    return hidden;
}

void MysticSkin::tick() {
    if (m_slideStart >= 0 && m_clock) {
        const double t = double(m_clock->elapsedMs() - m_slideStart) / kSlideMs;
        if (t >= 1) m_slideStart = -1;
        placeSlide(t >= 1 ? 0 : m_slideFrom * std::pow(1 - std::max(0.0, t), 3));
    }
    const double f = fireValue();
    // The embers climb about 90 px a second: fifteen steps a second are
    // enough, and halve the background's repaints.
    const bool hides = m_coverSlot.hidesBehind();
    m_frame->setHidden(hides ? m_artShape : QRegion());
    // What the background's steps leave out follows only places and the
    // artwork: worked out again only when one of them changed (the arch has
    // many rectangles, and building and comparing it on every step cost the
    // paused hall about a twentieth of its time).
    const HiddenKey key{hides,
                        m_frame->mapTo(this, QPoint()) - m_background->pos(),
                        m_tabBox->isVisible() ? m_tabBox->geometry().translated(-m_background->pos()) : QRect(),
                        static_cast<TabBox*>(m_tabBox)->landscape,
                        m_plaque->isVisible() ? m_plaque->geometry().translated(-m_background->pos()) : QRect()};
    if (m_hiddenStale || !(key == m_hiddenKey)) {
        m_hiddenKey = key;
        m_hiddenStale = false;
        m_hidden = hiddenRegion(key);
    }
    m_background->setHidden(m_hidden);
    m_background->setPhases(std::floor(embersValue() * 150) / 150, f);
    m_frame->setPhases(f, pulseValue());
    m_play->setPhase(skin_sprites::quantise(f));
}

void MysticSkin::songTexts() {
    const SongPtr& song = data().song;
    m_title->setText(song ? song->title : QString());
    TextStyle st;
    st.color = kGold;
    st.size = m_compact ? 14 : 17;
    st.weight = 700;
    st.italic = true;
    st.underline = true;
    st.shadows = {TextShadow{QColor(Qt::black), QPointF(0, 0), 6}};
    // The artists line stays over the kept parts: on the plaque's body,
    // which the embers leave out, it seldom repaints, and its text drawn
    // there keeps the look it has drawn straight onto the plaque.
    rebuildArtists(m_artists, st, QStringLiteral("mysticArtists"));
}

void MysticSkin::values() {
    const PlayerSkinData& d = data();
    const bool c = m_compact;
    const bool l = m_bigKeys;
    const double sh = l ? 80 : c ? 54 : 58, sw = l ? 68 : c ? 46 : 50;
    const int icon = px(0.34 * std::min(sw, sh));
    const QPointF raise(0, -0.06 * sh);
    m_heart->setGlyph(skin_glyphs::heart(d.isFavorite), d.isFavorite ? kActiveIcon : kGold, 14, QPointF(0, -0.06 * 48));
    m_heart->setActive(d.isFavorite);
    m_heart->setPhase(fireValue());
    m_heart->setAccessibleName(skin_glyphs::heartName(d.isFavorite));
    m_shuffle->setGlyph(QStringLiteral("shuffle"), kGold, icon, raise);
    m_previous->setGlyph(QStringLiteral("skip-previous"), kGold, icon, raise);
    m_next->setGlyph(QStringLiteral("skip-next"), kGold, icon, raise);
    m_repeat->setGlyph(skin_glyphs::repeat(d.repeatMode), skin_glyphs::repeatColor(d.repeatMode), icon, raise);
    const double vh = l ? 72 : 52, vw = l ? 60 : 44;
    m_volume->setGlyph(skin_glyphs::volume(d.volume), kGold, px(0.34 * std::min(vw, vh)), QPointF(0, -0.06 * vh));
    const double D = l ? 104 : c ? 64 : 70;
    m_play->setGlyph(skin_glyphs::play(d.isPlaying), kParchment, px(0.42 * D));
    m_play->setAccessibleName(skin_glyphs::playName(d.isPlaying));
    m_slider->setVisible(d.showVolumeSlider);
    m_sliderPill->setVisible(d.showVolumeSlider);
    m_slider->showValue(d.volume);
    showSeek(m_seek);
}

void MysticSkin::apply(const Changes& c) {
    if (c.song && data().song) {
        const QString key = songKey(*data().song);
        if (key != _lastSongKey) {
            m_single = true;
            m_pulseStart = m_clock ? m_clock->elapsedMs() : 0;
            _lastSongKey = key;
        }
    }
    if (c.song) songTexts();
    values();
    if (c.song || c.gif || c.slider || c.flags) relayout();
    tick();
}

void MysticSkin::resizeEvent(QResizeEvent*) { relayout(); }

void MysticSkin::_buildBackground() {
    m_background->setGeometry(rect());
    m_background->lower();
    m_kept->setGeometry(rect());
}

void MysticSkin::_buildCoverFrame(double h, double w) {
    const PlayerSkinData& d = data();
    m_art = QSizeF(w, h);
    const int W = px(w), H = px(h);
    m_frame->resize(W + 34, H + 42);
    // A picture has no fallback of its own: with one set the arch stays empty.
    // The square artwork covers the whole arch (centred, cut by the arch)
    // instead of standing at its top over an empty bottom.
    const int E = std::max(W, H);
    m_coverSlot.update(d, E, m_frame, false);
    if (QWidget* art = m_coverSlot.widget()) {
        art->setGeometry(17 - (E - W) / 2, 16 - (E - H) / 2, E, E);
        const QRegion shape(archClip(W, H).toFillPolygon().toPolygon());
        art->setMask(shape.translated((E - W) / 2, (E - H) / 2));
        m_artShape = shape.translated(17, 16);
    } else {
        m_artShape = {};
    }
    m_hiddenStale = true;
    m_frame->setHidden(m_coverSlot.hidesBehind() ? m_artShape : QRegion());
    m_shade->setGeometry(17, 16, W, H);
    m_shade->lower();
    m_gif->move(18, 18);
    // A narrow arch (a short window): the picture shield stands under the
    // GIF one, clear of the heart.
    if (m_frame->width() < 18 + 3 * 42 + 2 * 6 + 18) m_picture->move(18, 18 + 48 + 4);
    else m_picture->move(18 + 42 + 6, 18);
    m_heart->move(m_frame->width() - 18 - 42, 18);
    if (!m_menu) {
        m_moreGlyph = new MoreShield;
        m_menu = skinSongMenu(m_moreGlyph, d, m_frameKeys);
        m_menu->setObjectName(QStringLiteral("mysticSongMenu"));
        m_menu->show();
    }
    m_menu->setGeometry(m_frame->width() - 18 - 42, m_frame->height() - 18 - 48, 42, 48);
    for (QWidget* x : {static_cast<QWidget*>(m_gif), static_cast<QWidget*>(m_picture), static_cast<QWidget*>(m_heart),
                       static_cast<QWidget*>(m_menu)})
        x->raise();
}

int MysticSkin::_buildSongPlaque(bool compact, int left, int width, int top, bool centre) {
    SkinTextLook tl;
    tl.style.size = compact ? 16 : 18;
    tl.style.weight = 900;
    tl.style.color = kParchment;
    tl.style.shadows = {TextShadow{QColor(Qt::black), QPointF(0, 0), 8}};
    tl.glow = at(kBrass, 0.6);
    tl.maxLines = 2;
    tl.align = Qt::AlignHCenter | Qt::AlignTop;
    m_title->setLook(tl);
    const int vpad = compact ? 10 : 13;
    const int maxInner = std::max(0, width - 24);
    const QFontMetricsF fm(tl.style.font());
    int inner = std::min(maxInner, int(std::ceil(fm.horizontalAdvance(m_title->text()))) + 2);
    if (m_artists) inner = std::max(inner, std::min(maxInner, m_artists->sizeHint().width()));
    inner = std::max(inner, std::min(maxInner, 120));
    const int th = m_title->heightForWidth(inner);
    const int ah = m_artists ? px((compact ? 14 : 17) * 1.3 + 4) : 0;
    const int boxH = vpad + th + 8 + ah + vpad;
    const int boxW = inner + 24;
    const int x = centre ? left + (width - boxW) / 2 : left;
    const int m = MysticPlaque::kMargin;
    m_plaque->setGeometry(x - m, top - m, boxW + 2 * m, boxH + 2 * m);
    m_title->setGeometry(x + 12, top + vpad, inner, th);
    if (m_artists) m_artists->setGeometry(x + 12, top + vpad + th + 8, inner, ah);
    return boxH;
}

void MysticSkin::_buildControls(bool c, bool l) {
    m_bigKeys = l;
    m_compactKeys = c && !l;
    values();
    const int sw = l ? 68 : c ? 46 : 50, sh = l ? 80 : c ? 54 : 58;
    for (auto* b : {m_shuffle, m_previous, m_next, m_repeat}) b->resize(sw, sh);
    m_volume->resize(l ? 60 : 44, l ? 72 : 52);
    const int D = l ? 104 : c ? 64 : 70;
    m_play->resize(D + 28, D + 28);
    const int pillW = l ? 160 : 115;
    m_sliderPill->resize(pillW + 2 * Pill::kMargin, 5 + 20 + 5 + 2 * Pill::kMargin);
    m_slider->resize(pillW - 20, 20);
    // The shields sample the fire once per build.
    const double f = fireValue();
    for (auto* b : {m_shuffle, m_previous, m_next, m_repeat, m_volume}) b->setPhase(skin_sprites::quantise(f));
}

namespace {
// Places the controls: row 1 (wrapping) and row 2 (volume and its pill).
int placeControls(const QList<QWidget*>& row1, QWidget* volume, QWidget* pill, QWidget* slider, bool withSlider,
                  int left, int width, int top, int gap1, int lineGap1, int rowGap, int gap2) {
    // The play button carries its glow margin: count it as one item of
    // its disc's size when wrapping.
    int y = top + skinWrapRow(row1, left, width, top, gap1, lineGap1);
    // The volume key may stand in the first row (a short window): the
    // second then holds only the slider's pill, when shown.
    const bool volumeInRow1 = row1.contains(volume);
    if (volumeInRow1 && !withSlider) return y - top;
    y += rowGap;
    QList<QWidget*> row2;
    if (!volumeInRow1) row2 << volume;
    const int m = 14;
    QWidget spacer;
    if (withSlider) {
        spacer.resize(pill->width() - 2 * m, pill->height() - 2 * m);
        row2 << &spacer;
    }
    y += skinWrapRow(row2, left, width, y, gap2, 6);
    if (withSlider) {
        pill->move(spacer.x() - m, spacer.y() - m);
        slider->move(spacer.x() + 10, spacer.y() + 5);
    }
    return y - top;
}
}  // namespace

void MysticSkin::_buildBottomTabs(const QRect& box, bool compact, bool landscape) {
    auto* tb = static_cast<TabBox*>(m_tabBox);
    tb->landscape = landscape;
    tb->setGeometry(box);
    const int strip = compact && !landscape && height() < 600 ? 46 : 58;
    tb->stripHeight = strip;
    const int tw = box.width() / 3;
    for (int i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->setProperty("compact", compact);
        m_tabs[i]->setGeometry(i * tw, 2, i == 2 ? box.width() - 2 * tw : tw, strip - 3);
    }
    m_panelArea->setGeometry(landscape ? 2 : 0, strip, std::max(0, box.width() - (landscape ? 2 : 0)), std::max(0, box.height() - strip));
    m_panels->fit();
    tb->update();
}

void MysticSkin::relayout() {
    _buildBackground();
    if (flags().isLandscape) _buildLandscape();
    else _buildPortrait();
    m_background->lower();
    m_frameKeys->setGeometry(m_frame->geometry());
}

void MysticSkin::_buildPortrait() {
    const int W = width(), H = height();
    const bool compact = compactFor(H, false);
    const bool changed = compact != m_compact;
    m_compact = compact;
    if (changed) songTexts();
    values();
    m_headerPlaque->hide();
    QSizeF art = portraitArtwork(W);
    // The tab strip and a few rows of its panel stay on screen: on a short
    // window the arch gives up the height they lack (down to half), and
    // the tab strip is lower.
    const int panelRoom = (compact && H < 600 ? 46 : 58) + (compact ? 110 : 150);
    int y = 0;
    for (int pass = 0; pass < 2; ++pass) {
        y = compact ? 8 : 14;
        _buildCoverFrame(art.height(), art.width());
        m_frame->move((W - m_frame->width()) / 2, y);
        y += m_frame->height() + (compact ? 10 : 16);
        y += _buildSongPlaque(compact, 18, std::max(0, W - 36), y, true) + 12;
        const int pillH = LoopableProgressBar::kHeight + 20;
        const int m = Pill::kMargin;
        m_progressPill->setGeometry(18 - m, y - m, std::max(0, W - 36) + 2 * m, pillH + 2 * m);
        m_seek->setGeometry(18 + 14, y + 10, std::max(0, W - 36 - 28), LoopableProgressBar::kHeight);
        y += pillH + 14;
        _buildControls(compact, false);
        QList<QWidget*> row1{m_shuffle, m_previous, m_play, m_next, m_repeat};
        if (compact) row1 << m_volume;
        y += placeControls(row1, m_volume, m_sliderPill, m_slider, data().showVolumeSlider, 0, W, y, compact ? 4 : 6, 4, 6, 8);
        y += 12;
        const int lack = panelRoom - (H - y);
        if (pass > 0 || lack <= 0 || art.height() <= 0) break;
        const double scale = std::max(0.5, (art.height() - lack) / art.height());
        art = QSizeF(art.width() * scale, art.height() * scale);
    }
    _buildBottomTabs(QRect(0, y, W, std::max(0, H - y)), compact, false);
}

void MysticSkin::_buildLandscape() {
    const int W = width(), H = height();
    m_compact = false;
    values();
    const int T = px(landscapePanel(W));
    const int L = std::max(0, W - T);
    m_headerPlaque->show();
    const int m = MysticPlaque::kMargin;
    m_headerPlaque->setGeometry(12 - m, 12 - m, std::max(0, L - 24) + 2 * m, 48 + 2 * m);
    const int top = 12 + 48 + 18;
    const int room = std::max(0, H - top - 12);
    QSizeF art = landscapeArtwork(H);
    // The frame never outgrows the room below the header plaque.
    double scale = std::min(1.0, std::max(0.0, room - 42.0) / std::max(1.0, art.height()));
    // The right column holds the transport row on one line, in the compact
    // keys at least: when half the room is too narrow for them, it takes
    // what they need and the arch shrinks to the rest.
    const int both = std::max(0, L - 24 - 18);
    _buildControls(true, false);
    const int rowW = m_shuffle->width() + m_previous->width() + m_play->width() + m_next->width() + m_repeat->width() + 4 * 4;
    const int half = std::clamp(rowW, both / 2, std::max(both / 2, both - 150));
    const int artCol = both - half;
    scale = std::min(scale, std::max(0.0, artCol - 34.0) / std::max(1.0, art.width()));
    art = QSizeF(art.width() * scale, art.height() * scale);
    _buildCoverFrame(art.height(), art.width());
    m_frame->move(12 + std::max(0, (artCol - m_frame->width()) / 2), top + std::max(0, (room - m_frame->height()) / 2));
    const int rx = 12 + artCol + 18;
    _buildControls(false, true);
    // Measure the right column, then centre it vertically.
    const int pillH = LoopableProgressBar::kHeight + 20;
    const int plaqueH = _buildSongPlaque(false, rx, half, 0, true);
    QList<QWidget*> row1{m_shuffle, m_previous, m_play, m_next, m_repeat};
    int ctrlH = placeControls(row1, m_volume, m_sliderPill, m_slider, data().showVolumeSlider, rx, half, 0, 14, 10, 10, 12);
    int colH = plaqueH + 14 + pillH + 16 + ctrlH;
    if (colH > room || ctrlH > 240) {
        // A low or narrow window: the portrait keys, so everything stays in;
        // the compact ones when the portrait keys would wrap.
        _buildControls(false, false);
        ctrlH = placeControls(row1, m_volume, m_sliderPill, m_slider, data().showVolumeSlider, rx, half, 0, 6, 4, 6, 8);
        if (ctrlH > 180) {
            _buildControls(true, false);
            ctrlH = placeControls(row1, m_volume, m_sliderPill, m_slider, data().showVolumeSlider, rx, half, 0, 4, 4, 6, 8);
        }
        colH = plaqueH + 14 + pillH + 16 + ctrlH;
    }
    const bool big = m_bigKeys;
    int y = top + std::max(0, (room - colH) / 2);
    _buildSongPlaque(false, rx, half, y, true);
    y += plaqueH + 14;
    const int pm = Pill::kMargin;
    m_progressPill->setGeometry(rx - pm, y - pm, half + 2 * pm, pillH + 2 * pm);
    m_seek->setGeometry(rx + 14, y + 10, std::max(0, half - 28), LoopableProgressBar::kHeight);
    y += pillH + 16;
    if (big) placeControls(row1, m_volume, m_sliderPill, m_slider, data().showVolumeSlider, rx, half, y, 14, 10, 10, 12);
    else placeControls(row1, m_volume, m_sliderPill, m_slider, data().showVolumeSlider, rx, half, y, m_compactKeys ? 4 : 6, 4, 6, 8);
    _buildBottomTabs(QRect(L, 0, T, H), false, true);
}
