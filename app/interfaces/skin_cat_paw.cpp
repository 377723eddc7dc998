#include "interfaces/skin_cat_paw.h"
#include "interfaces/skin_paint.h"
#include "interfaces/skin_sprites.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/kept_subtree.h"
#include "widgets/progress_bar.h"
#include "widgets/song_context_menu.h"

#include <QFontDatabase>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace {
const QColor kPink = QColor::fromRgba(0xFFFF3FA4);
const QColor kLight = QColor::fromRgba(0xFFFF73B7);
const QColor kPale = QColor::fromRgba(0xFFFFD1E7);
const QColor kBlush = QColor::fromRgba(0xFFFFB7D8);
const QColor kBorder = QColor::fromRgba(0xFFFFAED3);
const QColor kLilac = QColor::fromRgba(0xFFC9B6FF);
const QColor kCream = QColor::fromRgba(0xFFFFF3F9);
const QColor kPlum = QColor::fromRgba(0xFF583A60);
const QColor kDarkPlum = QColor::fromRgba(0xFF3C2340);
const QColor kMuted = QColor::fromRgba(0xFF7D5E82);
const QColor kYellow = QColor::fromRgba(0xFFFFE38A);
const QColor kHeart = QColor::fromRgba(0xFFFF4F8F);

QString g_pictureFolder = QStringLiteral(":/skins/gatos");

using skin_units::px;
using skin_units::at;

TextStyle kawaiiFont(const QColor& color, int weight, double size) {
    TextStyle s;
    s.family = CatPawSkin::fontFamily();
    s.color = color;
    s.weight = weight;
    s.size = size;
    s.shadows = {TextShadow{QColor(Qt::white), QPointF(0, 1), 3}};
    return s;
}
TextStyle readableKawaiiFont(double size) {
    TextStyle s;
    s.family = CatPawSkin::fontFamily();
    s.weight = 900;
    s.color = kDarkPlum;
    s.size = size;
    s.lineHeight = 1.08;
    s.shadows = {TextShadow{QColor(Qt::white), QPointF(0, 1), 5}};
    return s;
}

void drawPaw(QPainter& p, QPointF c, double k) {
    p.drawEllipse(QPointF(c.x(), c.y() + 6 * k), 7.2 * k, 7.2 * k);
    for (QPointF t : {QPointF(-7.5, -1.5), QPointF(-2.2, -6.5), QPointF(3.5, -6.2), QPointF(8.2, -0.5)})
        p.drawEllipse(c + t * k, 3.8 * k, 3.8 * k);
}
void drawHeart(QPainter& p, QPointF c, double s) {
    QPainterPath h;
    h.moveTo(c.x(), c.y() + 0.5 * s);
    h.cubicTo(c.x() - s, c.y() - 0.2 * s, c.x() - 0.5 * s, c.y() - 0.9 * s, c.x(), c.y() - 0.4 * s);
    h.cubicTo(c.x() + 0.5 * s, c.y() - 0.9 * s, c.x() + s, c.y() - 0.2 * s, c.x(), c.y() + 0.5 * s);
    p.drawPath(h);
}
QList<QPointF> grid(QSizeF box, double x0, double dx, double y0, double dy) {
    QList<QPointF> out;
    for (double y = y0; y < box.height(); y += dy)
        for (double x = x0; x < box.width(); x += dx) out << QPointF(x, y);
    return out;
}
void pattern(QPainter& p, QSizeF box, bool dark) {
    p.setPen(Qt::NoPen);
    p.setBrush(at(Qt::white, dark ? 0.045 : 0.18));
    for (QPointF c : dark ? grid(box, 24, 92, 24, 78) : CatPawSkin::wallpaperPaws(box)) drawPaw(p, c, dark ? 0.7 : 0.8);
    p.setBrush(at(kPink, dark ? 0.055 : 0.10));
    for (QPointF c : dark ? grid(box, 70, 125, 58, 110) : CatPawSkin::wallpaperHearts(box)) drawHeart(p, c, dark ? 12 : 14);
}

using skin_sprites::roundGlow;
}  // namespace

// ---------------------------------------------------------------------------

CatPawSkin::Random::Random(qint64 seed) {
    // A 64-bit mix of the seed, then four steps to leave the seed behind.
    quint64 n = quint64(seed);
    n = (~n) + (n << 21);
    n = n ^ (n >> 24);
    n = n * 265;
    n = n ^ (n >> 14);
    n = n * 21;
    n = n ^ (n >> 28);
    n = n + (n << 31);
    if (n == 0) n = 0x5a17;
    m_lo = n & 0xffffffffu;
    m_hi = n >> 32;
    for (int i = 0; i < 4; ++i) nextState();
}
void CatPawSkin::Random::nextState() {
    const quint64 next = 0xffffda61ull * m_lo + m_hi;
    m_lo = next & 0xffffffffu;
    m_hi = next >> 32;
}
quint32 CatPawSkin::Random::nextInt32() {
    nextState();
    return quint32(m_lo);
}
double CatPawSkin::Random::nextDouble() {
    const quint64 a = nextInt32() & ((1u << 26) - 1);
    const quint64 b = nextInt32() & ((1u << 27) - 1);
    return double(a * (1ull << 27) + b) / double(1ull << 53);
}

QList<CatPawSkin::Sticker> CatPawSkin::makeStickers(Random& r) {
    QList<Sticker> out;
    for (int i = 0; i < kStickers; ++i) {
        Sticker s;
        s.gif = (i & 7) + 1;
        s.x = r.nextDouble();
        s.y = r.nextDouble();
        s.size = 54 + 34 * r.nextDouble();
        s.opacity = 0.14 + 0.1 * r.nextDouble();
        s.amplitude = 4 + 8 * r.nextDouble();
        out << s;
    }
    return out;
}

double CatPawSkin::stickerTop(const Sticker& s, double v, double h) { return s.y * h + s.amplitude * std::sin(2 * M_PI * v + 8 * s.x); }
QString CatPawSkin::stickerPath(int gif) { return g_pictureFolder + QStringLiteral("/imagenes/gato_%1.gif").arg(gif); }
// Every frame of a sticker with the time it ends at. A delay the file
// leaves at 0 or 10 ms is read as 100 ms, as browsers read it.
CatPawSkin::StickerFrames CatPawSkin::readSticker(const QString& path) {
    StickerFrames out;
    QImageReader reader(path);
    int end = 0;
    while (reader.canRead()) {
        QImage frame = reader.read();
        if (frame.isNull()) break;
        const int delay = reader.nextImageDelay();
        end += delay > 10 ? delay : 100;
        out.images << frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        out.endsMs << end;
    }
    return out;
}

int CatPawSkin::stickerFrame(const QList<int>& endsMs, qint64 elapsedMs) {
    if (endsMs.size() < 2 || endsMs.last() <= 0 || elapsedMs < 0) return 0;
    const qint64 t = elapsedMs % endsMs.last();
    return int(std::upper_bound(endsMs.cbegin(), endsMs.cend(), t) - endsMs.cbegin());
}

QString CatPawSkin::backgroundPath() { return g_pictureFolder + QStringLiteral("/fondo.jpg"); }
void CatPawSkin::setPictureFolderForTests(const QString& folder) { g_pictureFolder = folder; }

QString CatPawSkin::fontFamily() {
    static const QString family = [] {
        QString name;
        for (int w : {300, 400, 500, 600, 700}) {
            const int id = AppFonts::addBundled(QStringLiteral(":/fonts/Fredoka-%1.woff").arg(w));
            const QStringList f = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (!f.isEmpty()) name = f.first();
        }
        return name;
    }();
    return family;
}

