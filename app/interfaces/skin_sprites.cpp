/*
 * Draws blurred shapes once and copies them afterwards, and builds the painted buttons of the
 * skins on top of that. Sprites live in one process-wide cache, found by a text key; each button
 * also keeps finished looks of its own, found by its state. A button's setters take a picture of
 * the old look before they change a field, and paintEvent then blends from it, copies a kept look
 * or paints directly. The rest turns clock time into animation values, wraps widgets into centred
 * rows and creates transport keys and tabs.
 */
#include "interfaces/skin_sprites.h"
#include "interfaces/skin_kit.h"
#include "interfaces/skin_paint.h"
#include "theme/app_icons.h"

#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
QHash<QString, QPixmap>& cache() {
    static QHash<QString, QPixmap> c;
    return c;
}
int g_made = 0;
int g_unkept = 0;
// Above this many sprites the cache starts afresh (window resizes make new
// sizes; the animation itself reuses a fixed set).
constexpr int kMaxSprites = 1500;

// One horizontal box pass of radius r over premultiplied ARGB, in place.
void boxRows(QImage& img, int r) {
    if (r <= 0) return;
    const int w = img.width(), h = img.height();
    std::vector<int> acc(4);
    std::vector<QRgb> line(size_t(std::max(w, 1)));
    const int n = 2 * r + 1;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        // The sums need the old values of pixels that this loop has already overwritten, so they
        // read from a copy.
        std::copy(row, row + w, line.begin());
        int a = 0, rr = 0, g = 0, b = 0;
        auto at = [&](int x) { return (x < 0 || x >= w) ? QRgb(0) : line[size_t(x)]; };
        for (int x = -r; x <= r; ++x) {
            const QRgb c = at(x);
            a += qAlpha(c), rr += qRed(c), g += qGreen(c), b += qBlue(c);
        }
        for (int x = 0; x < w; ++x) {
            row[x] = qRgba(rr / n, g / n, b / n, a / n);
            const QRgb out = at(x - r), in = at(x + r + 1);
            a += qAlpha(in) - qAlpha(out), rr += qRed(in) - qRed(out), g += qGreen(in) - qGreen(out),
                b += qBlue(in) - qBlue(out);
        }
    }
}
}  // namespace

namespace skin_sprites {
// Room left on each side for the blur to fade out, three sigmas rounded up: 2.5 gives 8. sprite
// and drawSprite must both use it, or the picture would land shifted or stretched.
int pad(double sigma) { return sigma <= 0 ? 0 : int(std::ceil(3 * sigma)); }

// `sigma` counts the picture's own pixels, not logical ones. The columns are blurred by turning
// the picture a quarter, running the same row passes and turning it back. A sigma of 2 gives r =
// 2, since (sqrt(17) - 1) / 2 is 1.56. At 0.3 or less the source comes back unchanged.
QImage blurred(const QImage& source, double sigma) {
    if (sigma <= 0.3 || source.isNull()) return source;
    // Three box passes of width w have the variance of a Gaussian of sigma
    // when 3 (w² − 1) / 12 = sigma².
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int pass = 0; pass < 3; ++pass) boxRows(img, r);
    img = img.transformed(QTransform().rotate(90));
    for (int pass = 0; pass < 3; ++pass) boxRows(img, r);
    img = img.transformed(QTransform().rotate(-90));
    img.setDevicePixelRatio(source.devicePixelRatio());
    return img;
}

// On a hit `draw` is not called, so `key` must name everything that `draw` depends on besides
// size, sigma and dpr, such as colour or corner radius. `draw` works in logical pixels with its
// origin at the box's corner, inside the padding. A 40x20 box with sigma 4 at dpr 2 has 12 px of
// padding and makes a picture of 128x88 pixels.
QPixmap sprite(const QString& key, QSizeF size, double sigma, qreal dpr, const std::function<void(QPainter&)>& draw) {
    const QString full = key + QStringLiteral("|%1x%2|%3|%4").arg(size.width()).arg(size.height()).arg(sigma).arg(dpr);
    auto& c = cache();
    auto it = c.constFind(full);
    if (it != c.cend()) return *it;
    if (c.size() > kMaxSprites) c.clear();
    ++g_made;
    const int p = pad(sigma);
    const QSize px((QSizeF(size.width() + 2 * p, size.height() + 2 * p) * dpr).toSize().expandedTo(QSize(1, 1)));
    QImage canvas(px, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(p, p);
        draw(painter);
    }
    QImage out = blurred(canvas, sigma * dpr);
    out.setDevicePixelRatio(dpr);
    QPixmap pm = QPixmap::fromImage(out);
    pm.setDevicePixelRatio(dpr);
    // While an UnkeptSprites object lives, new sprites are made but not stored; those already kept
    // are still found above.
    if (g_unkept == 0) c.insert(full, pm);
    return pm;
}