double CatPawSkin::portraitCover(double h, bool compact) { return compact ? skinClamp(0.215 * h, 108, 155) : skinClamp(0.255 * h, 138, 210); }
double CatPawSkin::landscapeCover(double h) { return skinClamp(0.53 * h, 132, 320); }
double CatPawSkin::landscapePanel(double w) { return skinClamp(0.42 * w, 330, 500); }
QList<QPointF> CatPawSkin::wallpaperPaws(QSizeF box) { return grid(box, 18, 96, 20, 88); }
QList<QPointF> CatPawSkin::wallpaperHearts(QSizeF box) { return grid(box, 56, 130, 62, 120); }

// The café behind everything: picture (or a pastel fill when it is
// missing), wash and light wallpaper cached per size; the stickers and the
// radial glow over them. A tick repaints only the stickers' boxes. The
// glow is laid on the cached picture once, except in the columns the
// stickers bob in, which keep the plain picture and the glow apart (the
// stickers lie under the glow); each sticker's frames are scaled and faded
// once, so a step copies pictures instead of scaling frames and working
// out the glow's gradient in every repainted pixel.
class CatBackground : public QWidget {
public:
    explicit CatBackground(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName(QStringLiteral("catBackground"));
    }
    QList<CatPawSkin::Sticker> stickers;
    QList<CatPawSkin::StickerFrames> frames;  // empty when the picture is missing
    QList<int> shown;                         // the frame each sticker shows
    int paints = 0, stickerRepaints = 0;
    // How often a sticker's frame was scaled and faded into a picture, and
    // the café's pictures drawn (for tests).
    static inline int s_stickerPictures = 0, s_renders = 0;
    // Phase v of the bob and the clock's time, which picks each sticker's
    // frame; only stickers that moved a pixel or changed frame repaint
    // (a slow bob moves a sticker a pixel every few ticks).
    void setPhase(double v, qint64 elapsedMs) {
        shown.resize(stickers.size());
        QRegion dirty;
        for (int i = 0; i < stickers.size(); ++i) {
            const auto& f = frames.value(i);
            if (f.images.isEmpty()) continue;
            const int frame = CatPawSkin::stickerFrame(f.endsMs, elapsedMs);
            const QRectF was = box(i, m_v), now = box(i, v);
            if (frame == shown[i] && was == now) continue;
            shown[i] = frame;
            // A sticker moves a pixel at most a step: one box round both
            // places, half the rectangles to merge.
            const QRect a = was.toAlignedRect().adjusted(-1, -1, 1, 1), b = now.toAlignedRect().adjusted(-1, -1, 1, 1);
            if (a.intersects(b)) dirty += a | b;
            else dirty += QRegion(a) + b;
        }
        m_v = v;
        // What the opaque artwork hides is not repainted: that would
        // repaint the artwork too.
        dirty -= m_hidden;
        if (dirty.isEmpty()) return;
        ++stickerRepaints;
        update(dirty);
    }
    void setHidden(const QRegion& hidden) {
        if (hidden == m_hidden) return;
        if (!(m_hidden - hidden).isEmpty()) update(m_hidden - hidden);
        m_hidden = hidden;
    }
    // The sticker's box at phase v, its top on a whole pixel: the picture
    // is drawn unsmoothed, so a fraction of a pixel shows nothing.
    QRectF box(int i, double v) const {
        const auto& s = stickers[i];
        return QRectF(s.x * width(), std::round(CatPawSkin::stickerTop(s, std::max(0.0, v), height())), s.size, s.size);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        const qreal dpr = devicePixelRatioF();
        if (m_base.size() != size() * dpr) render(dpr);
        QPainter p(this);
        // A part of a sticker's column: the plain picture, the stickers
        // there, the glow over them, one rectangle of the repaint at a time.
        const auto copy = [&](const QRect& r, const QPixmap& from, QPoint origin) {
            p.drawPixmap(QRectF(r), from, QRectF((r.x() - origin.x()) * dpr, (r.y() - origin.y()) * dpr, r.width() * dpr, r.height() * dpr));
        };
        QRegion rest = e->region();
        for (const Column& c : m_columns) {
            const QRegion part = rest & c.box;
            if (part.isEmpty()) continue;
            skin_paint::perRect(p, part, [&](const QRect& r) {
                copy(r, c.plain, c.box.topLeft());
                for (int i = 0; i < stickers.size(); ++i) {
                    const auto& f = frames.value(i).images;
                    if (f.isEmpty()) continue;
                    const QRectF b = box(i, m_v);
                    if (!b.intersects(r)) continue;
                    p.drawImage(QPointF(std::floor(b.x()), b.y()), sticker(i, shown.value(i), dpr));
                }
                copy(r, c.glow, c.box.topLeft());
            });
            rest -= c.box;
        }
        // Elsewhere the glowing picture, copied.
        skin_paint::copyLook(p, rest, m_base);
    }

private:
    // Sticker i's frame, scaled to its box and faded to its opacity, on a
    // picture whose left edge is the whole pixel left of the box (the
    // unsmoothed scaling picks the same source pixels there).
    const QImage& sticker(int i, int frame, qreal dpr) {
        const int key = i * 1024 + frame;
        auto it = m_stickers.constFind(key);
        if (it != m_stickers.cend()) return *it;
        ++s_stickerPictures;
        const auto& s = stickers[i];
        const auto& f = frames[i].images;
        const double left = s.x * width(), frac = left - std::floor(left);
        QImage img((QSizeF(std::ceil(frac + s.size) + 1, std::ceil(s.size) + 1) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        {
            QPainter c(&img);
            c.setOpacity(s.opacity);
            c.drawImage(QRectF(frac, 0, s.size, s.size), f.value(frame, f.first()));
        }
        return *m_stickers.insert(key, img);
    }
    // The box a sticker bobs in (its every place, with the one-pixel
    // margin of its repaints).
    QRect column(int i) const {
        const auto& s = stickers[i];
        const double top = std::round(s.y * height() - s.amplitude), bottom = std::round(s.y * height() + s.amplitude);
        return QRectF(s.x * width(), top, s.size, bottom - top + s.size).toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
    }
    void render(qreal dpr) {
        ++s_renders;
        QPixmap plain(size() * dpr);
        plain.setDevicePixelRatio(dpr);
        QPainter p(&plain);
        const QRectF all = rect();
        QImageReader reader(CatPawSkin::backgroundPath());
        const QImage picture = reader.read();
        if (!picture.isNull()) {
            const QSizeF s = QSizeF(picture.size()).scaled(all.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF((all.width() - s.width()) / 2, (all.height() - s.height()) / 2, s.width(), s.height()), picture);
        } else {
            // Without the café picture the wash lies over a pale pink.
            p.fillRect(all, QColor::fromRgba(0xFFFCEAF4));
        }
        QLinearGradient wash(0, 0, 0, all.height());
        wash.setColorAt(0, QColor::fromRgba(0xCCFFF5FA));
        wash.setColorAt(0.5, QColor::fromRgba(0xAAFFE1F0));
        wash.setColorAt(1, QColor::fromRgba(0xCCBFA7FF));
        p.fillRect(all, wash);
        p.setRenderHint(QPainter::Antialiasing);
        pattern(p, all.size(), false);
        p.end();
        const double shortSide = std::min(width(), height());
        QRadialGradient glow(QPointF(width() / 2.0, height() / 2.0 - 0.25 * height() / 2.0), 1.1 * shortSide);
        glow.setColorAt(0, at(Qt::white, 0.18));
        glow.setColorAt(0.5, QColor(255, 255, 255, 0));
        glow.setColorAt(1, at(kPink, 0.08));
        m_columns.clear();
        m_stickers.clear();
        for (int i = 0; i < stickers.size(); ++i) {
            if (frames.value(i).images.isEmpty()) continue;
            Column c;
            c.box = column(i);
            if (c.box.isEmpty()) continue;
            const QRect device(c.box.topLeft() * dpr, c.box.size() * dpr);
            c.plain = plain.copy(device);
            c.plain.setDevicePixelRatio(dpr);
            c.glow = skin_paint::canvas(c.box.size(), dpr);
            QPainter g(&c.glow);
            g.translate(-c.box.topLeft());
            g.fillRect(c.box, glow);
            m_columns << c;
        }
        m_base = plain;
        QPainter b(&m_base);
        b.fillRect(all, glow);
    }
    struct Column {
        QRect box;
        QPixmap plain, glow;
    };
    QList<Column> m_columns;
    QHash<int, QImage> m_stickers;
    QPixmap m_base;
    QRegion m_hidden;
    double m_v = 0;
};

// A rounded white card: compact (white 0.82, radius 18) or large (pink
// white, radius 24, deeper shadow); its glow lies in a margin around it.
class CatCard : public QWidget {
public:
    static constexpr int kMargin = 8;
    CatCard(bool large, QWidget* parent) : QWidget(parent), m_large(large) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    // Places the card's box (the margin is added around it).
    void place(const QRect& box) { setGeometry(box.adjusted(-kMargin, -kMargin, kMargin, kMargin)); }
    QRect box() const { return geometry().adjusted(kMargin, kMargin, -kMargin, -kMargin); }

protected:
    // Drawn once per size: the stickers bob under the compact cards.
    void paintEvent(QPaintEvent* e) override {
        skin_paint::paintFromLook(this, e->region(), m_look, false, [this](QPainter& c) { paintLook(c); });
    }

private:
    QPixmap m_look;
    void paintLook(QPainter& p) const {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        const double r = m_large ? 24 : 18;
        roundGlow(p, b, r, at(QColor(0x58, 0x3A, 0x60), m_large ? 0.16 : 0.08), m_large ? 14 : 8, 0, QPointF(0, m_large ? 4 : 2));
        roundGlow(p, b, r, at(kPink, 0.10), 10, 0);
        p.setBrush(m_large ? QColor::fromRgba(0xF8FFF1F8) : at(Qt::white, 0.82));
        p.setPen(QPen(at(Qt::white, 0.85), 1.4));
        p.drawRoundedRect(b.adjusted(0.7, 0.7, -0.7, -0.7), r, r);
    }

private:
    bool m_large;
};

namespace {
// A fully rounded pill with an optional icon and a label.
class Pill : public QWidget {
public:
    Pill(QString label, QColor fill, QColor edge, QColor text, QString icon, QColor iconColor, QWidget* parent)
        : QWidget(parent), m_label(std::move(label)), m_fill(fill), m_edge(edge), m_text(text), m_icon(std::move(icon)),
          m_iconColor(iconColor) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(m_label);
    }
    void setCompact(bool compact, int textSize, int iconSize, double spacing) {
        m_compact = compact;
        m_textSize = textSize;
        m_iconSize = iconSize;
        m_spacing = spacing;
        const QFont f = font();
        const int w = int(std::ceil(QFontMetricsF(f).horizontalAdvance(m_label))) + (m_icon.isEmpty() ? 0 : m_iconSize + 4) + 20;
        resize(w, compact ? 22 : 26);
        update();
    }
    QFont font() const {
        TextStyle s;
        s.family = CatPawSkin::fontFamily();
        s.weight = 900;
        s.size = m_textSize;
        s.letterSpacing = m_spacing;
        return s.font();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF b = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(m_fill);
        p.setPen(QPen(m_edge, 1));
        p.drawRoundedRect(b, b.height() / 2, b.height() / 2);
        double x = 10;
        if (!m_icon.isEmpty()) {
            const QPixmap ic = AppIcons::pixmap(m_icon, m_iconColor, m_iconSize, devicePixelRatioF());
            p.drawPixmap(QRectF(x, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize), ic, QRectF());
            x += m_iconSize + 4;
        }
        p.setFont(font());
        p.setPen(m_text);
        p.drawText(QRectF(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }

private:
    QString m_label;
    QColor m_fill, m_edge, m_text;
    QString m_icon;
    QColor m_iconColor;
    bool m_compact = false;
    int m_textSize = 12, m_iconSize = 14;
    double m_spacing = 0;
};

// The three-dot glyph on a mini button, inside the song menu.
class MenuGlyph : public QWidget {
public:
    explicit MenuGlyph(int side, int icon) : m_side(side), m_icon(icon) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(side, side);
        m_glyph = AppIcons::pixmap(QStringLiteral("dots-horizontal"), kPlum, icon, devicePixelRatioF());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(at(Qt::white, 0.92));
        p.setPen(QPen(kBorder, 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        p.drawPixmap(QRectF((m_side - m_icon) / 2.0, (m_side - m_icon) / 2.0, m_icon, m_icon), m_glyph, QRectF());
    }

private:
    int m_side, m_icon;
    QPixmap m_glyph;
};

void miniLook(QPainter& p, const QRectF& r, const SkinPaintedButton*) {
    p.setBrush(at(Qt::white, 0.92));
    p.setPen(QPen(kBorder, 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
}
constexpr int kCtrlMargin = 6;
// A control key: a white rounded square, or pink with a white border and a
// pink glow when active (repeat on, shuffle on).
void ctrlLook(QPainter& p, const QRectF& r, const SkinPaintedButton* b) {
    const QRectF box = r.adjusted(kCtrlMargin, kCtrlMargin, -kCtrlMargin, -kCtrlMargin);
    if (b->active()) {
        roundGlow(p, box, 14, at(kPink, 0.28), 11, 0);
        p.setBrush(kPink);
        p.setPen(QPen(Qt::white, 2));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 14, 14);
    } else {
        roundGlow(p, box, 14, at(QColor(0x58, 0x3A, 0x60), 0.10), 6, 0, QPointF(0, 2));
        p.setBrush(at(Qt::white, 0.94));
        p.setPen(QPen(kBorder, 1.4));
        p.drawRoundedRect(box.adjusted(0.7, 0.7, -0.7, -0.7), 14, 14);
    }
}
constexpr int kPlayMargin = 14;
void playLook(QPainter& p, const QRectF& r, const SkinPaintedButton* b) {
    const QRectF disc = r.adjusted(kPlayMargin, kPlayMargin, -kPlayMargin, -kPlayMargin);
    const double d = disc.width();
    roundGlow(p, disc, d / 2, at(QColor(0x58, 0x3A, 0x60), 0.16), 10, 0, QPointF(0, 4));
    roundGlow(p, disc, d / 2, at(kPink, b->phase()), 18, 1);
    QLinearGradient g(disc.topLeft(), disc.bottomRight());
    g.setColorAt(0, kPale);
    g.setColorAt(0.5, kLight);
    g.setColorAt(1, kPink);
    p.setBrush(g);
    p.setPen(QPen(Qt::white, 3));
    p.drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
    const double bh = b->property("compact").toBool() ? 8 : 10;
    const QRectF bar(disc.left() + 0.22 * d, disc.top() + 0.14 * d, 0.56 * d, bh);
    p.setPen(Qt::NoPen);
    p.setBrush(at(Qt::white, 0.32));
    p.drawRoundedRect(bar, bh / 2, bh / 2);
}
}  // namespace

// The header's status ("NYA~" or "PAUSE" with a paw), scaled by the phase:
// drawn once per scale step (24) and copied, as it pulses while paused.
class CatStatus : public QWidget {
public:
    explicit CatStatus(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_text = new SkinText({}, this);
        m_text->hide();
    }
    void setup(const QString& text, bool compact) {
        if (text != m_label || compact != m_compact) m_looks.clear();
        m_label = text;
        m_compact = compact;
        m_text->setText(text);
        setAccessibleName(text);
        update();
    }
    void setScale(double s) {
        if (s == m_scale) return;
        m_scale = s;
        update();
    }
    double scale() const { return m_scale; }
    SkinText* text() const { return m_text; }
    int paints = 0;
    // How often a scale step's look was drawn, all statuses.
    static inline int s_looks = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        const qreal dpr = devicePixelRatioF();
        if (m_lookSize != size() || m_lookDpr != dpr) m_looks.clear();
        m_lookSize = size();
        m_lookDpr = dpr;
        const qint64 key = std::llround(m_scale * 1e6);
        auto it = m_looks.constFind(key);
        if (it == m_looks.cend()) {
            ++s_looks;
            QPixmap look = skin_paint::canvas(size(), dpr);
            QPainter c(&look);
            paintLook(c);
            c.end();
            it = m_looks.insert(key, look);
        }
        QPainter p(this);
        skin_paint::copyLook(p, e->region(), *it);
    }

private:
    void paintLook(QPainter& p) const {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(m_scale, m_scale);
        p.translate(-width() / 2.0, -height() / 2.0);
        const int icon = m_compact ? 16 : 18;
        const TextStyle s = kawaiiFont(kPink, 900, m_compact ? 11 : 12);
        const QFont f = s.font();
        const double tw = QFontMetricsF(f).horizontalAdvance(m_label);
        const double total = icon + 4 + tw;
        double x = (width() - total) / 2;
        p.drawPixmap(QRectF(x, (height() - icon) / 2.0, icon, icon), AppIcons::pixmap(QStringLiteral("paw"), kPink, icon, devicePixelRatioF()),
                     QRectF());
        x += icon + 4;
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(x, 1, tw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        p.setPen(kPink);
        p.drawText(QRectF(x, 0, tw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }

    SkinText* m_text;
    QString m_label;
    bool m_compact = false;
    double m_scale = 1;
    QHash<qint64, QPixmap> m_looks;
    QSize m_lookSize;
    qreal m_lookDpr = 0;
};

// The cover block: back plate with its glow, two ears, the white frame; the
// artwork, gloss and buttons are children on top. Only the glow round the
// plate follows the phase, so the block is drawn once per glow level and
// kept as the ring the glow lies in (four strips) and, once, the plate's
// inside: a step copies the ring, not the glows, ears and plate drawn anew.
class CatCover : public QWidget {
public:
    static constexpr int kMargin = 26;
    // The plate's inside (inset past its rounded corners, radius 30) that
    // no glow level changes.
    static constexpr int kInset = 10;
    explicit CatCover(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("catCover")); }
    int S = 150;
    bool compact = false;
    void setPhase(double v) {
        const double q = skin_sprites::quantise(v);
        if (q == m_v) return;
        const bool first = m_v < 0;
        m_v = q;
        // Only the glow round the plate follows the phase: the opaque plate
        // covers the rest, and a repaint inside it would repaint the
        // artwork, its gloss and its keys too.
        if (first) update();
        else update(QRegion(rect()) - QRegion(inside()));
    }
    QRectF plateBox() const { return QRectF(kMargin, kMargin, S + 30, S + 30); }
    // The opaque plate's inside, past its rounded corners (its coordinates).
    QRect inside() const { return plateBox().adjusted(kInset, kInset, -kInset, -kInset).toRect() & rect(); }
    int paints = 0;
    // How often the block was drawn whole (one glow level), all covers.
    static inline int s_looks = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        const qreal dpr = devicePixelRatioF();
        const Key key{size(), S, compact, dpr};
        if (!(key == m_key)) {
            m_key = key;
            m_rings.clear();
            m_inside = QPixmap();
        }
        const int level = int(std::lround(std::max(0.0, m_v) * 15));
        auto it = m_rings.constFind(level);
        if (it == m_rings.cend()) it = m_rings.insert(level, ring(level));
        QPainter p(this);
        const QList<QRect> parts = ringParts();
        for (int i = 0; i < parts.size(); ++i) skin_paint::copyLook(p, e->region() & parts[i], (*it)[i], parts[i].topLeft());
        skin_paint::copyLook(p, e->region() & inside(), m_inside, inside().topLeft());
    }

private:
    struct Key {
        QSize size;
        int S = 0;
        bool compact = false;
        qreal dpr = 0;
        bool operator==(const Key&) const = default;
    };
    // Above, below, left and right of the plate's inside.
    QList<QRect> ringParts() const {
        const QRect in = inside(), all = rect();
        return {QRect(0, 0, all.width(), in.top()), QRect(0, in.bottom() + 1, all.width(), all.height() - in.bottom() - 1),
                QRect(0, in.top(), in.left(), in.height()), QRect(in.right() + 1, in.top(), all.width() - in.right() - 1, in.height())};
    }
    // The block at glow level `level` (of 16), cut into the ring's parts;
    // the inside is kept from the first.
    QList<QPixmap> ring(int level) {
        ++s_looks;
        const qreal dpr = devicePixelRatioF();
        QPixmap whole = skin_paint::canvas(size(), dpr);
        {
            QPainter c(&whole);
            paintLook(c, level / 15.0);
        }
        const auto cut = [&](const QRect& r) {
            QPixmap part = whole.copy(QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr).toRect());
            part.setDevicePixelRatio(dpr);
            return part;
        };
        if (m_inside.isNull()) m_inside = cut(inside());
        QList<QPixmap> out;
        for (const QRect& r : ringParts()) out << cut(r);
        return out;
    }
    void paintLook(QPainter& p, double v) const {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF pr = plateBox();
        const double g = 0.6 + 0.4 * v;
        roundGlow(p, pr, 30, at(QColor(0x58, 0x3A, 0x60), 0.14), 12, 0, QPointF(0, 5));
        roundGlow(p, pr, 30, at(kLight, 0.22 + 0.1 * g), 18 + 8 * g, 1);
        // The ears, tips leaning outwards.
        const double e = compact ? 26 : 32;
        for (bool left : {true, false}) {
            const QRectF box(left ? pr.left() + 14 : pr.right() - 14 - e, pr.top() - e * 0.62, e, e);
            p.save();
            p.translate(box.center());
            p.rotate((left ? -0.34 : 0.34) * 180 / M_PI);
            p.translate(-e / 2, -e / 2);
            QPolygonF outer{QPointF(0.5 * e, 0), QPointF(e, e), QPointF(0, e)};
            QPolygonF inner{QPointF(0.5 * e, 0.22 * e), QPointF(0.78 * e, 0.82 * e), QPointF(0.22 * e, 0.82 * e)};
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawPolygon(outer);
            p.setBrush(kBlush);
            p.drawPolygon(inner);
            p.setPen(QPen(kBorder, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(outer);
            p.restore();
        }
        QLinearGradient pg(pr.topLeft(), pr.bottomRight());
        pg.setColorAt(0, kCream);
        pg.setColorAt(0.5, kBlush);
        pg.setColorAt(1, kLilac);
        p.setPen(Qt::NoPen);
        p.setBrush(pg);
        p.drawRoundedRect(pr, 30, 30);
        const QRectF frame(pr.center().x() - (S + 12) / 2.0, pr.center().y() - (S + 12) / 2.0, S + 12, S + 12);
        p.setBrush(at(Qt::white, 0.88));
        p.setPen(QPen(Qt::white, 3));
        p.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 24, 24);
        // The paw badge near the bottom-left corner.
        const double badge = compact ? 26 : 30;
        const QRectF bb(pr.left() + 8, pr.bottom() - 8 - badge, badge, badge);
        p.setBrush(Qt::white);
        p.setPen(QPen(kBorder, 2));
        p.drawEllipse(bb);
        const int icon = compact ? 15 : 18;
        p.drawPixmap(QRectF(bb.center().x() - icon / 2.0, bb.center().y() - icon / 2.0, icon, icon),
                     AppIcons::pixmap(QStringLiteral("paw"), kPink, icon, devicePixelRatioF()), QRectF());
    }

    double m_v = -1;
    Key m_key;
    QHash<int, QList<QPixmap>> m_rings;
    QPixmap m_inside;
};

namespace {
// The gloss over the artwork.
class Gloss : public QWidget {
public:
    explicit Gloss(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, at(Qt::white, 0.18));
        g.setColorAt(0.5, QColor(255, 255, 255, 0));
        g.setColorAt(1, at(kPink, 0.07));
        p.setBrush(g);
        p.setPen(QPen(at(Qt::white, 0.65), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    }
};

// A glyph that takes no input (the sparkle before the title).
class Glyph : public QWidget {
public:
    Glyph(const QString& name, QColor color, int size, QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_pixmap = AppIcons::pixmap(name, color, size, devicePixelRatioF());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(QRectF(rect()), m_pixmap, QRectF());
    }

private:
    QPixmap m_pixmap;
};

// The pill behind the artists line.
class ArtistPill : public QWidget {
public:
    explicit ArtistPill(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(at(kCream, 0.82));
        p.setPen(QPen(at(kBorder, 0.75), 1));
        const QRectF b = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(b, b.height() / 2, b.height() / 2);
    }
};

// The tab bar's strip and the dark content card with its wallpaper.
class TabBar : public QWidget {
public:
    explicit TabBar(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("catTabBar")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(at(kCream, 0.84));
        p.drawRoundedRect(rect(), 17, 17);
    }
};
class Content : public QWidget {
public:
    explicit Content(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("catContent")); }

protected:
    void paintEvent(QPaintEvent* e) override {
        skin_paint::paintFromLook(this, e->region(), m_cache, false, [this](QPainter& c) {
            c.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
            c.fillPath(shape, QColor::fromRgba(0xCC2E1C36));
            QLinearGradient g(0, 0, 0, height());
            g.setColorAt(0, at(QColor::fromRgba(0xFF3A2444), 0.88));
            g.setColorAt(1, at(QColor::fromRgba(0xFF231329), 0.92));
            c.fillPath(shape, g);
            c.setClipPath(shape);
            pattern(c, size(), true);
            c.setClipping(false);
            c.setPen(QPen(at(Qt::white, 0.42), 1));
            c.setBrush(Qt::NoBrush);
            c.drawPath(shape);
        });
    }

private:
    QPixmap m_cache;
};
}  // namespace

// ---------------------------------------------------------------------------

CatPawSkin::CatPawSkin(const PlayerSkinData& data, bool isShortScreen, bool isLandscape, QWidget* parent)
    : SkinView(PlayerSkin::gatos, data, SkinFlags{isLandscape, isShortScreen}, parent) {
    setObjectName(QStringLiteral("catPawSkin"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    Random random(12);
    _stickers = makeStickers(random);
    m_background = new CatBackground(this);
    m_background->stickers = _stickers;
    // A missing or unreadable picture leaves its sticker out.
    for (const Sticker& s : _stickers) m_background->frames << readSticker(stickerPath(s.gif));
    // What stands still lies in two kept pictures, under and over the
    // header's bobbing status and the cover's glow, so the stickers' and
    // the glow's steps copy them instead of repainting every card, key and
    // list they pass under. The play key (its glow follows the phase) and
    // what is laid over its glow stay outside, over them.
    m_keptUnder = new KeptSubtree(this);
    m_keptUnder->setObjectName(QStringLiteral("catKeptUnder"));
    m_mainCard = new CatCard(true, m_keptUnder);
    m_headerCard = new CatCard(false, m_keptUnder);
    m_badge = new Pill(QStringLiteral("NEKO"), kDarkPlum, Qt::white, Qt::white, QStringLiteral("paw"), kYellow, m_keptUnder);
    m_popPill = new Pill(QStringLiteral("POP CAFÉ"), at(kPink, 0.18), at(kPink, 0.55), kPlum, QString(), {}, m_keptUnder);
    m_kawaii = new Pill(QStringLiteral("KAWAII MODE"), at(kLilac, 0.18), at(kLilac, 0.55), kPlum, QString(), {}, m_keptUnder);
    m_status = new CatStatus(this);

    m_coverBox = new CatCover(this);
    m_gloss = new Gloss(m_coverBox);
    m_keptOver = new KeptSubtree(this);
    m_keptOver->setObjectName(QStringLiteral("catKeptOver"));
    // The cover's keys, over the cover where it stands.
    m_coverKeys = new QWidget(m_keptOver);
    m_coverKeys->setObjectName(QStringLiteral("catCoverKeys"));
    std::tie(m_gif, m_picture, m_heart) = SkinCoverKeys<SkinPaintedButton>::build(this, [this](const QString& name, std::function<void()> action) {
        auto* b = new SkinPaintedButton(name, std::move(action), m_coverKeys);
        b->setPainter(miniLook);
        return b;
    }).tied();

    m_infoCard = new CatCard(false, m_keptOver);
    m_sparkle = new Glyph(QStringLiteral("creation"), kPink, 15, m_keptOver);
    m_sparkle->setObjectName(QStringLiteral("catSparkle"));
    m_title = new SkinText({}, m_keptOver);
    m_title->setObjectName(QStringLiteral("catTitle"));
    m_album = new SkinText({}, m_keptOver);
    m_album->setObjectName(QStringLiteral("catAlbum"));
    m_artistPill = new ArtistPill(m_keptOver);
    m_seekCard = new CatCard(false, m_keptOver);
    m_seek = new LoopableProgressBar(m_keptOver);
    // The shared bar's light times vanish on the white card: plum reads there.
    m_seek->progressBar()->setTimeColor(kPlum);
    m_controlsCard = new CatCard(false, m_keptOver);
    std::tie(m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume) = SkinTransportKeys::build(this, m_keptOver, ctrlLook, playLook).tied();
    // The keys' looks change over 140 ms (the play key follows the clock).
    for (SkinPaintedButton* k : {m_shuffle, m_previous, m_next, m_repeat, m_volume}) k->setLookFadeMs(kKeyFadeMs);
    m_sliderCard = new CatCard(false, m_keptOver);
    m_slider = makeVolumeSlider({.filled = kPink, .empty = QColor::fromRgba(0x8AFFFFFF), .trackHeight = 3, .thumbRadius = 7}, m_keptOver);

    m_tabCard = new CatCard(true, m_keptOver);
    // The tab strip and the panel, kept inside the card's box.
    m_keptPanel = new KeptSubtree(m_keptOver);
    m_keptPanel->setObjectName(QStringLiteral("catKeptPanel"));
    m_tabBar = new TabBar(m_keptPanel);
    for (int i = 0; i < 3; ++i) {
        auto* t = skinPaintedTab(this, i, m_tabBar, QStringLiteral("catTab"), skin_tabs::glyphs()[i]);
        t->setPainter([](QPainter& p, const QRectF& r, const SkinPaintedButton* b) {
            const bool sel = b->active();
            const QRectF box = r.adjusted(3, 4, -3, -4);
            if (sel) {
                roundGlow(p, box, 13, at(kPink, 0.24), 8, 0);
                QLinearGradient g(box.topLeft(), box.bottomRight());
                g.setColorAt(0, kPink);
                g.setColorAt(0.5, kLight);
                g.setColorAt(1, kLilac);
                p.setBrush(g);
                p.setPen(QPen(Qt::white, 1));
            } else {
                p.setBrush(at(Qt::white, 0.42));
                p.setPen(QPen(kBorder, 1));
            }
            p.drawRoundedRect(box, 13, 13);
            TextStyle s = kawaiiFont(sel ? QColor(Qt::white) : kPlum, sel ? 900 : 700, 12);
            QFont f = s.font();
            QFontMetricsF fm(f);
            const double iw = 14 + 5;
            double tw = fm.horizontalAdvance(b->text());
            // Scaled down to fit a narrow tab.
            const double room = box.width() - 10;
            if (iw + tw > room && room > iw) {
                f.setPixelSize(std::max(7, int(12 * (room - iw) / tw)));
                fm = QFontMetricsF(f);
                tw = fm.horizontalAdvance(b->text());
            }
            double x = box.center().x() - (iw + tw) / 2;
            p.drawPixmap(QRectF(x, box.center().y() - 7, 14, 14),
                         AppIcons::pixmap(b->property("glyphName").toString(), sel ? QColor(Qt::white) : kPlum, 14, p.device()->devicePixelRatioF()),
                         QRectF());
            x += iw;
            p.setFont(f);
            const QRectF tr(x, box.top(), tw + 2, box.height());
            p.setPen(sel ? QColor::fromRgba(0x77000000) : QColor(Qt::white));
            p.drawText(tr.translated(0, 1), Qt::AlignVCenter | Qt::AlignLeft, b->text());
            p.setPen(sel ? QColor(Qt::white) : kPlum);
            p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft, b->text());
        });
        t->setLookFadeMs(kTabFadeMs);
        m_tabs << t;
    }
    m_content = new Content(m_keptPanel);
    m_panelArea = new QWidget(m_content);
    m_panelArea->setObjectName(QStringLiteral("catPanels"));
    // All three panels stay built, so each keeps its scroll and state.
    m_panels = new SkinPanelHost(m_panelArea, true);

    // Moved within one window, they keep their place in the Tab order. The
    // tab panel's card lies over the play key's glow in a short window: it
    // and what it holds stay over the key too (its body hides the stickers,
    // so they seldom repaint it).
    for (QWidget* over : {static_cast<QWidget*>(m_play), static_cast<QWidget*>(m_next), static_cast<QWidget*>(m_tabCard), static_cast<QWidget*>(m_keptPanel)})
        over->setParent(this);
    // The keys and texts lie over the bobbing stickers: each draws its look once.
    skinCacheLooks(this);
    m_compact = !isLandscape && isShortScreen;
    songTexts();
    values();
    relayout();
    ownPanels(m_panels, {m_tabs.begin(), m_tabs.end()});
    showTab(0);
}



SkinText* CatPawSkin::statusText() const { return m_status->text(); }
double CatPawSkin::statusScale() const { return m_status->scale(); }
double CatPawSkin::playGlow() const { return m_play->phase(); }

int CatPawSkin::stickersShown() const {
    int n = 0;
    for (const auto& f : m_background->frames) n += f.images.isEmpty() ? 0 : 1;
    return n;
}

int CatPawSkin::stickerFrameCount(int i) const { return int(m_background->frames.value(i).images.size()); }
int CatPawSkin::stickerFrameShown(int i) const { return m_background->shown.value(i, 0); }
int CatPawSkin::stickerRepaints() const { return m_background->stickerRepaints; }
int CatPawSkin::stickerPictures() { return CatBackground::s_stickerPictures; }
int CatPawSkin::cafeRenders() { return CatBackground::s_renders; }

QAbstractButton* CatPawSkin::control(const QString& name) const {
    return skinControlNamed(name, {m_gif, m_picture, m_heart, m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume});
}

int CatPawSkin::movingLooksMade() { return CatStatus::s_looks + CatCover::s_looks; }
int CatPawSkin::animatedPaints() const { return m_background->paints + m_coverBox->paints + m_status->paints + m_play->paints(); }
double CatPawSkin::cuteValue() const { return m_clock ? skin_sprites::pingPong(m_clock->elapsedMs(), kCuteMs) : 0.0; }

void CatPawSkin::showTab(int panel) {
    if (panel < 0 || panel > 2) return;
    _selectedTab = panel;
    for (int i = 0; i < m_tabs.size(); ++i) static_cast<SkinPaintedButton*>(m_tabs[i])->setActive(i == panel);
    m_panels->show(panel, data());
}

void CatPawSkin::tick() {
    const double v = cuteValue();
    // Inside its rounded corners the artwork, when opaque, hides the
    // stickers under it.
    QRect art;
    if (QWidget* w = m_coverSlot.widget(); w && m_coverSlot.hidesBehind())
        art = QRect(w->mapTo(this, QPoint()) - m_background->pos(), w->size()).adjusted(6, 6, -6, -6);
    // So does the cover's opaque plate, whatever the artwork: a sticker
    // under it repainted the plate's block, the artwork, its gloss and keys.
    const QRect plate = m_coverBox->isVisible() ? m_coverBox->inside().translated(m_coverBox->pos() - m_background->pos()) : QRect();
    // The two large cards (97 % opaque) let under one percent of a sticker
    // through: their bodies, inside the rounded corners, are left out, so
    // the lists and keys on them do not repaint as the stickers bob.
    QList<QRect> cards;
    for (CatCard* card : {m_mainCard, m_tabCard}) cards << (card->isVisible() ? card->box().translated(-m_background->pos()) : QRect());
    // Worked out again only when a place changed, not at every step.
    if (art != m_hiddenArt || plate != m_hiddenPlate || cards != m_hiddenCards || m_hiddenStale) {
        m_hiddenArt = art;
        m_hiddenPlate = plate;
        m_hiddenCards = cards;
        m_hiddenStale = false;
        QRegion hidden = QRegion(art) + plate;
        for (const QRect& b : cards)
            if (!b.isNull()) hidden += QRegion(b.adjusted(0, 24, 0, -24)) + QRegion(b.adjusted(24, 0, -24, 0));
        m_background->setHidden(hidden);
    }
    m_background->setPhase(v, m_clock ? m_clock->elapsedMs() : 0);
    m_status->setScale(1 + 0.06 * skin_sprites::quantise(v, 24));
    m_coverBox->setPhase(v);
    m_play->setPhase(data().isPlaying ? 0.2 + 0.16 * skin_sprites::quantise(v) : 0.14);
}

void CatPawSkin::songTexts() {
    const SongPtr& song = data().song;
    m_title->setText(song ? song->title : QString());
    const QString album = song && song->album ? song->album->trimmed() : QString();
    m_album->setText(album.isEmpty() ? QString() : QStringLiteral("\u2661 ") + *song->album + QStringLiteral(" \u2661"));
    const double S = m_cover > 0 ? m_cover : 150;
    rebuildArtists(m_artists, kawaiiFont(kPlum, 800, skinClamp(S / 15.5, 12, 15.5)), QStringLiteral("catArtists"));
    if (m_artists) {
        m_artists->setParent(m_keptOver);
        m_artists->show();
    }
}

void CatPawSkin::values() {
    const PlayerSkinData& d = data();
    const bool c = m_compact;
    const int a = c ? 17 : 22;
    const int mini = c ? 15 : 17;
    m_gif->setGlyph(QStringLiteral("file-gif-box"), kDarkPlum, mini);
    m_picture->setGlyph(QStringLiteral("image-off"), kDarkPlum, mini);
    m_heart->setGlyph(skin_glyphs::heart(d.isFavorite), d.isFavorite ? kHeart : kPink, mini);
    m_heart->setAccessibleName(skin_glyphs::heartName(d.isFavorite));
    m_shuffle->setActive(d.isShuffle);
    m_shuffle->setGlyph(QStringLiteral("shuffle"), d.isShuffle ? QColor(Qt::white) : kPlum, a);
    m_previous->setGlyph(QStringLiteral("skip-previous"), kPlum, a + 2);
    m_next->setGlyph(QStringLiteral("skip-next"), kPlum, a + 2);
    const bool repeatOn = d.repeatMode != RepeatMode::none;
    m_repeat->setActive(repeatOn);
    // Off, the shared pale white glyph would vanish on the white key: the
    // key's own muted plum keeps it readable.
    m_repeat->setGlyph(skin_glyphs::repeat(d.repeatMode), repeatOn ? QColor(Qt::white) : kMuted, a);
    m_volume->setGlyph(skin_glyphs::volume(d.volume), kPink, a);
    m_play->setGlyph(skin_glyphs::play(d.isPlaying), Qt::white, c ? 24 : 34);
    m_play->setProperty("compact", c);
    m_play->setAccessibleName(skin_glyphs::playName(d.isPlaying));
    m_slider->setVisible(d.showVolumeSlider);
    m_sliderCard->setVisible(d.showVolumeSlider);
    m_slider->showValue(std::clamp(d.volume, 0.0, 1.0));
    m_status->setup(d.isPlaying ? QStringLiteral("NYA~") : QStringLiteral("PAUSE"), c);
    showSeek(m_seek);
    tick();
}

void CatPawSkin::apply(const Changes& c) {
    if (c.song) songTexts();
    values();
    if (c.song || c.gif || c.slider || c.flags) relayout();
}

void CatPawSkin::resizeEvent(QResizeEvent*) { relayout(); }

// The status grows by up to 6 % while it bobs: its box keeps that margin.
QList<QRect> CatPawSkin::chipKeepsOff() const {
    return {boxOf(m_status).adjusted(-4, -2, 4, 2), boxOf(m_badge), boxOf(m_popPill), boxOf(m_kawaii)};
}

int CatPawSkin::_buildNekoHeader(int left, int width, int top) {
    const bool c = m_compact;
    const int h = c ? 38 : 44;
    m_headerCard->place(QRect(left, top, width, h));
    static_cast<Pill*>(m_badge)->setCompact(c, c ? 11 : 12, c ? 12 : 14, 1.1);
    static_cast<Pill*>(m_popPill)->setCompact(c, c ? 10 : 11, 0, 0.6);
    static_cast<Pill*>(m_kawaii)->setCompact(c, c ? 10 : 11, 0, 0.6);
    int x = left + 10;
    for (QWidget* w : {m_badge, m_popPill, m_kawaii}) {
        // The lilac pill is for the normal form only; a pill that does not
        // fit beside the status is left out.
        const bool fits = x + w->width() <= left + width - 90;
        w->setVisible(fits && (w != m_kawaii || !c));
        if (w->isHidden()) continue;
        w->move(x, top + (h - w->height()) / 2);
        x += w->width() + 6;
    }
    m_status->setGeometry(left + width - 92, top, 86, h);
    return h;
}

void CatPawSkin::_buildCatPawCover(int S) {
    const PlayerSkinData& d = data();
    m_cover = S;
    m_coverBox->S = S;
    m_coverBox->compact = m_compact;
    const int m = CatCover::kMargin;
    const int plate = S + 30;
    m_coverBox->resize(plate + 2 * m, plate + 2 * m);
    // A picture that cannot be shown falls back to the artwork.
    m_coverSlot.update(d, S, m_coverBox, true);
    const int ax = m + 15, ay = m + 15;
    if (QWidget* art = m_coverSlot.widget()) {
        art->setGeometry(ax, ay, S, S);
        QPainterPath round;
        round.addRoundedRect(QRectF(0, 0, S, S), 20, 20);
        art->setMask(QRegion(round.toFillPolygon().toPolygon()));
    }
    m_gloss->setGeometry(ax, ay, S, S);
    m_gloss->raise();
    const int b = m_compact ? 29 : 33;
    m_gif->setGeometry(m + 6, m + 6, b, b);
    m_heart->setGeometry(m + plate - 6 - b, m + 6, b, b);
    // A small plate (a short window): the picture key stands under the GIF
    // one, clear of the heart.
    if (m + 6 + 2 * b + 4 > m_heart->x()) m_picture->setGeometry(m + 6, m + 6 + b + 4, b, b);
    else m_picture->setGeometry(m + 6 + b + 4, m + 6, b, b);
    if (!m_menu) {
        m_menu = skinSongMenu(new MenuGlyph(b, m_compact ? 15 : 17), d, m_coverKeys);
        m_menu->setObjectName(QStringLiteral("catSongMenu"));
        m_menu->show();
    }
    m_menu->setGeometry(m + plate - 6 - b, m + plate - 6 - b, b, b);
    for (QWidget* w : {static_cast<QWidget*>(m_gif), static_cast<QWidget*>(m_picture), static_cast<QWidget*>(m_heart),
                       static_cast<QWidget*>(m_menu)})
        w->raise();
}

int CatPawSkin::_buildSongInfo(int left, int width, int top, bool alignLeft) {
    const bool c = m_compact;
    const double S = m_cover;
    const int pad = 10;
    const int inner = std::max(0, width - 2 * pad);
    SkinTextLook tl;
    tl.style = readableKawaiiFont(skinClamp(S / 8.5, 16, 25));
    tl.maxLines = c ? 1 : 2;
    tl.align = (alignLeft ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop;
    m_title->setLook(tl);
    const int icon = c ? 0 : 15 + 6;
    m_sparkle->setVisible(!c);
    const int tw = std::max(0, inner - icon);
    const int th = m_title->heightForWidth(tw);
    int y = top + pad;
    m_title->setGeometry(left + pad + icon, y, tw, th);
    if (!c) m_sparkle->setGeometry(left + pad, y + 3, 15, 15);
    y += th + 4;
    m_artistPill->setVisible(bool(m_artists));
    if (m_artists) {
        const int ah = px(skinClamp(S / 15.5, 12, 15.5) * 1.4 + 8);
        const int aw = std::min(inner, m_artists->sizeHint().width() + 24);
        const int ax = alignLeft ? left + pad : left + (width - aw) / 2;
        m_artistPill->setGeometry(ax, y, aw, ah);
        m_artists->setGeometry(ax + 12, y + 4, std::max(0, aw - 24), ah - 8);
        m_artists->raise();
        y += ah + 4;
    }
    const bool album = !c && !m_album->text().isEmpty();
    m_album->setVisible(album);
    if (album) {
        SkinTextLook al;
        al.style = kawaiiFont(kMuted, 700, 12);
        al.align = (alignLeft ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
        m_album->setLook(al);
        m_album->setGeometry(left + pad, y, inner, 18);
        y += 18;
    }
    y += pad - 4;
    m_infoCard->place(QRect(left, top, width, y - top));
    return y - top;
}

int CatPawSkin::_buildCatPawProgress(int left, int width, int top) {
    const int h = LoopableProgressBar::kHeight + 8;
    m_seekCard->place(QRect(left, top, width, h));
    m_seek->setGeometry(left + 8, top + 4, std::max(0, width - 16), LoopableProgressBar::kHeight);
    return h;
}

int CatPawSkin::_buildCatPawControls(int left, int width, int top) {
    const bool c = m_compact;
    const int a = c ? 17 : 22;
    const int base = c ? 17 : 20;
    for (auto* b : {m_shuffle, m_repeat, m_volume}) b->resize(base + a + 2 * kCtrlMargin, base + a + 2 * kCtrlMargin);
    for (auto* b : {m_previous, m_next}) b->resize(base + a + 2 + 2 * kCtrlMargin, base + a + 2 + 2 * kCtrlMargin);
    const int D = c ? 52 : 68;
    m_play->resize(D + 2 * kPlayMargin, D + 2 * kPlayMargin);
    const QList<QWidget*> row{m_shuffle, m_previous, m_play, m_next, m_repeat, m_volume};
    int total = 0;
    for (QWidget* w : row) total += w->width();
    // The row's margins overlap; it shrinks its gaps before it overflows.
    const int gap = std::clamp((width - 16 - total) / 5, -kCtrlMargin, c ? 0 : 2);
    const int rowH = m_play->height() - 2 * kPlayMargin + 12;
    int x = left + std::max(0, (width - (total + 5 * gap)) / 2);
    for (QWidget* w : row) {
        w->move(x, top + rowH / 2 - w->height() / 2);
        x += w->width() + gap;
    }
    int h = rowH;
    m_controlsCard->place(QRect(left, top, width, rowH));
    if (data().showVolumeSlider) {
        const int sw = std::min(width, c ? 150 : 210);
        const int sy = top + rowH + 8;
        m_sliderCard->place(QRect(left + (width - sw) / 2, sy, sw, 30));
        m_slider->setGeometry(left + (width - sw) / 2 + 10, sy + 5, std::max(0, sw - 20), 20);
        h += 8 + 30;
    }
    return h;
}

void CatPawSkin::_buildCatPawTabPanel(const QRect& box) {
    m_tabCard->place(box);
    m_keptPanel->setGeometry(box);
    const QRect inner = box.adjusted(8, 8, -8, -8).translated(-box.topLeft());
    m_tabBar->setGeometry(inner.left(), inner.top(), inner.width(), 45);
    const int tw = inner.width() / 3;
    for (int i = 0; i < m_tabs.size(); ++i) m_tabs[i]->setGeometry(i * tw, 0, i == 2 ? inner.width() - 2 * tw : tw, 45);
    m_content->setGeometry(inner.left(), inner.top() + 45 + 6, inner.width(), std::max(0, inner.height() - 51));
    m_panelArea->setGeometry(m_content->rect().adjusted(2, 2, -2, -2));
    QPainterPath clip;
    clip.addRoundedRect(QRectF(m_panelArea->rect()), 16, 16);
    m_panelArea->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    m_panels->fit();
}

void CatPawSkin::relayout() {
    m_background->setGeometry(rect());
    m_keptUnder->setGeometry(rect());
    m_keptOver->setGeometry(rect());
    m_compact = !flags().isLandscape && flags().isShortScreen;
    if (flags().isLandscape) _buildLandscape();
    else _buildPortrait();
    m_background->lower();
    m_coverKeys->setGeometry(m_coverBox->geometry());
}

void CatPawSkin::_buildPortrait() {
    const int W = width(), H = height();
    const bool c = m_compact;
    const int gap = c ? 6 : 8, side = 12;
    int S = px(portraitCover(H, c));
    const int inner = std::max(0, W - 2 * side);
    m_mainCard->hide();
    // The tab strip and a few rows of its panel stay on screen: on a short
    // window the cover gives up the height they lack (down to 90 px).
    const int panelRoom = c ? 170 : 220;
    int y = 0;
    for (int pass = 0; pass < 2; ++pass) {
        y = 8;
        y += _buildNekoHeader(side, inner, y) + gap;
        const int cs = m_cover;
        _buildCatPawCover(S);
        if (cs != S) songTexts();
        const int m = CatCover::kMargin;
        // The ears stand above the plate: leave them room.
        y += c ? 14 : 18;
        m_coverBox->move((W - m_coverBox->width()) / 2, y - m);
        y += S + 30 + gap;
        y += _buildSongInfo(side, inner, y, false) + gap;
        y += _buildCatPawProgress(side, inner, y) + gap;
        y += _buildCatPawControls(side, inner, y) + gap;
        const int lack = panelRoom - (H - y - 8);
        if (pass > 0 || lack <= 0) break;
        S = std::max(90, S - lack);
    }
    _buildCatPawTabPanel(QRect(side, y, inner, std::max(0, H - y - 8)));
}

void CatPawSkin::_buildLandscape() {
    const int W = width(), H = height();
    const int P = px(landscapePanel(W));
    const int cardW = std::max(0, W - P - 30);
    const QRect card(10, 10, cardW, std::max(0, H - 20));
    m_mainCard->show();
    m_mainCard->place(card);
    const int pad = 14;
    const int inner = std::max(0, cardW - 2 * pad);
    // Measure the column, then centre it vertically in the card.
    const int headerH = m_compact ? 38 : 44;
    const int seekH = LoopableProgressBar::kHeight + 8;
    const int ctrlH = (m_compact ? 52 : 68) + 12 + (data().showVolumeSlider ? 38 : 0);
    const int fixed = headerH + 10 + 10 + seekH + 10 + ctrlH;
    const int S = px(skinClamp(landscapeCover(H), 60, card.height() - 2 * pad - fixed - 30));
    const int cs = m_cover;
    _buildCatPawCover(S);
    if (cs != S) songTexts();
    const int rowH = S + 30;
    const int colH = fixed + rowH;
    int y = card.top() + std::max(pad, (card.height() - colH) / 2);
    const int x = card.left() + pad;
    y += _buildNekoHeader(x, inner, y) + 10;
    const int m = CatCover::kMargin;
    m_coverBox->move(x - m, y - m + 6);
    const int infoX = x + S + 30 + 12;
    const int infoW = std::max(0, x + inner - infoX);
    const int infoH = _buildSongInfo(infoX, infoW, 0, true);
    _buildSongInfo(infoX, infoW, y + std::max(0, (rowH - infoH) / 2), true);
    y += rowH + 10;
    y += _buildCatPawProgress(x, inner, y) + 10;
    _buildCatPawControls(x, inner, y);
    _buildCatPawTabPanel(QRect(W - 10 - P, 10, P, std::max(0, H - 20)));
}