// `box` is the shape without its padding, and `sigma` must be the one the sprite was made with.
void drawSprite(QPainter& p, const QRectF& box, double sigma, const QPixmap& s) {
    const int d = pad(sigma);
    p.drawPixmap(box.adjusted(-d, -d, d, d), s, QRectF());
}

// A negative spread shrinks the box, and one that shrinks to nothing draws nothing. The offset
// stays out of the key because it only moves the finished sprite, so glows that differ in offset
// alone share one picture.
void roundGlow(QPainter& p, const QRectF& box, double radius, const QColor& color, double blur, double spread, QPointF offset) {
    const QRectF b = box.adjusted(-spread, -spread, spread, spread);
    if (b.width() <= 0 || b.height() <= 0) return;
    const double sigma = blur / 2;
    const QString key = QStringLiteral("roundGlow:%1:%2").arg(radius + spread).arg(color.rgba(), 0, 16);
    const QPixmap s = sprite(key, b.size(), sigma, p.device()->devicePixelRatioF(), [&](QPainter& c) {
        c.setPen(Qt::NoPen);
        c.setBrush(color);
        c.drawRoundedRect(QRectF(QPointF(0, 0), b.size()), radius + spread, radius + spread);
    });
    drawSprite(p, b.translated(offset), sigma, s);
}

// `steps` counts the possible results with both ends: with 5 steps 0.3 becomes 0.25. A value
// rounded like this before it goes into a sprite key can make only that many sprites.
double quantise(double v, int steps) {
    const double s = std::max(1, steps - 1);
    return std::round(std::clamp(v, 0.0, 1.0) * s) / s;
}

int made() { return g_made; }

qint64 keptBytes() {
    qint64 bytes = 0;
    for (const QPixmap& pm : cache()) bytes += qint64(pm.width()) * pm.height() * pm.depth() / 8;
    return bytes;
}

// A counter rather than a flag, so that nested objects work: keeping resumes when the last one is
// gone.
UnkeptSprites::UnkeptSprites() { ++g_unkept; }
UnkeptSprites::~UnkeptSprites() { --g_unkept; }

double ramp(qint64 ms, qint64 period) {
    if (period <= 0) return 0;
    // The second modulo brings negative times into range as well: -250 ms in a period of 1000
    // gives 0.75.
    return double(((ms % period) + period) % period) / double(period);
}

// `period` is the time of one way, so a full cycle takes twice as long: with 1700, a time of 2550
// is halfway back and gives 0.5.
double pingPong(qint64 ms, qint64 period) {
    if (period <= 0) return 0;
    const qint64 t = ((ms % (2 * period)) + 2 * period) % (2 * period);
    return t <= period ? double(t) / period : double(2 * period - t) / period;
}
}  // namespace skin_sprites

// ---------------------------------------------------------------------------

SkinPaintedButton::SkinPaintedButton(const QString& accessibleName, std::function<void()> action, QWidget* parent)
    : SkinKey(accessibleName, std::move(action), parent) {}

void SkinPaintedButton::setGlyph(const QString& glyph, const QColor& color, int size, QPointF offset) {
    if (glyph == m_glyph && color == m_color && size == m_size && offset == m_offset && !m_pixmap.isNull()) return;
    // The fade must begin before the fields below change, since it draws the old look from them. A
    // first glyph or a new size shows at once.
    if (!m_pixmap.isNull() && size == m_size) beginFade();
    m_glyph = glyph;
    m_color = color;
    m_size = size;
    m_offset = offset;
    m_pixmap = glyph.isEmpty() ? QPixmap() : AppIcons::pixmap(glyph, color, size, devicePixelRatioF());
    m_shadow = QPixmap();
    // The glyph, its colour, size and offset are not part of cachedLook's key, so kept looks would
    // go on showing the old ones.
    forgetLooks();
    update();
}

// The phase is part of cachedLook's key, so the kept looks stay valid and a phase that comes back
// finds its picture again.
void SkinPaintedButton::setPhase(double phase) {
    if (phase == m_phase) return;
    m_phase = phase;
    update();
}

void SkinPaintedButton::setActive(bool active) {
    if (active == m_active) return;
    beginFade();
    m_active = active;
    update();
}

void SkinPaintedButton::setGlyphShadow(int alpha, double blur) {
    m_shadowAlpha = alpha;
    m_shadowBlur = blur;
    m_shadow = QPixmap();
    forgetLooks();
    update();
}

void SkinPaintedButton::beginFade() {
    // A button that was never painted or is not visible has no old look on screen to fade from.
    if (m_fadeMs <= 0 || m_paints == 0 || !isVisible() || size().isEmpty()) return;
    SkinView* view = SkinView::enclosing(this);
    if (!view) return;
    // A second change in the same moment (the flag, then the glyph) fades
    // from the look before the first.
    if (!m_from.isNull() && view->fadeProgress(this) <= 0) return;
    // The picture is taken first but kept only if the view accepts the fade; otherwise the change
    // shows at the next paint.
    QPixmap from = lookPixmap();
    if (view->startFade(this, m_fadeMs)) m_from = std::move(from);
}

void SkinPaintedButton::setCachesLook(bool caches) {
    m_cachesLook = caches;
    forgetLooks();
    update();
}

bool SkinPaintedButton::event(QEvent* e) {
    // What a painter may read besides the state the key names: its text,
    // its properties and its size.
    switch (e->type()) {
    case QEvent::DynamicPropertyChange:
    case QEvent::Resize:
    case QEvent::ScreenChangeInternal:
        forgetLooks();
        break;
    default:
        break;
    }
    return QAbstractButton::event(e);
}

// The returned reference points into m_looks and holds only until the next call or change to that
// table, so use it at once.
const QPixmap& SkinPaintedButton::cachedLook() {
    // The state's bits as the key's first characters, then the text: a
    // key over a moving backdrop looks its state up at every step, and
    // formatting the numbers cost more than the copy it finds.
    char16_t state[10] = {};
    // A double fills four char16_t, so the phase takes places 0 to 3 and the pixel ratio 4 to 7.
    // The key is built with an explicit length of 10 because zeros among these units would
    // otherwise end the string.
    const double phase = m_phase, dpr = devicePixelRatioF();
    std::memcpy(state, &phase, sizeof phase);
    std::memcpy(state + 4, &dpr, sizeof dpr);
    state[8] = m_active ? 1 : 0;
    state[9] = isDown() ? 1 : 0;
    QString key(reinterpret_cast<const QChar*>(state), 10);
    key += text();
    auto it = m_looks.find(key);
    if (it == m_looks.end()) {
        // Emptied before the insertion, so the look about to be returned survives. This also
        // bounds the memory when the phase runs through many values.
        if (m_looks.size() >= 32) m_looks.clear();
        it = m_looks.insert(key, lookPixmap());
    }
    return it.value();
}

QPixmap SkinPaintedButton::lookPixmap() {
    QPixmap pm = skin_paint::canvas(size(), devicePixelRatioF());
    QPainter p(&pm);
    paintLook(p);
    return pm;
}

void SkinPaintedButton::paintEvent(QPaintEvent* e) {
    ++m_paints;
    SkinView* view = m_from.isNull() ? nullptr : SkinView::enclosing(this);
    const double t = view ? view->fadeProgress(this) : 1.0;
    // The old look is dropped once the fade has run out, or when no view encloses the button;
    // later paints then take one of the two plain paths.
    if (t >= 1.0) m_from = QPixmap();
    QPainter p(this);
    if (m_from.isNull() && m_cachesLook) {
        skin_paint::copyLook(p, e->region(), cachedLook());
    } else if (m_from.isNull()) {
        paintLook(p);
    } else {
        // The two looks blended: each drawn whole first, so a painter's own
        // opacity stays its own.
        const QPixmap to = lookPixmap();
        p.setOpacity(1 - t);
        p.drawPixmap(0, 0, m_from);
        p.setOpacity(t);
        p.drawPixmap(0, 0, to);
        p.setOpacity(1);
    }
    // The focus ring is drawn over the finished look and never into it, so focus needs no place in
    // the key and no fade.
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 150), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

// Paints from back to front: the painter's own shape, the glyph's shadow one pixel lower, then the
// glyph. Both the direct path and the kept pictures come through here, so whatever a painter reads
// must be in cachedLook's key or lead to forgetLooks.
void SkinPaintedButton::paintLook(QPainter& p) {
    ++m_lookDraws;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (m_painter) m_painter(p, box, this);
    const QRectF g(box.center().x() - m_size / 2.0 + m_offset.x(), box.center().y() - m_size / 2.0 + m_offset.y(), m_size,
                   m_size);
    if (m_shadowAlpha > 0 && !m_glyph.isEmpty()) {
        // Made at the first paint that needs it; setGlyph and setGlyphShadow clear it so that it
        // follows their values.
        if (m_shadow.isNull()) {
            const QPixmap dark = AppIcons::pixmap(m_glyph, QColor(0, 0, 0, m_shadowAlpha), m_size, devicePixelRatioF());
            m_shadow = skin_sprites::sprite(QStringLiteral("glyphShadow:%1:%2").arg(m_glyph).arg(m_shadowAlpha), QSizeF(m_size, m_size), m_shadowBlur / 2,
                                            devicePixelRatioF(), [&](QPainter& c) { c.drawPixmap(QRectF(0, 0, m_size, m_size), dark, QRectF()); });
        }
        skin_sprites::drawSprite(p, g.translated(0, 1), m_shadowBlur / 2, m_shadow);
    }
    if (!m_pixmap.isNull()) p.drawPixmap(g, m_pixmap, QRectF());
}

// Reaches the buttons that exist under `root` at this moment, at any depth; call it after they are
// built.
void skinCacheLooks(QWidget* root) {
    for (auto* b : root->findChildren<SkinPaintedButton*>()) b->setCachesLook(true);
}

// ---------------------------------------------------------------------------

SkinMenuGlyph::SkinMenuGlyph(int side, const Look& look) : m_look(look) {
    // Clicks pass through the glyph to the widget it lies on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(side, side);
    m_glyph = AppIcons::pixmap(QStringLiteral("dots-vertical"), look.glyph, 15, devicePixelRatioF());
}

void SkinMenuGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_look.frame, 0.8));
    p.setBrush(m_look.fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), m_look.radius, m_look.radius);
    const double at = (width() - 15) / 2.0;
    p.drawPixmap(QRectF(at, at, 15, 15), m_glyph, QRectF());
}

// Splits the items into rows first, then centres each row and returns the total height; with
// `place` false it only measures. Three items of 100 px with a gap of 10 in a width of 220 make a
// row of two, starting 5 px in, and a row of one, starting 60 px in. An item wider than `width`
// gets its own row and starts at `left`.
int skinWrapRow(const QList<QWidget*>& items, int left, int width, int top, int gap, int lineGap, bool place) {
    QList<QList<QWidget*>> rows{{}};
    int used = 0;
    for (QWidget* w : items) {
        const int need = w->width() + (rows.last().isEmpty() ? 0 : gap);
        if (!rows.last().isEmpty() && used + need > width) {
            rows.append(QList<QWidget*>());
            used = 0;
        }
        // `need` may still hold the gap to the row just closed, so the first item of a row counts
        // its bare width.
        used += rows.last().isEmpty() ? w->width() : need;
        rows.last() << w;
    }
    int y = top;
    bool first = true;
    for (const auto& row : rows) {
        if (row.isEmpty()) continue;
        if (!first) y += lineGap;
        first = false;
        int rw = 0, rh = 0;
        for (QWidget* w : row) {
            rw += w->width();
            rh = std::max(rh, w->height());
        }
        rw += gap * std::max<int>(0, int(row.size()) - 1);
        int x = left + std::max(0, (width - rw) / 2);
        if (place)
            for (QWidget* w : row) {
                w->move(x, y + (rh - w->height()) / 2);
                x += w->width() + gap;
            }
        y += rh;
    }
    return y - top;
}

// The keys get their action and painter here, but no glyph, size or place; those are left to the
// caller. `parent` owns them.
SkinTransportKeys SkinTransportKeys::build(const SkinView* view, QWidget* parent, const SkinPaintedButton::Painter& keyLook,
                                           const SkinPaintedButton::Painter& playLook) {
    auto key = [&](const QString& name, PlayerSkinData::Action PlayerSkinData::*action) {
        auto* b = new SkinPaintedButton(name, view->recordAction(action), parent);
        // The play key is recognised by the member its action points to, not by its name.
        b->setPainter(action == &PlayerSkinData::onPlayPause ? playLook : keyLook);
        return b;
    };
    SkinTransportKeys k{};
    k.shuffle = key(QStringLiteral("Aleatorio"), &PlayerSkinData::onShuffle);
    k.previous = key(QStringLiteral("Anterior"), &PlayerSkinData::onPrevious);
    k.play = key(QStringLiteral("Reproducir o pausar"), &PlayerSkinData::onPlayPause);
    k.next = key(QStringLiteral("Siguiente canción"), &PlayerSkinData::onNext);
    k.repeat = key(QStringLiteral("Repetir"), &PlayerSkinData::onRepeat);
    k.volume = key(QStringLiteral("Volumen"), &PlayerSkinData::onToggleVolumeSlider);
    return k;
}

// `panel` must be a valid index into skin_tabs::names(). The action holds a plain pointer to
// `view`, so the tab must not outlive it. The glyph's name is only stored as a property, for other
// code to read.
SkinPaintedButton* skinPaintedTab(SkinView* view, int panel, QWidget* strip, const QString& objectPrefix, const QString& glyph) {
    const QString& name = skin_tabs::names()[panel];
    auto* t = new SkinPaintedButton(name, [view, panel] { view->showTab(panel); }, strip);
    t->setObjectName(objectPrefix + QString::number(panel));
    t->setText(name);
    if (!glyph.isEmpty()) t->setProperty("glyphName", glyph);
    return t;
}
