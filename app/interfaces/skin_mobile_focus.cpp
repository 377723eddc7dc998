/*
 * Builds and runs one player skin: a cover that can be tapped and dragged, a column of song texts
 * and controls under it, and a modules area that is a bottom sheet in portrait or a side panel in
 * landscape. New data enters through apply(), which refreshes texts and control looks with
 * songTexts() and values() and then places things with relayout(), layoutColumn() and
 * layoutCover(). The helper widgets hold no decisions: they report gestures to the skin and paint
 * from fields the skin writes into them. Movement is kept as start times and tweens that
 * clockTicked() reads, and the clock is wanted just while wantsClock() holds. The lyrics live
 * either over the cover or in the tabs, so one side releases its panel before the other shows one.
 * Blurred pictures and the halo are cached under text keys, and a picture is remade when its key
 * changes.
 */
#include "interfaces/skin_mobile_focus.h"
#include "interfaces/shuffle_one_shot_button.h"
#include "interfaces/skin_paint.h"
#include "core/service_registry.h"
#include "servicios/settings_notifier.h"
#include "services/artwork_cache.h"
#include "services/media_source_resolver.h"
#include "platform/detach.h"
#include "platform/preferences_store.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/now_playing_controls.h"
#include "widgets/progress_bar.h"
#include "widgets/song_context_menu.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
using skin_units::px;
QColor accentAt(double a) { return withAlpha(AppColors::primary, a); }
const QColor kBackdrop = QColor::fromRgba(0xFF050912);
const QColor kPillText = QColor::fromRgba(0xB3FFFFFF);
// Both cubic curves clamp their input, so a late tick past the end still gives the end value. At t
// = 0.5 this one gives 0.875, while easeInCubic() gives 0.125.
double easeOutCubic(double t) { return 1 - std::pow(1 - std::clamp(t, 0.0, 1.0), 3); }
double easeInCubic(double t) { return std::pow(std::clamp(t, 0.0, 1.0), 3); }
// Four parabolas with the same steepness. The first reaches 1 at t = 1/2.75, about 0.364; the
// later ones dip to 0.75, 0.9375 and 0.984375 before coming back to 1. At t = 1 the last branch
// gives 7.5625 * (0.125/2.75)^2 + 0.984375 = 1, so the curve ends exactly on its target.
double bounceOut(double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) { t -= 1.5 / d; return n * t * t + 0.75; }
    if (t < 2.5 / d) { t -= 2.25 / d; return n * t * t + 0.9375; }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}
// Mixes the four channels separately, alpha included, with t held in 0..1. Halfway between alpha
// 26 and alpha 71 is 48.5, which rounds to 49.
QColor mix(const QColor& a, const QColor& b, double t) {
    auto m = [t](int x, int y) { return int(std::lround(x + (y - x) * std::clamp(t, 0.0, 1.0))); };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()), m(a.alpha(), b.alpha()));
}
// A blur of about sigma 1, made cheaply: halved with area averaging, then
// scaled back bilinearly (together about the spread of a gaussian of 0.9 px),
// a few times cheaper than box passes at full size.
QImage softened(const QImage& image) {
    // Halving a side of 1 px would give a size of 0 and a null image, so such small pictures are
    // returned as they are.
    if (image.width() < 2 || image.height() < 2) return image;
    const QImage half = image.scaled(image.width() / 2, image.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return half.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
// The vertical shade over either backdrop.
void paintShade(QPainter& p, const QRect& r) {
    // The gradient starts at y = 0 of the painter and not at the top of r. A caller that paints a
    // slice must therefore move the painter and pass the full rectangle, as makeSheetBehind()
    // does, or the shade would be squeezed into the slice.
    QLinearGradient shade(0, 0, 0, r.height());
    shade.setColorAt(0, QColor::fromRgba(0x37050508));
    shade.setColorAt(0.5, QColor::fromRgba(0x4711111A));
    shade.setColorAt(1, QColor::fromRgba(0x34050507));
    p.fillRect(r, shade);
}
// A filled circle with a soft edge (a small blur), in `color`.
void paintBlob(QPainter& p, const QRectF& box, const QColor& color) {
    // The width of the box alone sets the radius. The colour is solid up to 6 px inside the radius
    // and gone 6 px outside it: for a 210 px box r is 105, so the fade runs from 99 to 111 px and
    // the solid stop lies at 99/111 = 0.89.
    const double r = box.width() / 2, soft = 6;
    QRadialGradient g(box.center(), r + soft);
    QColor clear = color;
    clear.setAlpha(0);
    g.setColorAt(0, color);
    g.setColorAt((r - soft) / (r + soft), color);
    g.setColorAt(1, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(box.center(), r + soft, r + soft);
}
}  // namespace

// The outgoing now-playing column during the cross-fade: a picture of it
// fading out over the incoming one, which fades in from the backdrop.
class MfFade : public QWidget {
public:
    explicit MfFade(QWidget* parent) : QWidget(parent) {
        // Clicks pass through to the incoming controls, which can be used before the fade ends.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    // Set by startFade() and dropped by clockTicked() once t reaches 1, so the picture of the
    // column isn't kept between fades.
    QPixmap from;
    QPixmap backdrop;  // the backdrop under the column, or null for the flat one
    double t = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The backdrop copy hides the incoming column and thins out fast, while the old picture
        // leaves slowly on top of it. At t = 0.5 the backdrop is at 0.125 and the old picture at
        // 0.875, so the two forms overlap softly.
        p.setOpacity(1 - easeOutCubic(t));
        // The backdrop picture starts at the parent's top left corner, so this widget's own
        // position picks the matching slice.
        if (!backdrop.isNull()) p.drawPixmap(rect(), backdrop, QRect(pos(), size()));
        p.setOpacity(1 - easeInCubic(t));
        p.drawPixmap(0, 0, from);
    }
};

// A fully rounded pill: icon and label; calls its action once per click.
class MfPill : public QAbstractButton {
public:
    MfPill(const QString& name, std::function<void()> action, QWidget* parent)
        : QAbstractButton(parent), m_action(std::move(action)) {
        setAccessibleName(name);
        setCursor(Qt::PointingHandCursor);
        // Focus comes with the Tab key and not with a click, so the white focus border doesn't
        // stay behind after a mouse press.
        setFocusPolicy(Qt::TabFocus);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_action) m_action();
        });
    }
    // Takes the whole look at once and resizes the pill to fit it. The text and font must be set
    // before sizeHint() is asked, since the width is measured from both.
    void setContent(const QString& glyph, const QString& label, const QColor& fill, const QColor& border, const QColor& ink,
                    int glyphSize, double textSize) {
        m_glyph = glyph;
        setText(label);
        m_fill = fill;
        m_border = border;
        m_ink = ink;
        m_glyphSize = glyphSize;
        m_textSize = textSize;
        m_pixmap = AppIcons::pixmap(glyph, ink, glyphSize, devicePixelRatioF());
        TextStyle s;
        s.size = textSize;
        s.weight = 800;
        m_font = s.font();
        // The pill sizes itself here because the layout code just moves it: placeRow() and
        // layoutCover() read its width to centre it. After a label change such as "9%" to "10%", a
        // layout pass is what centres it again.
        resize(sizeHint());
        update();
    }
    QString glyph() const { return m_glyph; }
    QSize sizeHint() const override {
        // The width is 14 px of padding, the glyph, a 6 px gap, the text rounded up and 14 px
        // more. A 17 px glyph with 40 px of text gives 17 + 6 + 40 + 28 = 91; the height is
        // max(32, 31) = 32.
        const int w = m_glyphSize + 6 + int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(text()))) + 28;
        return QSize(w, std::max(32, m_glyphSize + 14));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset puts the 1 px border on pixel centres, so it is drawn sharp and
        // isn't cut at the widget's edge.
        const QRectF b = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(hasFocus() ? QColor(Qt::white) : m_border, 1));
        p.setBrush(isDown() ? m_fill.lighter(160) : m_fill);
        p.drawRoundedRect(b, b.height() / 2, b.height() / 2);
        const double x = 14;
        p.drawPixmap(QRectF(x, (height() - m_glyphSize) / 2.0, m_glyphSize, m_glyphSize), m_pixmap, QRectF());
        p.setFont(m_font);
        p.setPen(m_ink);
        p.drawText(QRectF(x + m_glyphSize + 6, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    std::function<void()> m_action;
    QString m_glyph;
    QColor m_fill, m_border, m_ink;
    int m_glyphSize = 17;
    double m_textSize = 12;
    QPixmap m_pixmap;
    QFont m_font;
};

// The cover's area: turns a press-and-release into a tap and a sideways
// movement into a drag of the cover; paints the cover's shadow, glow and
// the two swipe hints.
class MfCoverArea : public QWidget {
public:
    MfCoverArea(MobileFocusSkin* skin, QWidget* parent) : QWidget(parent), m_skin(skin) {
        setObjectName(QStringLiteral("mfCoverArea"));
        setAccessibleName(QStringLiteral("Portada: toca para ver la letra, desliza para cambiar de canción"));
    }
    // In this widget's own coordinates and already scaled and shifted by the drag. coverRect()
    // translates it into the skin's coordinates.
    QRectF box;
    // The box the halo is drawn for: its size once settled, before the
    // drag's scale (while the box grows or shrinks the halo stretches).
    QSizeF base;
    // layoutCover() writes these before it asks for a repaint. disc picks a round halo and large
    // the wider radius and hint distance; hints is off while the cover shows the lyrics.
    bool disc = true, hints = true, large = true;
    // How far the cover is dragged, from -1 (left) to 1 (right). Painting uses its absolute value
    // for the glow.
    double e = 0;
    // Each hint's opacity (0.72 far, 1 near) and active share (0..1), as
    // the skin's timed changes show them (0 = previous, 1 = next).
    double hintFade[2] = {0.72, 0.72};
    double hintFill[2] = {0, 0};
    // Counts how often the halo was really redrawn, so that coverHalosMade() can show whether the
    // cache holds during a drag.
    int halosMade = 0;

protected:
    // Two points are kept: m_press for the distance that turns a press into a drag, and m_last for
    // the step between two moves.
    void mousePressEvent(QMouseEvent* ev) override {
        if (ev->button() != Qt::LeftButton) return;
        m_press = ev->position();
        m_last = ev->position();
        m_lastTime = ev->timestamp();
        m_velocity = 0;
        m_dragging = false;
        m_down = true;
    }
    void mouseMoveEvent(QMouseEvent* ev) override {
        // Qt also delivers moves while another button is held; without a left press they are
        // ignored.
        if (!m_down) return;
        const QPointF d = ev->position() - m_last;
        // A sideways distance of more than 8 px from the press starts the drag, and vertical
        // movement never does, so a press that slides straight down still ends as a tap. m_last
        // follows the pointer meanwhile: a press at 100 with moves to 105 and 110 starts the drag
        // at 110 and reports 5 px, not 10, so the cover doesn't jump.
        if (!m_dragging && std::abs(ev->position().x() - m_press.x()) > 8) {
            m_dragging = true;
            m_skin->coverDragStarted();
        }
        if (m_dragging) {
            const quint64 dt = ev->timestamp() - m_lastTime;
            // Two events can carry the same timestamp; the earlier speed then stays and nothing is
            // divided by zero. A step of 6 px in 12 ms gives 500 px per second.
            if (dt > 0) m_velocity = d.x() * 1000.0 / double(dt);
            m_skin->coverDragged(d.x());
        }
        m_last = ev->position();
        m_lastTime = ev->timestamp();
    }
    void mouseReleaseEvent(QMouseEvent* ev) override {
        // m_down is cleared before the skin is called, so moves that come during or after that
        // call aren't taken for part of this gesture.
        if (!m_down || ev->button() != Qt::LeftButton) return;
        m_down = false;
        if (m_dragging) m_skin->coverDragEnded(m_velocity);
        else m_skin->coverTapped();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The drop shadow and the accent glow (stronger while dragged), drawn
        // once per box size and shape at the glow's full strength; a drag
        // scales them with the box and sets the glow's opacity.
        const QSizeF unscaled = base.isValid() && !base.isEmpty() ? base : box.size();
        // This is cheap on most frames of a drag: the halo depends on the settled size, which the
        // drag doesn't change, so the same pixmaps are stretched below.
        makeHalo(unscaled);
        const double sx = unscaled.width() > 0 ? box.width() / unscaled.width() : 1;
        const double sy = unscaled.height() > 0 ? box.height() / unscaled.height() : 1;
        // The halo's top left corner as seen from the centre of the box. Scaling from the centre
        // keeps halo and cover concentric: for a 200 px box the corner is at -124, and at a scale
        // of 0.965 it moves to about -119.7.
        const QPointF at = m_haloOrigin - QPointF(unscaled.width(), unscaled.height()) / 2;
        const QRectF target(box.center() + QPointF(at.x() * sx, at.y() * sy),
                            QSizeF(m_haloSize.width() * sx, m_haloSize.height() * sy));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(target, m_shadow, QRectF());
        // The glow pixmap is painted at its full strength of 0.36, so this is a share of it: 0.5
        // while the cover rests and 1 at the full drag in either direction.
        p.setOpacity((0.18 + 0.18 * std::abs(e)) / 0.36);
        p.drawPixmap(target, m_glow, QRectF());
        p.setOpacity(1);
        if (!hints) return;
        const double off = large ? 104 : 92;
        auto hint = [&](bool left) {
            const int side = left ? 0 : 1;
            // off is the distance from the box to the far edge of the 44 px pill. With 104 the gap
            // between cover and pill is 60 px, and with 92 it is 48 px, the same on both sides.
            const QRectF pill(left ? box.left() - off : box.right() + off - 44, box.center().y() - 16, 44, 32);
            p.setOpacity(hintFade[side]);
            p.setPen(QPen(mix(QColor::fromRgba(0x1AFFFFFF), QColor::fromRgba(0x47FFFFFF), hintFill[side]), 1));
            p.setBrush(mix(QColor::fromRgba(0x52000000), accentAt(0.78), hintFill[side]));
            p.drawRoundedRect(pill, 16, 16);
            p.drawPixmap(QRectF(pill.center().x() - 8, pill.center().y() - 8, 16, 16),
                         AppIcons::pixmap(left ? QStringLiteral("skip-previous") : QStringLiteral("skip-next"), Qt::white, 16,
                                          devicePixelRatioF()),
                         QRectF());
            p.setOpacity(1);
        };
        hint(true);
        hint(false);
    }

private:
    void makeHalo(QSizeF unscaled) {
        const qreal dpr = devicePixelRatioF();
        // The key names what the drawing depends on in size, shape, corner class and screen scale.
        // Moving to a screen with another pixel ratio therefore redraws the halo at that
        // resolution.
        const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                                .arg(unscaled.width())
                                .arg(unscaled.height())
                                .arg(disc ? 1 : 0)
                                .arg(large ? 1 : 0)
                                .arg(dpr);
        if (key == m_haloKey) return;
        m_haloKey = key;
        ++halosMade;
        // The box at (24, 24): the glow reaches 24 px around it, the shadow
        // 18 + 17 px below.
        const QRectF b(24, 24, unscaled.width(), unscaled.height());
        // The offset from the box's corner to the pixmap's corner. It must match the 24 px margin
        // of b above, or the halo would sit off the cover.
        m_haloOrigin = QPointF(-24, -24);
        // The extra 36 px below hold the shadow, which is moved down by 18 px and grows by up to
        // 17 px, 35 px in all.
        m_haloSize = QSizeF(b.width() + 48, b.height() + 24 + 36);
        const double radius = disc ? b.width() / 2 : (large ? 34 : 26);
        auto layers = [&](QPixmap& into, const std::function<void(QPainter&)>& draw) {
            // Allocated in device pixels and then given the ratio, so the drawing code below can
            // go on in logical units and the result stays sharp.
            into = QPixmap((m_haloSize * dpr).toSize());
            into.setDevicePixelRatio(dpr);
            into.fill(Qt::transparent);
            QPainter q(&into);
            q.setRenderHint(QPainter::Antialiasing);
            draw(q);
        };
        layers(m_shadow, [&](QPainter& q) {
            for (int i = 5; i >= 1; --i) {
                // Five shapes of shrinking size are laid over each other. Their low opacities add
                // up towards the box and give a soft edge without a blur. For the large cover they
                // grow by 17, 13.6, 10.2, 6.8 and 3.4 px.
                const double g = (large ? 17 : 11) * i / 5.0;
                QPainterPath path;
                path.addRoundedRect(b.translated(0, 18).adjusted(-g, -g, g, g), radius + g, radius + g);
                q.fillPath(path, withAlpha(QColor::fromRgba(0x8A000000), 0.54 / 5 * 1.2));
            }
        });
        layers(m_glow, [&](QPainter& q) {
            for (int i = 5; i >= 1; --i) {
                // The same stacking for the glow, with growths of 24, 19.6, 15.2, 10.8 and 6.4 px.
                // The widest one just fills the 24 px margin of the pixmap.
                const double g = 2 + 22.0 * i / 5;
                QPainterPath path;
                path.addRoundedRect(b.adjusted(-g, -g, g, g), radius + g, radius + g);
                q.fillPath(path, accentAt(0.36 / 5));
            }
        });
    }

    MobileFocusSkin* m_skin;
    QString m_haloKey;
    QPixmap m_shadow, m_glow;
    QPointF m_haloOrigin;
    QSizeF m_haloSize;
    QPointF m_press, m_last;
    quint64 m_lastTime = 0;
    double m_velocity = 0;
    bool m_dragging = false, m_down = false;
};

// The disc's ring shading and centre label, over the artwork.
// While the disc stands turned, it paints the artwork turned in place of
// the cover widget (hidden meanwhile; the picture scaled once per picture
// and size).
class MfDiscDecor : public QWidget {
public:
    explicit MfDiscDecor(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    bool disc = true;
    // Counted in whole turns; it may be negative or above 1, and the painting uses the fraction.
    double turns = 0;
    // A guarded pointer, since the cover slot can replace the widget. A cover that is gone, or
    // that isn't a SongArtwork, makes turned() false.
    QPointer<QWidget> cover;
    // Whether it paints the turned picture: a disc, a loaded picture and a
    // turn that shows.
    bool turned() const {
        // Subtracting the floor brings negative turns into 0..1: -0.36 becomes 0.64, which is
        // 230.4 degrees. Close to a whole turn the answer is false and the ordinary cover widget
        // shows.
        const double angle = 360.0 * (turns - std::floor(turns));
        auto* art = qobject_cast<SongArtwork*>(cover.data());
        return disc && art && !art->image().isNull() && angle > 0.01 && angle < 359.99;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const double x = r.width();
        if (turned()) {
            const QImage image = static_cast<SongArtwork*>(cover.data())->image();
            {
                // Scaling costs more than rotating, so it is done again just when the picture or
                // this widget's size changes. The frames of a turn reuse m_turned.
                if (image.cacheKey() != m_turnedKey || m_turned.size() != size()) {
                    m_turnedKey = image.cacheKey();
                    m_turned = QPixmap::fromImage(skin_paint::coverScaled(image, size()));
                }
                p.save();
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                // Rotation happens around the painter's origin, so the origin is moved to the
                // centre and back again. Without this the picture would swing around its top left
                // corner.
                p.translate(r.center());
                p.rotate(360.0 * (turns - std::floor(turns)));
                p.translate(-r.center());
                p.drawPixmap(0, 0, m_turned);
                p.restore();
            }
        }
        if (disc) {
            // With a radius of 0.72 of the width, the rim of the disc at 0.5 lies at 0.5 / 0.72 =
            // 0.69 of the gradient. For a 200 px disc the shading begins 63 px from the centre and
            // is still faint at the rim; the darkest part falls in corners that the clip cuts
            // away.
            QRadialGradient ring(r.center(), 0.72 * x);
            ring.setColorAt(0, Qt::transparent);
            ring.setColorAt(0.44, Qt::transparent);
            ring.setColorAt(0.72, QColor::fromRgba(0x0F000000));
            ring.setColorAt(1, QColor::fromRgba(0x57000000));
            p.fillRect(r, ring);
            // The label is 22% of the width across and the dot 5.5%: 44 px and 11 px on a 200 px
            // disc. drawEllipse() takes radii, hence the halves.
            const double d = 0.22 * x;
            p.setPen(QPen(QColor::fromRgba(0x47FFFFFF), 2));
            p.setBrush(QColor::fromRgba(0x94000000));
            p.drawEllipse(r.center(), d / 2, d / 2);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0xB8FFFFFF));
            p.drawEllipse(r.center(), 0.055 * x / 2, 0.055 * x / 2);
        }
        QRadialGradient v(r.center(), x);
        v.setColorAt(0, Qt::transparent);
        v.setColorAt(1, QColor::fromRgba(disc ? 0x42000000 : 0x29000000));
        p.fillRect(r, v);
    }

private:
    qint64 m_turnedKey = 0;
    QPixmap m_turned;
};

// The dim layer over the artwork while the lyrics show: a diagonal
// gradient at `opacity` (0.86 in lyrics mode), fading in and out.
class MfDim : public QWidget {
public:
    explicit MfDim(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    // Written by layoutCover() from the m_dim tween. It multiplies the gradient's own alpha, so
    // the first stop of 0.70 shows at about 0.60 when this is 0.86.
    double opacity = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor::fromRgba(0xB3000000));
        g.setColorAt(0.5, accentAt(0.38));
        g.setColorAt(1, QColor::fromRgba(0xB8000000));
        p.setOpacity(opacity);
        p.fillRect(rect(), g);
    }
};

// The cover's lyrics glass: a dim box with the "Letra" pill; the panel and
// the close button are children placed by the skin.
class MfLyricsGlass : public QWidget {
public:
    explicit MfLyricsGlass(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("mfCoverLyrics")); }
    double radius = 34;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The dim under it is the cover's own layer (it fades).
        const QRectF pill(16, 14, 86, 30);
        p.setPen(QPen(QColor::fromRgba(0x1FFFFFFF), 1));
        p.setBrush(QColor::fromRgba(0x24FFFFFF));
        p.drawRoundedRect(pill, 15, 15);
        p.drawPixmap(QRectF(pill.left() + 12, pill.center().y() - 7.5, 15, 15),
                     AppIcons::pixmap(QStringLiteral("text-box-outline"), Qt::white, 15, devicePixelRatioF()), QRectF());
        TextStyle s;
        s.size = 12;
        s.weight = 900;
        p.setFont(s.font());
        p.setPen(Qt::white);
        p.drawText(pill.adjusted(33, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Letra"));
        // The frame starts at 12 px from the sides and 54 px from the top. layoutCover() places
        // the panel one pixel further in, at 13 and 55, so this border stays visible around it.
        const QRectF box = QRectF(rect()).adjusted(12, 54, -12, -12);
        p.setPen(QPen(QColor::fromRgba(0x1AFFFFFF), 1));
        p.setBrush(QColor::fromRgba(0x47000000));
        p.drawRoundedRect(box, 22, 22);
    }
};

// The modules tabs: "Cola", "Letra", "Historial" and "Ordenar"; only the
// active tab's panel lives. A fresh instance starts on "Cola".
class MfModulesTabs : public QWidget {
public:
    MfModulesTabs(MobileFocusSkin* skin, QWidget* parent) : QWidget(parent), m_skin(skin) {
        setObjectName(QStringLiteral("mfModulesTabs"));
        const QStringList labels{QStringLiteral("Cola"), QStringLiteral("Letra"), QStringLiteral("Historial")};
        for (int i = 0; i < 3; ++i) {
            auto* b = new QPushButton(labels[i], this);
            b->setObjectName(QStringLiteral("mfTab") + QString::number(i));
            b->setAccessibleName(labels[i]);
            b->setCheckable(true);
            b->setFlat(true);
            b->setCursor(Qt::PointingHandCursor);
            // The buttons are checkable and would toggle by themselves. select() sets the checked
            // state of all three again, so a click on the active tab can't leave it unchecked.
            connect(b, &QPushButton::clicked, this, [this, i] { select(i); });
            m_buttons << b;
        }
        m_order = new QPushButton(QStringLiteral("Ordenar"), this);
        m_order->setAccessibleName(QStringLiteral("Ordenar"));
        m_order->setObjectName(QStringLiteral("mfOrder"));
        m_order->setFlat(true);
        m_order->setIcon(QIcon(AppIcons::pixmap(QStringLiteral("sort"), Qt::white, 17, devicePixelRatioF())));
        connect(m_order, &QPushButton::clicked, this, [this] {
            // The queue tab must be active and the action present. The action returns a task,
            // which is detached because nothing here waits for its end.
            if (m_active == 0 && m_skin->data().toggleQueueReorder) detach(m_skin->data().toggleQueueReorder());
        });
        // The accent is written into the sheet as text when the tabs are built. The HexArgb form
        // keeps its alpha in the #AARRGGBB order that Qt style sheets read.
        const QString sheet = QStringLiteral(
            "QPushButton{color:rgba(255,255,255,153);font-size:12px;border:none;border-radius:10px;padding:4px 6px;}"
            "QPushButton:checked{color:white;font-weight:800;background:%1;}"
            "QPushButton:disabled{color:rgba(255,255,255,77);}QPushButton:focus{outline:1px solid white;}")
                                  .arg(accentAt(0.75).name(QColor::HexArgb));
        setStyleSheet(sheet);
        m_area = new QWidget(this);
        m_area->setObjectName(QStringLiteral("mfModulesPanels"));
        m_host = new SkinPanelHost(m_area, false);
    }
    // The host lets its panel go here, while the child widgets still exist. rebuildTabs() has
    // already asked for the same release before deleting, so a second one has to be harmless.
    ~MfModulesTabs() override { m_host->release(); }
    int active() const { return m_active; }
    SkinPanelHost* host() const { return m_host; }
    QAbstractButton* tab(int i) const { return m_buttons.value(i); }
    QAbstractButton* order() const { return m_order; }
    // Kept apart from the constructor because it builds a panel and runs skin code; rebuildTabs()
    // calls it once m_tabs points to this instance and the widget is shown.
    void start() { select(0); }
    // Switches the marks, the order button and the panel in one go. Indexes outside 0..2 are
    // ignored, which keeps the lookup in panelOf in range.
    void select(int i) {
        if (i < 0 || i > 2) return;
        // The cover lets its lyrics go before the tab builds its own.
        if (i == 1) m_skin->modulesWantLyrics();
        m_active = i;
        for (int k = 0; k < 3; ++k) m_buttons[k]->setChecked(k == i);
        // Sorting belongs to the queue, so the button is greyed on the other two tabs; the click
        // handler checks the same condition.
        m_order->setEnabled(i == 0);
        static const int panelOf[3] = {SkinPanelHost::Queue, SkinPanelHost::Lyrics, SkinPanelHost::History};
        m_host->show(panelOf[i], m_skin->data());
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int orderW = 104;
        // The order button takes 104 px and the separator strip 9 px; the rest is shared by three
        // tabs. A width of 400 gives (400 - 104 - 9) / 3 = 95 px a tab.
        const int tw = std::max(0, (width() - orderW - 9) / 3);
        for (int i = 0; i < 3; ++i) m_buttons[i]->setGeometry(i * tw, 0, tw, 36);
        m_order->setGeometry(width() - orderW, 0, orderW, 36);
        // The tab row is 36 px high with 4 px of air below it. The height is held at 0 or more
        // because a sheet that is still growing can be lower than the row.
        m_area->setGeometry(0, 40, width(), std::max(0, height() - 40));
        // The area must have its new size before the host fits the panel into it.
        m_host->fit();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(width() - 104 - 5, 8, 1, 20), QColor::fromRgba(0x3DFFFFFF));
    }

private:
    MobileFocusSkin* m_skin;
    QList<QPushButton*> m_buttons;
    QPushButton* m_order;
    QWidget* m_area;
    SkinPanelHost* m_host;
    int m_active = 0;
};

// The portrait bottom sheet: a 25 px handle with the arrow, then (expanded)
// the tabs. It only reports the wish to open or close; the skin decides.
class MfModulesSheet : public QWidget {
public:
    MfModulesSheet(MobileFocusSkin* skin, QWidget* parent) : QWidget(parent), m_skin(skin) {
        setObjectName(QStringLiteral("mfModulesSheet"));
        // The button needs the skin when it is clicked and not before, so the sheet can be built
        // while the skin's constructor is still running.
        m_handle = new SkinGlyphButton(QStringLiteral("Módulos"), [this] { m_skin->toggleModules(); }, this);
        m_handle->setObjectName(QStringLiteral("mfSheetHandle"));
    }
    SkinGlyphButton* handle() const { return m_handle; }
    void setExpanded(bool expanded) {
        SkinGlyphButton::Look l;
        l.glyph = expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-up");
        l.color = QColor::fromRgba(0xB3FFFFFF);
        l.glyphSize = 32;
        m_handle->setLook(l);
    }

    // The bouncing arrow: the handle lifted by `offset` px (0 at rest).
    void setArrowOffset(double offset) {
        // The offset is remembered because resizeEvent() places the handle again. Without it, each
        // resize during the bounce would put the arrow back at rest for a frame.
        m_offset = px(offset);
        m_handle->move(0, m_offset);
    }
    // The softened picture of what lies behind the sheet, made by the skin
    // once per change for the band the sheet can reach (its top at
    // `behindTop` in the skin); null without rich effects.
    QPixmap behind;
    // Changes together with the picture in makeSheetBehind(); a picture with another picture's top
    // would show the wrong slice.
    int behindTop = 0;

protected:
    void resizeEvent(QResizeEvent*) override { m_handle->setGeometry(0, m_offset, width(), 25); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The shape runs 30 px past the bottom edge, so its lower rounded corners fall outside the
        // widget and the sheet looks round at the top alone.
        const QRectF b = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 30);
        path.addRoundedRect(b, 30, 30);
        if (!behind.isNull()) {
            // Below the rounded corners a plain copy; the corners clipped.
            const int top = y() - behindTop;
            // A clipped draw is slower, so it is limited to the top 30 px where the corners are. A
            // sheet lower than that has no plain part and the first draw gets an empty rectangle.
            const int body = std::min(30, height());
            // The picture stays put while the sheet moves over it. With behindTop at 300 and the
            // sheet at y = 500 the slice starts 200 px down; as the sheet rises to 400 it starts
            // at 100.
            p.drawPixmap(QRect(0, body, width(), height() - body), behind, QRect(0, top + body, width(), height() - body));
            p.save();
            p.setClipPath(path);
            p.drawPixmap(QRect(0, 0, width(), body), behind, QRect(0, top, width(), body));
            p.restore();
        }
        p.setPen(QPen(QColor::fromRgba(0x1AFFFFFF), 1));
        p.setBrush(QColor::fromRgba(0xB8000000));
        p.drawPath(path);
    }
    void mousePressEvent(QMouseEvent* ev) override {
        m_last = ev->position();
        m_lastTime = ev->timestamp();
        m_velocity = 0;
    }
    // Passes on the step since the last event, not the distance from the press. The skin compares
    // each step with 4 px, so a slow pull opens nothing by itself and a quick one opens the sheet
    // at once.
    void mouseMoveEvent(QMouseEvent* ev) override {
        const double dy = ev->position().y() - m_last.y();
        const quint64 dt = ev->timestamp() - m_lastTime;
        if (dt > 0) m_velocity = dy * 1000.0 / double(dt);
        m_last = ev->position();
        m_lastTime = ev->timestamp();
        m_skin->sheetDragged(dy);
    }
    // The speed is that of the last move that had a time difference; after a press without
    // movement it is 0 and nothing changes.
    void mouseReleaseEvent(QMouseEvent*) override { m_skin->sheetDragEnded(m_velocity); }

private:
    MobileFocusSkin* m_skin;
    SkinGlyphButton* m_handle;
    int m_offset = 0;
    QPointF m_last;
    quint64 m_lastTime = 0;
    double m_velocity = 0;
};

// ---------------------------------------------------------------------------

MobileFocusSkin::PortraitMetrics MobileFocusSkin::portraitMetrics(double w, double h, bool shortScreen, bool open) {
    // For 390 x 844 collapsed, the sheet is 56 and the cover 0.76 * 390 = 296.4. Open, the sheet
    // takes 0.5 * 844 = 422 and the cover shrinks to 0.48 * 390 = 187.2. A short screen gives the
    // open sheet a larger share, 0.54.
    PortraitMetrics m;
    m.shortLayout = h < 700 || shortScreen;
    m.sheetHeight = open ? skinClamp((m.shortLayout ? 0.54 : 0.5) * h, 300, 0.62 * h) : 56;
    m.cover = open ? skinClamp(0.48 * w, 150, 230) : skinClamp(0.76 * w, 230, 0.44 * h);
    return m;
}

// At a height of 400 the layout is short and the cover 232 px. At 700 the share would be 406 px,
// which the upper limit cuts to 360.
MobileFocusSkin::LandscapeMetrics MobileFocusSkin::landscapeMetrics(double h) {
    return {h < 520, std::clamp(0.58 * h, 180.0, 360.0)};
}

// The lyrics box is wider than the cover and a little lower. A cover of 230 in a window of 390
// gives a width of 390 - 44 = 346, which lies between 230 and 356.5, and a large form height of
// 0.94 * 230 = 216.2.
QSizeF MobileFocusSkin::lyricsBox(double x, double windowWidth, bool large) {
    return QSizeF(skinClamp(windowWidth - 44, x, 1.55 * x), skinClamp((large ? 0.94 : 0.86) * x, 170, x));
}

// Distance or speed alone is enough, so a short flick counts as much as a long slow drag. Moving
// right means previous. The limits are strict: a drag of exactly 78 px at rest gives none. The
// right side is tested first and wins if distance and speed disagree.
MobileFocusSkin::Swipe MobileFocusSkin::swipeResult(double dx, double v) {
    if (dx > 78 || v > 520) return Swipe::previous;
    if (dx < -78 || v < -520) return Swipe::next;
    return Swipe::none;
}

double MobileFocusSkin::snapCurve(double t) {
    // Cubic Bezier (0.175, 0.885, 0.32, 1.275): solve x(s) = t, answer y(s).
    t = std::clamp(t, 0.0, 1.0);
    // One coordinate of a cubic Bezier curve with its ends fixed at 0 and 1; a and b are the two
    // control values.
    auto bez = [](double a, double b, double s) { return 3 * a * s * (1 - s) * (1 - s) + 3 * b * s * s * (1 - s) + s * s * s; };
    double lo = 0, hi = 1, s = t;
    // x(s) rises steadily over 0..1, so halving the interval finds the one s for t; 40 halvings
    // leave an error far below a pixel. The y side has a control value of 1.275, so the result can
    // pass 1 for a while and the cover swings slightly past the middle.
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bez(0.175, 0.32, s) < t) lo = s;
        else hi = s;
    }
    return bez(0.885, 1.275, s);
}

// Rounded to the nearest whole percent and held to 0..100: 0.456 gives "46%".
QString MobileFocusSkin::volumeLabel(double volume) {
    return QString::number(std::lround(std::clamp(volume, 0.0, 1.0) * 100)) + QLatin1Char('%');
}

MobileFocusSkin::MobileFocusSkin(const PlayerSkinData& data, SkinFlags flags, QWidget* parent)
    : SkinView(PlayerSkin::mobileFocus, data, flags, parent) {
    setObjectName(QStringLiteral("mobileFocusSkin"));
    // Qt doesn't clear the area before painting, so paintEvent() has to cover it fully. Its two
    // branches do that, one with the backdrop picture and one with a solid fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Noted before the first apply(), so that data for the song already shown isn't treated as a
    // change of song.
    m_lastSongId = data.song ? data.song->id : QString();
    // Children made later lie above earlier ones. The cover and column come first, then the sheet
    // and side panel, and the cross-fade last.
    m_coverArea = new MfCoverArea(this, this);
    m_coverClip = new QWidget(m_coverArea);
    m_coverClip->setObjectName(QStringLiteral("mfCoverClip"));
    // The clip, and with it the cover, lets the mouse through, so presses on the picture reach
    // m_coverArea and become taps or drags.
    m_coverClip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_discDecor = new MfDiscDecor(m_coverClip);
    m_dimLayer = new MfDim(m_coverClip);
    m_dimLayer->setObjectName(QStringLiteral("mfCoverDim"));
    // The hint tweens begin settled at their far value. The first layout then has nothing to fade,
    // and the values agree with the start values in MfCoverArea.
    for (Tween& t : m_hintFade) t.from = t.to = 0.72;
    // Inside the constructor the name data is the parameter. The callbacks go through this->data()
    // so that they read the data current at the click.
    m_heart = new SkinGlyphButton(QStringLiteral("Me gusta"), [this] {
        if (this->data().onToggleFavorite) this->data().onToggleFavorite();
    }, m_coverArea);
    m_shape = new MfPill(QStringLiteral("Forma de la portada"), [this] { toggleCoverShape(); }, m_coverArea);
    m_lyricsGlass = new MfLyricsGlass(m_coverArea);
    m_lyricsGlass->hide();
    auto* lyricsArea = new QWidget(m_lyricsGlass);
    lyricsArea->setObjectName(QStringLiteral("mfCoverLyricsArea"));
    m_coverPanels = new SkinPanelHost(lyricsArea, false);
    m_lyricsClose = new SkinGlyphButton(QStringLiteral("Cerrar la letra"), [this] { closeCoverLyrics(); }, m_lyricsGlass);

    m_title = new SkinText({}, this);
    m_title->setObjectName(QStringLiteral("mfTitle"));
    m_artistText = new SkinText({}, this);
    m_album = new SkinText({}, this);
    m_seek = new LoopableProgressBar(this);
    // Makes a button action from a pointer to a member of the data. The member is looked up at
    // each click, so callbacks replaced later are used, and an empty one does nothing.
    auto act = [this](PlayerSkinData::Action PlayerSkinData::*member) {
        return [this, member] {
            const auto& fn = this->data().*member;
            if (fn) fn();
        };
    };
    m_previous = new SkinGlyphButton(QStringLiteral("Anterior"), act(&PlayerSkinData::onPrevious), this);
    m_play = new SkinGlyphButton(QStringLiteral("Reproducir o pausar"), act(&PlayerSkinData::onPlayPause), this);
    m_next = new SkinGlyphButton(QStringLiteral("Siguiente canción"), act(&PlayerSkinData::onNext), this);
    m_repeat = new SkinGlyphButton(QStringLiteral("Repetir"), act(&PlayerSkinData::onRepeat), this);
    m_volume = new MfPill(QStringLiteral("Volumen"), act(&PlayerSkinData::onToggleVolumeSlider), this);
    m_modulesPill = new MfPill(QStringLiteral("Abrir los módulos"), [this] { setModulesOpen(true); }, this);
    m_slider = new SkinSlider(this);
    m_slider->setOnChanged([this](double v) {
        if (this->data().onVolumeChanged) this->data().onVolumeChanged(v);
    });
    m_sheet = new MfModulesSheet(this, this);
    m_sidePanel = new QWidget(this);
    m_sidePanel->setObjectName(QStringLiteral("mfSidePanel"));
    m_fade = new MfFade(this);
    // The order matters: values() creates the shuffle button and sizes the pills, and relayout()
    // hands both to placeRow(), which reads their widths without a null check.
    songTexts();
    values();
    relayout();
    loadCoverMode();
}

// The panels are released while the hosts and their widgets are still alive; Qt deletes the
// children after this body.
MobileFocusSkin::~MobileFocusSkin() { releasePanels(); }

void MobileFocusSkin::loadCoverMode() {
    // Read after the first frame; applied only while this skin still shows.
    QPointer<MobileFocusSkin> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // The result is optional. With nothing stored, the shape the skin started with stays.
        const auto stored = PreferencesStore::instance().getBool(QString::fromLatin1(kDiscModeKey));
        if (stored && *stored != self->m_discMode) {
            self->m_discMode = *stored;
            self->relayout();
        }
    });
}

// The tabs may not exist, as in portrait with the modules collapsed; the cover's host exists from
// the constructor on.
void MobileFocusSkin::releasePanels() {
    if (m_tabs) m_tabs->host()->release();
    m_coverPanels->release();
}

void MobileFocusSkin::showTab(int panel) {
    // The record's panel order (queue, history, lyrics) onto the tabs' one.
    static const int tabOf[3] = {0, 2, 1};
    // Checked before the index is used in tabOf. Panel 1 (history) selects tab 2 and panel 2
    // (lyrics) selects tab 1.
    if (panel < 0 || panel > 2) return;
    // Portrait has no tabs while collapsed. Opening builds them, so this has to come before
    // select().
    if (!flags().isLandscape && !m_modulesOpen) setModulesOpen(true);
    if (m_tabs) m_tabs->select(tabOf[panel]);
}

// Maps the active tab back to the host's panel number; -1 means that no tabs exist.
int MobileFocusSkin::currentTab() const {
    static const int panelOf[3] = {SkinPanelHost::Queue, SkinPanelHost::Lyrics, SkinPanelHost::History};
    return m_tabs ? panelOf[m_tabs->active()] : -1;
}

// The side panel's painted frame reaches 12 px beyond its box.
QRect MobileFocusSkin::sidePanelBox() const {
    // isHidden() looks at the panel's own flag, so the answer is right even while the skin itself
    // isn't on screen yet.
    return m_sidePanel->isHidden() ? QRect() : m_sidePanel->geometry().adjusted(-12, -12, 12, 12);
}

QList<QRect> MobileFocusSkin::chipKeepsOff() const { return {sidePanelBox()}; }

// In landscape the chip keeps to the left of the side panel.
QRect MobileFocusSkin::preferredChipBox(const QRect& standard) const {
    const QRect panel = sidePanelBox();
    // Without a panel, or when the usual place doesn't touch it, the chip stays where it was.
    if (panel.isEmpty() || !standard.intersects(panel)) return standard;
    QRect box = standard;
    // If the chip fits to the left with 8 px on both sides, it moves there: with the panel at 300
    // and a chip 200 wide, its right edge goes to 292. Otherwise it goes below the panel.
    if (standard.width() < panel.left() - 16) box.moveRight(panel.left() - 8);
    else box.moveTop(panel.bottom() + 4);
    return box;
}

QWidget* MobileFocusSkin::panel() const {
    // The cover's lyrics win over the tabs, because both hosts can hold a panel in landscape.
    if (m_showCoverLyrics) return m_coverPanels->widget();
    return m_tabs ? m_tabs->host()->widget() : nullptr;
}

QWidget* MobileFocusSkin::coverLyricsPanel() const { return m_coverPanels->widget(); }
QString MobileFocusSkin::volumeText() const { return m_volume->text(); }

// Finds a button by a plain name. The result is null for an unknown name and for the tabs' buttons
// while no tabs exist.
QAbstractButton* MobileFocusSkin::control(const QString& name) const {
    if (name == QLatin1String("play")) return m_play;
    if (name == QLatin1String("previous")) return m_previous;
    if (name == QLatin1String("next")) return m_next;
    if (name == QLatin1String("repeat")) return m_repeat;
    if (name == QLatin1String("shuffle")) return m_shuffle;
    if (name == QLatin1String("favorite")) return m_heart;
    if (name == QLatin1String("volume")) return m_volume;
    if (name == QLatin1String("modules")) return m_modulesPill;
    if (name == QLatin1String("shape")) return m_shape;
    if (name == QLatin1String("handle")) return m_sheet->handle();
    if (name == QLatin1String("order")) return m_tabs ? m_tabs->order() : nullptr;
    // The digits after "tab" are the index, so "tab2" is the history button. An index beyond the
    // list gives null through QList::value().
    if (name.startsWith(QLatin1String("tab"))) return m_tabs ? m_tabs->tab(name.mid(3).toInt()) : nullptr;
    return nullptr;
}

QRect MobileFocusSkin::coverRect() const { return m_coverArea->box.toAlignedRect().translated(m_coverArea->pos()); }

// ---------------------------------------------------------------------------
// Gestures and state changes.

void MobileFocusSkin::coverTapped() {
    if (m_showCoverLyrics) {
        // A tap while the lyrics show just closes them; the modules stay as they are.
        setCoverLyrics(false);
        return;
    }
    // First the modules let their panels go (collapsed, fresh tabs on
    // "Cola"), then, once that frame is drawn, the cover shows the lyrics.
    m_modulesOpen = false;
    ++m_generation;
    // m_modulesOpen was set directly, without setModulesOpen(), so no cross-fade starts. In
    // portrait this call drops the tabs; in landscape it builds fresh ones.
    rebuildTabs();
    relayout();
    QPointer<MobileFocusSkin> self(this);
    // A zero timer runs once control is back in the event loop, and the guarded pointer covers a
    // skin deleted before that.
    QTimer::singleShot(0, this, [self] {
        if (self) self->setCoverLyrics(true);
    });
}

void MobileFocusSkin::closeCoverLyrics() { setCoverLyrics(false); }

// Called from the tabs' select() before they build their own lyrics panel. It does nothing if the
// cover shows none, so select() needn't ask first.
void MobileFocusSkin::modulesWantLyrics() {
    if (m_showCoverLyrics) setCoverLyrics(false);
}

void MobileFocusSkin::setCoverLyrics(bool on) {
    // A repeated call would release or build the panel again and restart the layout, so an
    // unchanged state returns here.
    if (on == m_showCoverLyrics) return;
    m_showCoverLyrics = on;
    m_dim.retarget(on ? 0.86 : 0.0, now(), clockRuns());
    if (on) {
        // The lyrics tab gives up its panel before the cover asks for one. The tab stays selected
        // but empty.
        if (m_tabs && m_tabs->active() == 1) m_tabs->host()->release();
        m_coverPanels->show(SkinPanelHost::Lyrics, data());
    } else {
        m_coverPanels->release();
    }
    // The new target size of the cover box is set during this layout. wantClock() follows it, so
    // that it sees the box tweens already running.
    relayout();
    wantClock();
}

void MobileFocusSkin::coverDragStarted() {
    // Grabbing the cover stops the spring. m_dragDx keeps its value, so the cover goes on from
    // where it was caught.
    m_snapping = false;
    wantClock();
}

void MobileFocusSkin::coverDragged(double dx) {
    // The sum of the steps is limited, not each step. After a pull beyond the limit, the cover
    // moves back as soon as the pointer turns round.
    m_dragDx = std::clamp(m_dragDx + dx, -kMaxDrag, kMaxDrag);
    // Uses the place and form saved by the last layout, so a drag moves the cover without
    // measuring the whole column again.
    layoutCover(m_coverHome, m_large);
}

void MobileFocusSkin::coverDragEnded(double v) {
    // Judges the limited distance the cover really has, including what was left of a spring that
    // was interrupted.
    const Swipe s = swipeResult(m_dragDx, v);
    if (s != Swipe::none) {
        // A change of song leaves the disc turned by a further 0.36 of a turn, about 130 degrees,
        // in the direction of the drag. The turn adds up over several swipes.
        m_discTurns += s == Swipe::previous ? 0.36 : -0.36;
        ++m_generation;
        // The lyrics and tabs are let go before the callback, which may come straight back with
        // new data for another song.
        if (m_showCoverLyrics) setCoverLyrics(false);
        rebuildTabs();
        const auto& fn = s == Swipe::previous ? data().onPrevious : data().onNext;
        if (fn) fn();
    }
    // The cover springs back to the middle on the clock.
    m_snapFromDx = m_dragDx;
    // Without a running clock nothing would bring the cover back, so it then returns to the middle
    // at once.
    if (m_clock && m_clock->isEnabled()) {
        m_snapStart = m_clock->elapsedMs();
        m_snapping = true;
        m_clock->setWanted(true);
    } else {
        m_dragDx = 0;
    }
    layoutCover(m_coverHome, m_large);
}

void MobileFocusSkin::clockTicked() {
    if (!m_clock) return;
    // One time for the steps of this tick; it hides the method now() inside this function.
    const qint64 now = m_clock->elapsedMs();
    if (m_snapping) {
        const double t = double(now - m_snapStart) / kSnapMs;
        // What remains of the drag shrinks along the spring curve. From 100 px a curve value of
        // 0.6 leaves 40 px and one of 1.05 gives -5 px, the small swing to the other side.
        m_dragDx = t >= 1 ? 0 : m_snapFromDx * (1 - snapCurve(t));
        if (t >= 1) m_snapping = false;
        layoutCover(m_coverHome, m_large);
    }
    if (m_fading) {
        auto* fade = static_cast<MfFade*>(m_fade);
        fade->t = double(now - m_fadeStart) / kFadeMs;
        // At the end the overlay is hidden and both pictures are dropped to free their memory.
        if (fade->t >= 1) {
            m_fading = false;
            fade->hide();
            fade->from = QPixmap();
            fade->backdrop = QPixmap();
        } else {
            fade->update();
        }
    }
    if (m_sheetAnimating) {
        const double t = double(now - m_sheetStart) / kSheetMs;
        if (t >= 1) {
            m_sheetAnimating = false;
            Q_EMIT chipRoomChanged();
        }
        // Eased from the height at which the move began: from 56 to 422, half the time gives 56 +
        // 366 * 0.875 = 376.25.
        m_sheetShown = t >= 1 ? m_sheetHeight : m_sheetFrom + (m_sheetHeight - m_sheetFrom) * easeOutCubic(t);
        const int shownH = px(m_sheetShown);
        // While it moves, the sheet alone is placed again, with its tabs. The column already
        // stands in its final form, so no full layout is needed here.
        m_sheet->setGeometry(0, std::max(0, height() - shownH), width(), std::min(height(), shownH));
        if (m_tabs && !flags().isLandscape)
            m_tabs->setGeometry(12, 27, std::max(0, width() - 24), std::max(0, m_sheet->height() - 27));
    }
    // A running snap has laid out the cover above already, and relayout() does so too; the second
    // branch covers tweens that run without either.
    if (m_boxW.running || m_boxH.running) {
        // The box's layout size moves: the column follows it.
        relayout();
    } else if (!m_snapping && tweensRunning()) {
        layoutCover(m_coverHome, m_large);
    }
    // Tweens are finished after the layout on purpose. The last tick must still find them running
    // to lay out their end values; if they were finished first, that layout would be skipped and
    // the cover would stop just short.
    for (Tween* t : tweens())
        if (t->running && now - t->start >= t->ms) t->finish();
    if (m_rich && !m_modulesOpen && !flags().isLandscape) {
        if (m_bounceStart < 0) m_bounceStart = now;
        const double offset = bounceOffset(now - m_bounceStart);
        // The handle moves only when the offset changes by a whole pixel, which saves repaints
        // during the still half of the cycle.
        if (px(offset) != px(m_arrowOffset)) m_sheet->setArrowOffset(offset);
        m_arrowOffset = offset;
    }
    if (!wantsClock()) {
        // The clock may stop: nothing moves until the next change.
        QPointer<MobileFocusSkin> self(this);
        // The clock is stopped after this tick, and the wish is asked again then, as a new
        // movement may have started in between.
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_clock && !self->wantsClock()) self->m_clock->setWanted(false);
        });
    }
}

void MobileFocusSkin::sheetDragged(double dy) {
    // Upwards is negative. The check against the present state makes further steps of the same
    // pull do nothing.
    if (dy < -4 && !m_modulesOpen) setModulesOpen(true);
    else if (dy > 4 && m_modulesOpen) setModulesOpen(false);
}

void MobileFocusSkin::sheetDragEnded(double v) {
    // A quick release also decides, at more than 180 px per second. After a pull that has already
    // opened the sheet, an upward release finds it open and changes nothing.
    if (v < -180 && !m_modulesOpen) setModulesOpen(true);
    else if (v > 180 && m_modulesOpen) setModulesOpen(false);
}

void MobileFocusSkin::toggleModules() { setModulesOpen(!m_modulesOpen); }

void MobileFocusSkin::setModulesOpen(bool open) {
    if (open == m_modulesOpen) return;
    // With rich effects the two forms cross-fade and the sheet grows or
    // shrinks on the clock; otherwise both change at once.
    startFade();
    // The old look was grabbed above while m_modulesOpen still had its old value; grabbing it
    // later would picture the new form.
    const bool animate = m_rich && m_clock && m_clock->isEnabled() && !flags().isLandscape;
    // Starts from the height on screen and not from the old target, so turning back in the middle
    // of a move causes no jump.
    m_sheetFrom = m_sheetShown;
    // Must be set before relayout(), which puts the sheet straight to its target unless an
    // animation is under way.
    m_sheetAnimating = animate;
    if (animate) m_sheetStart = m_clock->elapsedMs();
    m_modulesOpen = open;
    // Opening stops the arrow at rest; collapsing starts its cycle afresh.
    m_bounceStart = -1;
    m_arrowOffset = 0;
    m_sheet->setArrowOffset(0);
    // In landscape the side panel's tabs don't depend on this state and keep their selection.
    if (!flags().isLandscape) rebuildTabs();
    // The controls get the sizes of the new form first, since the layout then arranges them by
    // size.
    values();
    relayout();
    wantClock();
    Q_EMIT chipRoomChanged();
}

void MobileFocusSkin::toggleCoverShape() {
    m_discMode = !m_discMode;
    // A failed write leaves the choice for this opening only.
    PreferencesStore::instance().setBool(QString::fromLatin1(kDiscModeKey), m_discMode);
    // Changes the pill's icon, label and width. The layout after it centres the pill by the new
    // width and cuts the cover's clip to the new shape.
    values();
    relayout();
}

void MobileFocusSkin::rebuildTabs() {
    if (m_tabs) {
        // deleteLater() waits for the event loop, so the panel is released and the tabs are hidden
        // now. Otherwise the old and new panels would be alive together for a while.
        m_tabs->host()->release();
        m_tabs->hide();
        m_tabs->deleteLater();
        m_tabs = nullptr;
    }
    const bool landscape = flags().isLandscape;
    // A collapsed portrait skin keeps no tabs at all, so m_tabs must be checked for null wherever
    // it is used.
    if (!landscape && !m_modulesOpen) return;
    m_tabs = new MfModulesTabs(this, landscape ? m_sidePanel : static_cast<QWidget*>(m_sheet));
    // A widget added to a parent already on screen stays hidden until it is shown. Its geometry
    // comes from relayout().
    m_tabs->show();
    m_tabs->start();
}

// ---------------------------------------------------------------------------

void MobileFocusSkin::apply(const Changes& c) {
    if (c.song) {
        const QString id = data().song ? data().song->id : QString();
        // New data for the same song keeps the drag, the lyrics and the chosen tab; a different id
        // resets them.
        if (id != m_lastSongId) {
            m_lastSongId = id;
            m_dragDx = 0;
            m_snapFromDx = 0;
            ++m_generation;
            if (m_showCoverLyrics) setCoverLyrics(false);
            rebuildTabs();
        }
        if (m_rich) {
            // The song's id and picture are part of the backdrop's key, so they are updated before
            // it is made.
            loadArtwork();
            makeBackdrop();
        }
        // The menu was built from the earlier data. It is removed here, and layoutCover() builds
        // another when it finds none.
        if (m_menu) {
            m_menu->hide();
            m_menu->deleteLater();
            m_menu = nullptr;
        }
        songTexts();
    }
    const bool landscapeChanged = c.flags;
    values();
    // A change of orientation moves the tabs between the sheet and the side panel, so they are
    // built again under the right parent.
    if (landscapeChanged) rebuildTabs();
    // The changes named here can move or resize something. The others end with values(), which
    // spares them the layout.
    if (c.song || c.gif || c.slider || c.flags || c.volume) relayout();
}

void MobileFocusSkin::resizeEvent(QResizeEvent*) {
    // The backdrop comes first because the layout ends with the sheet's blurred picture, which is
    // taken from it.
    makeBackdrop();
    relayout();
}

void MobileFocusSkin::paintEvent(QPaintEvent* ev) {
    QPainter p(this);
    if (m_rich && !m_backdrop.isNull()) {
        // Just the exposed part is copied. The picture has the skin's logical size, so source and
        // target are the same rectangle.
        const QRect r = ev->rect();
        p.drawPixmap(r, m_backdrop, r);
    } else {
        p.fillRect(rect(), kBackdrop);
        paintShade(p, rect());
    }
    if (flags().isLandscape && m_sidePanel->isVisible()) {
        const QRect frame = m_sidePanel->geometry().adjusted(-12, -12, 12, 12);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_rich && !m_backdrop.isNull() && frame.intersects(ev->rect())) {
            // Made on demand while painting, and skipped when the exposed part doesn't touch the
            // frame. After the first time its key check returns at once.
            makePanelBehind(frame);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(frame), 28, 28);
            p.save();
            p.setClipPath(shape);
            p.drawPixmap(frame.topLeft(), m_panelBehind);
            p.restore();
        }
        p.setPen(QPen(QColor::fromRgba(0x1FFFFFFF), 1));
        p.setBrush(QColor::fromRgba(0x6B000000));
        p.drawRoundedRect(QRectF(frame), 28, 28);
    }
}

// ---------------------------------------------------------------------------
// Rich effects.

double MobileFocusSkin::bounceOffset(qint64 ms) {
    // The double modulo also brings a negative time into the cycle. The arrow rises 8 px in the
    // first 18%, falls back with bounces until 50% and rests for the other half; at 9% it stands
    // at -8 * 0.875 = -7.
    const double t = double(((ms % kBounceMs) + kBounceMs) % kBounceMs) / kBounceMs;
    if (t < 0.18) return -8 * easeOutCubic(t / 0.18);
    if (t < 0.5) return -8 * (1 - bounceOut((t - 0.18) / 0.32));
    return 0;
}

void MobileFocusSkin::setRichEffects(bool rich) {
    if (rich == m_rich) return;
    m_rich = rich;
    if (!rich) {
        // Everything jumps to its end and nothing is kept.
        m_fading = false;
        m_fade->hide();
        static_cast<MfFade*>(m_fade)->from = QPixmap();
        // With this off, the relayout() below sets the sheet to its target height.
        m_sheetAnimating = false;
        m_bounceStart = -1;
        m_arrowOffset = 0;
        m_sheet->setArrowOffset(0);
        finishTweens();
        if (m_snapping) {
            m_snapping = false;
            m_dragDx = 0;
        }
        m_backdrop = QPixmap();
        // The keys are cleared with the pictures, so switching the effects on again makes new
        // ones.
        m_backdropKey.clear();
        m_panelBehind = QPixmap();
        m_panelBehindKey.clear();
    } else {
        loadArtwork();
        makeBackdrop();
    }
    // This also reaches makeSheetBehind(), which drops the sheet's picture when the effects are
    // off.
    relayout();
    wantClock();
}

bool MobileFocusSkin::wantsClock() const {
    // The spring and the tweens need the clock even without rich effects. With them, a collapsed
    // portrait sheet keeps it running for the bouncing arrow.
    if (m_snapping || tweensRunning()) return true;
    if (!m_rich) return false;
    const bool bounce = !flags().isLandscape && !m_modulesOpen;
    return m_fading || m_sheetAnimating || bounce;
}

void MobileFocusSkin::wantClock() {
    if (m_clock) m_clock->setWanted(wantsClock());
}

double MobileFocusSkin::shownSheetHeight() const { return m_sheetShown; }

double MobileFocusSkin::Tween::at(qint64 now) const {
    // A duration of 0 or less counts as finished, which also avoids dividing by zero below.
    if (!running || ms <= 0) return to;
    const double t = double(now - start) / double(ms);
    if (t >= 1) return to;
    return from + (to - from) * (easeOut ? easeOutCubic(t) : std::clamp(t, 0.0, 1.0));
}

void MobileFocusSkin::Tween::retarget(double target, qint64 now, bool animate) {
    // layoutCover() calls this on each frame with mostly the same target. Returning here lets a
    // running change go on; restarting it each time would keep it from reaching its end.
    if (target == to && (running || from == to)) return;
    // The shown value is read before the target is replaced, as it depends on it. A dim that is
    // turned round at 0.5 fades back from 0.5 and not from 0.86.
    const double shown = at(now);
    to = target;
    if (animate && shown != target) {
        from = shown;
        start = now;
        running = true;
    } else {
        finish();
    }
}

void MobileFocusSkin::Tween::finish() {
    from = to;
    running = false;
}

// Without a clock the time stands at 0. clockRuns() is false then too, so retarget() settles its
// tweens at once.
qint64 MobileFocusSkin::now() const { return m_clock ? m_clock->elapsedMs() : 0; }
bool MobileFocusSkin::clockRuns() const { return m_clock && m_clock->isEnabled(); }

// The const and the plain list must name the same eight tweens. One that is left out would be
// started but not ended by the tick or by finishTweens().
std::array<const MobileFocusSkin::Tween*, 8> MobileFocusSkin::tweens() const {
    return {&m_boxW, &m_boxH, &m_dim, &m_turn, &m_hintFade[0], &m_hintFade[1], &m_hintFill[0], &m_hintFill[1]};
}

std::array<MobileFocusSkin::Tween*, 8> MobileFocusSkin::tweens() {
    return {&m_boxW, &m_boxH, &m_dim, &m_turn, &m_hintFade[0], &m_hintFade[1], &m_hintFill[0], &m_hintFill[1]};
}

bool MobileFocusSkin::tweensRunning() const {
    const auto all = tweens();
    return std::any_of(all.begin(), all.end(), [](const Tween* t) { return t->running; });
}

// Every timed change shows its end at once.
void MobileFocusSkin::finishTweens() {
    for (Tween* t : tweens()) t->finish();
}

QSizeF MobileFocusSkin::coverBoxShown() const { return QSizeF(m_boxW.at(now()), m_boxH.at(now())); }
double MobileFocusSkin::dimOpacity() const { return m_dim.at(now()); }
// The side is held to 0 or 1, so a wrong number can't read outside the array.
double MobileFocusSkin::hintOpacity(int side) const { return m_hintFade[std::clamp(side, 0, 1)].at(now()); }
double MobileFocusSkin::hintActive(int side) const { return m_hintFill[std::clamp(side, 0, 1)].at(now()); }
double MobileFocusSkin::discTurnShown() const { return m_turn.at(now()); }
int MobileFocusSkin::coverHalosMade() const { return m_coverArea->halosMade; }

// The song's picture from the same source the cover uses, scaled once per
// song into the artwork cache; a late answer for another song is dropped.
void MobileFocusSkin::loadArtwork() {
    const SongPtr& song = data().song;
    const QString id = song ? song->id : QString();
    // Once a song was asked for, it isn't asked for again, even if its picture is still on the way
    // or there is none. The generation test lets the very first call through when there is no song
    // and both ids are empty.
    if (id == m_artFor && (!m_art.isNull() || m_artGeneration > 0)) return;
    m_artFor = id;
    m_art = QPixmap();
    // A new number makes answers to earlier requests outdated; the check after the await compares
    // against it.
    const int generation = ++m_artGeneration;
    const std::optional<ResolvedCoverSource> cover = song ? MediaSourceResolver::instance().resolveCoverSource(*song) : std::nullopt;
    // Without a source, m_art stays null and the backdrop is made from colour, shade and blobs.
    if (!cover || cover->source.trimmed().isEmpty()) return;
    // The last steps shared by local and loaded pictures. The sheet's blurred picture is taken
    // from the backdrop, so it comes second.
    auto take = [](MobileFocusSkin* self, const QString& forId, const QImage& image) {
        self->m_art = self->m_artCache.at(forId, image, 950);
        self->makeBackdrop();
        self->makeSheetBehind();
        self->update();
    };
    if (cover->isLocal) {
        QImageReader reader(cover->source);
        // Applies the orientation stored in the file, so photos taken sideways are shown upright.
        reader.setAutoTransform(true);
        take(this, id, reader.read());
        return;
    }
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    ArtworkCacheProfile* profile =
        &ArtworkCacheManager::fromPreference(settings ? settings->cacheAggressiveness : CacheAggressiveness::balanced);
    QPointer<MobileFocusSkin> self(this);
    // The lambda captures nothing and gets its values as parameters, because a coroutine keeps its
    // parameters alive across the await but not the lambda object that held the captures.
    detach([](QPointer<MobileFocusSkin> self, ArtworkCacheProfile* profile, QString source, QString forId, int generation,
              decltype(take) take) -> QCoro::Task<void> {
        const QImage image = co_await profile->loadImage(source);
        // During the wait the skin may have been deleted, another song requested or the effects
        // turned off; the picture is then dropped.
        if (!self || self->m_artGeneration != generation || !self->m_rich) co_return;
        take(self.data(), forId, image);
    }(self, profile, cover->source, id, generation, take));
}

// The rich backdrop, made once per song and size: the artwork covering the
// area, blurred, the shade, and the two accent blobs.
void MobileFocusSkin::makeBackdrop() {
    if (!m_rich || width() <= 0 || height() <= 0) return;
    const QString key = m_artFor + QLatin1Char('/') + (m_art.isNull() ? QStringLiteral("-") : QStringLiteral("a")) +
                        QLatin1Char('/') + QString::number(width()) + QLatin1Char('x') + QString::number(height());
    // The flag for the picture in the key lets a song have two backdrops in turn: a plain one
    // while loading and the one with its picture afterwards.
    if (key == m_backdropKey && !m_backdrop.isNull()) return;
    m_backdropKey = key;
    // The number is part of the keys of the sheet's and the side panel's pictures, so a new
    // backdrop makes both outdated.
    ++m_backdropsMade;
    QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(kBackdrop);
    QPainter p(&canvas);
    if (!m_art.isNull()) p.drawImage(0, 0, skin_paint::frosted(skin_paint::coverScaled(m_art.toImage(), size()), 3));
    paintShade(p, canvas.rect());
    p.setRenderHint(QPainter::Antialiasing);
    // The first blob hangs 80 px over the left edge. The second reaches 70 px past the right edge
    // and ends 90 px above the bottom: at a width of 390 it starts at 240.
    paintBlob(p, QRectF(-80, 90, 210, 210), accentAt(0.26));
    paintBlob(p, QRectF(width() + 70 - 220, height() - 90 - 220, 220, 220), accentAt(0.15));
    // The painter has to let go of the image before it is turned into a pixmap.
    p.end();
    m_backdrop = QPixmap::fromImage(canvas);
}

// The column as shown now fades out over the one about to be laid out.
void MobileFocusSkin::startFade() {
    if (!m_rich || !m_clock || !m_clock->isEnabled() || flags().isLandscape || !isVisible()) return;
    // Covers the part above the sheet as it stands now, so the sheet isn't in the picture and can
    // move on its own.
    const QRect area(0, 0, width(), std::max(0, height() - px(m_sheetShown)));
    if (area.isEmpty()) return;
    auto* fade = static_cast<MfFade*>(m_fade);
    // An earlier fade may still be running. It is hidden before the grab, or its old picture would
    // be caught in the new one.
    fade->hide();
    fade->from = grab(area);
    fade->backdrop = m_backdrop;
    fade->t = 0;
    fade->setGeometry(area);
    fade->show();
    fade->raise();
    // The fade was just raised above everything, so the sheet is put back on top to stay whole and
    // usable.
    m_sheet->raise();
    m_fading = true;
    m_fadeStart = m_clock->elapsedMs();
}

void MobileFocusSkin::songTexts() {
    const SongPtr& song = data().song;
    m_title->setText(song ? song->title : QString());
    m_album->setText(song && song->album ? *song->album : QString());
    TextStyle st;
    // The size follows the title: 0.55 * 28 = 15.4 when collapsed and 0.55 * 22 = 12.1 when open.
    st.size = std::clamp(0.55 * (m_modulesOpen ? 22 : 28), 12.0, 16.0);
    st.weight = 600;
    st.color = QColor::fromRgba(0xC2FFFFFF);
    if (m_artists) {
        m_artists->hide();
        m_artists->deleteLater();
        m_artists = nullptr;
    }
    if (song && song->artist_es && !song->artist_es->isEmpty()) rebuildArtists(m_artists, st, QStringLiteral("mfArtists"));
    // The plain line gets text just when no artists widget was made, so the artist isn't shown
    // twice.
    m_artistText->setText(!m_artists && song && song->artist ? *song->artist : QString());
}

// Pushes the current data into the controls' looks. It can be called often, since it creates
// nothing but the shuffle button, and that once.
void MobileFocusSkin::values() {
    const PlayerSkinData& d = data();
    // Landscape keeps the large controls, whatever the state of the modules.
    const bool compact = m_modulesOpen && !flags().isLandscape;
    SkinGlyphButton::Look l;
    l.glyphSize = compact ? 36 : 44;
    l.glyph = QStringLiteral("skip-previous");
    m_previous->setLook(l);
    l.glyph = QStringLiteral("skip-next");
    m_next->setLook(l);
    SkinGlyphButton::Look pl;
    pl.glyph = skin_glyphs::play(d.isPlaying);
    pl.glyphSize = compact ? 36 : 46;
    pl.fill = AppColors::primary;
    pl.glowColor = accentAt(0.44);
    pl.glowBlur = 4;
    m_play->setLook(pl);
    // The spoken name changes with the state, so a screen reader hears what the button will do
    // now.
    m_play->setAccessibleName(skin_glyphs::playName(d.isPlaying));
    SkinGlyphButton::Look rl;
    rl.glyph = skin_glyphs::repeat(d.repeatMode);
    rl.color = skin_glyphs::repeatColor(d.repeatMode);
    rl.glyphSize = compact ? 25 : 29;
    m_repeat->setLook(rl);
    SkinGlyphButton::Look hl;
    hl.glyph = skin_glyphs::heart(d.isFavorite);
    hl.color = d.isFavorite ? AppColors::primary : QColor(Qt::white);
    hl.glyphSize = 20;
    hl.fill = QColor::fromRgba(0x6B000000);
    m_heart->setLook(hl);
    m_heart->setAccessibleName(skin_glyphs::heartName(d.isFavorite));
    SkinGlyphButton::Look cl;
    cl.glyph = QStringLiteral("close");
    cl.glyphSize = 20;
    cl.fill = QColor::fromRgba(0x6B000000);
    m_lyricsClose->setLook(cl);
    m_volume->setContent(skin_glyphs::volume(d.volume), volumeLabel(d.volume), QColor::fromRgba(0x1AFFFFFF),
                         QColor::fromRgba(0x1CFFFFFF), kPillText, 17, 12);
    m_modulesPill->setContent(QStringLiteral("chevron-up"), QStringLiteral("Módulos"), QColor::fromRgba(0x1AFFFFFF),
                              QColor::fromRgba(0x1CFFFFFF), kPillText, 17, 12);
    m_shape->setContent(m_discMode ? QStringLiteral("album") : QStringLiteral("square-outline"),
                        m_discMode ? QStringLiteral("Disco") : QStringLiteral("Cuadrado"), QColor::fromRgba(0x5C000000),
                        QColor::fromRgba(0x1FFFFFFF), QColor::fromRgba(0xEBFFFFFF), 15, 11);
    m_slider->showValue(std::clamp(d.volume, 0.0, 1.0));
    LoopableProgressBar::Fields f;
    f.position = d.position;
    f.duration = d.duration;
    f.onSeek = d.onSeek;
    f.showWaveform = true;
    // The song's id gives the seed, so a song keeps its waveform shape across updates; without a
    // song it is 0.
    f.waveformSeed = d.song ? qint64(qHash(d.song->id)) : 0;
    m_seek->setFields(std::move(f));
    // The one key, resized where it stands: a new one would wait at the
    // top left corner for the next layout.
    const int shuffle = compact ? 27 : 31;
    if (!m_shuffle) {
        m_shuffle = new ShuffleOneShotButton([this] {
            if (this->data().onShuffle) this->data().onShuffle();
        }, shuffle, this);
        m_shuffle->setObjectName(QStringLiteral("mfShuffle"));
        m_shuffle->show();
    }
    m_shuffle->setGlyphSize(shuffle);
}

// Places the cover and what lies on it inside the slot home, adding the drag's shift, scale and
// turn. It runs on a layout, on a drag step and on a tick, so costly work is left to caches and to
// changed values.
void MobileFocusSkin::layoutCover(const QRect& home, bool large) {
    m_coverHome = home;
    m_large = large;
    const double x = m_coverSize;
    // The lyrics need the rounded square, so the disc form is suspended while they show; the
    // chosen shape is kept.
    const bool disc = m_discMode && !m_showCoverLyrics;
    // 160 px of drag count as full: 40 px give 0.25.
    const double e = std::clamp(m_dragDx / 160, -1.0, 1.0);
    const QSizeF box = m_boxShown.isValid() ? m_boxShown : QSizeF(x, x);
    // The area spans the column so the swipe hints fit beside the cover.
    // It reaches past the box above and below so the glow is not cut.
    const int pad = 22;
    m_coverArea->setGeometry(home.adjusted(0, -pad, 0, pad));
    // The cover shrinks by up to 3.5% at the full drag and is moved by a part of the distance: 80
    // px of drag shift a disc by 16 px and a square by 25.6 px.
    const double scale = 1 - 0.035 * std::abs(e);
    const double shift = (disc ? 0.2 : 0.32) * m_dragDx;
    const QSizeF shown = box * scale;
    // The area begins pad pixels above the slot, so the same amount is added here to keep the box
    // centred in the slot.
    const QRectF r(home.width() / 2.0 - shown.width() / 2 + shift, pad + (home.height() - shown.height()) / 2, shown.width(),
                   shown.height());
    m_coverArea->box = r;
    // Takes the tweens' targets and not their present values, so the halo is drawn once for a size
    // change and stretched on the way.
    m_coverArea->base = QSizeF(m_boxW.to, m_boxH.to);
    m_coverArea->disc = disc;
    m_coverArea->large = large;
    m_coverArea->e = e;
    m_coverArea->hints = !m_showCoverLyrics;
    // The hints fade (120 ms) and change fill (160 ms) as the drag nears
    // and passes their thresholds; the disc heads for its turn in 520 ms.
    const bool animate = clockRuns();
    // Side 0 is previous and belongs to a drag to the right. A hint brightens past 16 px and fills
    // past 28.8 px, well before the 78 px that change the song.
    const bool near[2] = {e > 0.1, e < -0.1}, active[2] = {e > 0.18, e < -0.18};
    for (int i = 0; i < 2; ++i) {
        m_hintFade[i].retarget(near[i] ? 1.0 : 0.72, now(), animate);
        m_hintFill[i].retarget(active[i] ? 1.0 : 0.0, now(), animate);
        m_coverArea->hintFade[i] = m_hintFade[i].at(now());
        m_coverArea->hintFill[i] = m_hintFill[i].at(now());
    }
    // The drag itself adds to the turn: 98 px make 0.1 of a turn, 36 degrees. With the lyrics or
    // the square form the target is 0.
    m_turn.retarget(disc ? m_discTurns + m_dragDx / 980 : 0.0, now(), animate);
    const QRect ri = r.toAlignedRect();
    const int edge = px(x);
    // The artwork sits in a clipping box: the disc or the rounded square.
    m_coverClip->setGeometry(ri);
    // An empty box gets no new mask, as there would be no shape to cut.
    if (ri.width() > 0 && ri.height() > 0) {
        QPainterPath clip;
        const double radius = disc ? ri.width() / 2.0 : (large ? 34 : 26);
        clip.addRoundedRect(QRectF(0, 0, ri.width(), ri.height()), radius, radius);
        m_coverClip->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    }
    if (m_coverSlot.update(data(), edge, m_coverClip, true)) {
        // A picture arriving later may have to show turned.
        if (auto* art = qobject_cast<SongArtwork*>(m_coverSlot.widget())) {
            QPointer<MobileFocusSkin> self(this);
            connect(art, &SongArtwork::settled, this, [self] {
                if (self) self->layoutCover(self->m_coverHome, self->m_large);
            });
        }
    }
    // Read after the update, which may have put another widget in the slot.
    m_cover = m_coverSlot.widget();
    if (m_cover) {
        m_cover->setGeometry(0, 0, ri.width(), ri.height());
        m_cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    auto* decor = static_cast<MfDiscDecor*>(m_discDecor);
    decor->disc = disc;
    decor->cover = m_cover;
    if (decor->turns != m_turn.at(now())) {
        decor->turns = m_turn.at(now());
        decor->update();
    }
    m_discDecor->setGeometry(0, 0, ri.width(), ri.height());
    m_discDecor->setVisible(!m_showCoverLyrics);
    m_discDecor->raise();
    // Must come after the decor has its shape, cover and turn, since turned() reads them. One of
    // the two shows the artwork: the widget when upright, the decor when turned.
    if (m_cover) m_cover->setVisible(!decor->turned());
    auto* dim = static_cast<MfDim*>(m_dimLayer);
    const double dimNow = m_dim.at(now());
    if (dim->opacity != dimNow) {
        dim->opacity = dimNow;
        dim->update();
    }
    m_dimLayer->setGeometry(0, 0, ri.width(), ri.height());
    // At 0 the layer is hidden and costs no painting.
    m_dimLayer->setVisible(dimNow > 0);
    m_dimLayer->raise();
    const bool art = !m_showCoverLyrics;
    m_heart->setVisible(art);
    m_shape->setVisible(art);
    m_heart->setGeometry(ri.right() - 10 - 40, ri.top() + 10, 40, 40);
    m_shape->move(ri.center().x() - m_shape->width() / 2, ri.top() + 10);
    if (!m_menu) {
        auto* glyph = new SkinGlyphButton(QStringLiteral("Menú de la canción"), {});
        SkinGlyphButton::Look ml;
        ml.glyph = QStringLiteral("dots-horizontal");
        ml.glyphSize = 20;
        ml.fill = QColor::fromRgba(0x6B000000);
        glyph->setLook(ml);
        // The glyph is just the face of the menu widget and lets the clicks through to it.
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        glyph->setFixedSize(40, 40);
        m_menu = skinSongMenu(glyph, data(), m_coverArea);
        m_menu->setObjectName(QStringLiteral("mfSongMenu"));
        m_menu->show();
    }
    m_menu->setVisible(art);
    m_menu->setGeometry(ri.right() - 8 - 40, ri.bottom() - 8 - 40, 40, 40);
    m_lyricsGlass->setVisible(m_showCoverLyrics);
    if (m_showCoverLyrics) {
        static_cast<MfLyricsGlass*>(m_lyricsGlass)->radius = large ? 34 : 26;
        m_lyricsGlass->setGeometry(ri);
        m_lyricsClose->setGeometry(ri.width() - 16 - 36, 12, 36, 36);
        if (QWidget* area = m_coverPanels->area()) area->setGeometry(QRect(0, 0, ri.width(), ri.height()).adjusted(13, 55, -13, -13));
        // The panel is fitted after its area has been given the new size.
        m_coverPanels->fit();
        m_lyricsGlass->raise();
    }
    // The cover, decor and dim were placed or raised above, so the buttons are brought to the
    // front to stay visible and clickable.
    for (QWidget* w : {static_cast<QWidget*>(m_heart), static_cast<QWidget*>(m_shape), static_cast<QWidget*>(m_menu)}) w->raise();
    m_coverArea->update();
    // The retarget() calls above may have started a change, and nothing would move it on if the
    // clock stood still.
    if (m_clock && tweensRunning()) m_clock->setWanted(true);
}

namespace {
// Centres the row and aligns the widgets on the middle of the tallest one. Three widgets of 40 px
// with gaps of 10 take 140 px and start 30 px in when there are 200. A row that is too wide starts
// at left and runs over on the right. The widgets need their final sizes before the call.
void placeRow(const QList<QWidget*>& row, int left, int width, int top, int gap) {
    int w = 0, h = 0;
    for (QWidget* c : row) {
        w += c->width();
        h = std::max(h, c->height());
    }
    w += gap * std::max<int>(0, int(row.size()) - 1);
    int x = left + std::max(0, (width - w) / 2);
    for (QWidget* c : row) {
        c->move(x, top + (h - c->height()) / 2);
        x += c->width() + gap;
    }
}
}  // namespace

// Measures the parts under the cover, gives the cover what room is left and then places them from
// top to bottom. The return value is the y just below the last part.
int MobileFocusSkin::layoutColumn(int left, int width, int top, int bottom, bool condensed) {
    const bool s = m_short;
    const double titleSize = condensed ? (s ? 18 : 22) : (s ? 23 : 28);
    SkinTextLook tl;
    tl.style.size = titleSize;
    tl.style.weight = 900;
    tl.style.letterSpacing = -0.5;
    tl.style.lineHeight = 1.08;
    tl.maxLines = 2;
    tl.align = Qt::AlignHCenter | Qt::AlignTop;
    m_title->setLook(tl);
    SkinTextLook al;
    al.style.size = std::clamp(0.55 * titleSize, 12.0, 16.0);
    al.style.weight = 600;
    al.style.color = QColor::fromRgba(0xC2FFFFFF);
    al.align = Qt::AlignHCenter | Qt::AlignVCenter;
    m_artistText->setLook(al);
    SkinTextLook bl;
    bl.style.size = 12;
    bl.style.color = QColor::fromRgba(0x70FFFFFF);
    bl.align = Qt::AlignHCenter | Qt::AlignVCenter;
    m_album->setLook(bl);
    // Heights of the parts below the cover.
    const int titleH = m_title->heightForWidth(width);
    const bool artistLine = m_artists || !m_artistText->text().isEmpty();
    const int artistH = artistLine ? px(al.style.size * 1.5) : 0;
    const bool album = !m_album->text().isEmpty();
    const int albumH = album ? 4 + m_album->heightForWidth(width) : 0;
    const int ctrl = condensed ? 58 : 72;
    // The second row takes its top gap and 34 px, plus 30 px for the slider if it shows. The
    // condensed form has neither.
    const int secondary = condensed ? 0 : (s ? 6 : 12) + 34 + (data().showVolumeSlider ? 30 : 0);
    const int gapA = condensed ? (s ? 8 : 12) : (s ? 18 : 26), gapB = condensed ? (s ? 6 : 10) : (s ? 16 : 24);
    const int gapC = condensed ? 0 : (s ? 10 : 18);
    // This sum has to match the steps of y further down. A part added in one place alone would
    // push the controls out of the area or leave a gap.
    const int below = gapA + titleH + 8 + artistH + albumH + gapB + LoopableProgressBar::kHeight + gapC + ctrl + secondary;
    const int room = std::max(0, bottom - top);
    // The cover gives way before the controls leave the area.
    m_coverSize = skinClamp(m_coverSize, 60, room - below);
    // The lyrics box is wider than the cover and takes its width from the window, so it may reach
    // beyond the column's margins.
    const QSizeF target = m_showCoverLyrics ? lyricsBox(m_coverSize, window() ? window()->width() : this->width(), !condensed)
                                            : QSizeF(m_coverSize, m_coverSize);
    // The box grows or shrinks over 360 ms while its form and the window
    // stay; a new form or window size shows its box at once.
    const bool same = m_boxLaidOut && m_boxLarge == !condensed && m_boxArea == size();
    m_boxLaidOut = true;
    m_boxLarge = !condensed;
    m_boxArea = size();
    // Each tick of the change comes through here again with the same target, which retarget()
    // ignores, so at() below gives the next size on the way.
    m_boxW.retarget(target.width(), now(), same && clockRuns());
    m_boxH.retarget(target.height(), now(), same && clockRuns());
    const QSizeF box(m_boxW.at(now()), m_boxH.at(now()));
    m_boxShown = box;
    // The lyrics box or a half-way size could be higher than the room, so its share of the column
    // is cut to what the controls leave.
    const int coverH = px(std::min<double>(box.height(), std::max(0, room - below)));
    const int total = coverH + below;
    // Spare height is split evenly above and below; if there is none, the column starts at top.
    int y = top + std::max(0, (room - total) / 2);
    layoutCover(QRect(left, y, width, std::max(0, coverH)), !condensed);
    y += coverH + gapA;
    m_title->setGeometry(left, y, width, titleH);
    y += titleH + 8;
    if (m_artists) {
        m_artists->setGeometry(left, y, width, artistH);
        m_artistText->hide();
    } else {
        m_artistText->setGeometry(left, y, width, artistH);
        m_artistText->setVisible(artistLine);
    }
    y += artistH;
    m_album->setVisible(album);
    if (album) m_album->setGeometry(left, y + 4, width, albumH - 4);
    y += albumH + gapB;
    m_seek->setGeometry(left, y, width, LoopableProgressBar::kHeight);
    y += LoopableProgressBar::kHeight + gapC;
    const int small = condensed ? 36 : 44;
    // The buttons are resized before placeRow() measures them.
    for (SkinGlyphButton* b : {m_previous, m_next}) b->resize(small + 12, small + 12);
    m_play->resize(ctrl, ctrl);
    m_repeat->resize((condensed ? 25 : 29) + 14, (condensed ? 25 : 29) + 14);
    placeRow({m_shuffle, m_previous, m_play, m_next, m_repeat}, left, width, y, condensed ? 8 : 14);
    y += ctrl;
    // With the sheet open there is no room for the second row, so its three parts are hidden and
    // left out of the heights above.
    m_volume->setVisible(!condensed);
    m_modulesPill->setVisible(!condensed);
    m_slider->setVisible(!condensed && data().showVolumeSlider);
    if (!condensed) {
        y += s ? 6 : 12;
        placeRow({m_volume, m_modulesPill}, left, width, y, 10);
        // The row counts as 34 px, the same number as in the sum above, though the pills are 32 px
        // high.
        y += 34;
        if (data().showVolumeSlider) {
            m_slider->setGeometry(left + (width - 230) / 2, y + 6, std::min(230, width), 24);
            y += 30;
        }
    }
    return y;
}

void MobileFocusSkin::relayout() {
    const int W = width(), H = height();
    const bool landscape = flags().isLandscape;
    // Fills in tabs that should exist but don't, as in the first layout of a landscape skin.
    if (!m_tabs && (landscape || m_modulesOpen)) rebuildTabs();
    if (landscape) {
        const LandscapeMetrics m = landscapeMetrics(H);
        m_short = m.shortLayout;
        m_coverSize = m.cover;
        m_sheet->hide();
        m_sidePanel->show();
        // The column gets five ninths of the width. At 900 px that is 500: the column runs from 18
        // for 464 px, and the panel starts at 512 with 364 px and ends 24 px before the edge,
        // which leaves room for its 12 px frame.
        const int leftW = W * 5 / 9;
        layoutColumn(18, std::max(0, leftW - 36), 18, H - 18, false);
        m_sidePanel->setGeometry(leftW + 12, 24, std::max(0, W - leftW - 36), std::max(0, H - 48));
        if (m_tabs) m_tabs->setGeometry(m_sidePanel->rect());
    } else {
        const PortraitMetrics m = portraitMetrics(W, H, flags().isShortScreen, m_modulesOpen);
        m_short = m.shortLayout;
        m_coverSize = m.cover;
        m_sheetHeight = m.sheetHeight;
        m_sidePanel->hide();
        m_sheet->show();
        m_sheet->setExpanded(m_modulesOpen);
        // During an animation the clock owns the shown height. Setting it here would end the
        // movement on the first layout that came along.
        if (!m_sheetAnimating) m_sheetShown = m.sheetHeight;
        const int sheetH = px(m.sheetHeight);
        const int shownH = px(m_sheetShown);
        m_sheet->setGeometry(0, std::max(0, H - shownH), W, std::min(H, shownH));
        // The tabs start at 27 px, below the 25 px handle.
        if (m_tabs) m_tabs->setGeometry(12, 27, std::max(0, W - 24), std::max(0, m_sheet->height() - 27));
        const int top = m_short ? 8 : 18;
        // Reckoned with the target height and not the shown one, so the column is laid out once
        // for its final form while the sheet still moves.
        const int bottom = H - (m_short ? 8 : 16) - sheetH;
        layoutColumn(18, std::max(0, W - 36), top, bottom, m_modulesOpen);
        // Comes before the picture behind it is made, and after the column, since that picture
        // includes whatever part of the column lies in the band.
        m_sheet->raise();
        makeSheetBehind();
    }
    update();
}

// What lies behind the sheet (the backdrop and any part of the column over
// it), softened once per change for the band from the highest the sheet
// reaches in its move down to the bottom. The sheet paints the slice it
// covers, so its growing and shrinking cost no blur per frame.
void MobileFocusSkin::makeSheetBehind() {
    // In landscape or without rich effects the picture is dropped, and the sheet is repainted only
    // if it had one.
    if (!m_rich || flags().isLandscape || width() <= 0 || height() <= 0) {
        if (!m_sheet->behind.isNull()) {
            m_sheet->behind = QPixmap();
            m_sheet->update();
        }
        m_sheetBehindKey.clear();
        return;
    }
    // While the sheet closes from 422 to 56 the band is 422 high, so that each height on the way
    // finds its slice in the picture.
    const double reach = m_sheetAnimating ? std::max(m_sheetFrom, m_sheetHeight) : m_sheetHeight;
    const int top = std::max(0, height() - px(reach));
    // The backdrop's number, the size, the band's top and the form stand for what can be seen
    // there. A new song makes a new backdrop and so renews this too.
    const QString key = QStringLiteral("%1/%2x%3/%4/%5")
                            .arg(m_backdropsMade)
                            .arg(width())
                            .arg(height())
                            .arg(top)
                            .arg(m_modulesOpen ? 1 : 0);
    if (key == m_sheetBehindKey && !m_sheet->behind.isNull()) return;
    m_sheetBehindKey = key;
    ++m_sheetBehindMade;
    const QRect band(0, top, width(), height() - top);
    QImage layer(band.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(kBackdrop);
    {
        QPainter p(&layer);
        if (!m_backdrop.isNull()) {
            p.drawPixmap(QPoint(0, 0), m_backdrop, band);
        } else {
            // Moves the shade so that its gradient still runs over the whole skin and the band
            // gets its true part; otherwise there would be a step in tone at the sheet's edge.
            p.translate(0, -top);
            paintShade(p, rect());
            p.resetTransform();
        }
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // The sheet would picture itself, and the fade is just passing, so both are left out,
            // as are hidden widgets and separate windows.
            if (!w || w == m_sheet || w == m_fade || w->isWindow() || !w->isVisible()) continue;
            const QRect geom = w->geometry();
            if (!geom.intersects(band)) continue;
            // The part of the child inside the band, in the child's coordinates. With the band at
            // y = 400 and a child at 380, the source starts at 20 and lands at 20 + 380 - 400 = 0
            // in the picture.
            const QRect source = band.translated(-geom.topLeft()).intersected(w->rect());
            w->render(&p, source.topLeft() + geom.topLeft() - band.topLeft(), QRegion(source), QWidget::DrawChildren);
        }
    }
    m_sheet->behind = QPixmap::fromImage(softened(layer));
    // Set with the picture, as the sheet subtracts this value from its own y to find its slice.
    m_sheet->behindTop = top;
    m_sheet->update();
}

QPixmap MobileFocusSkin::sheetBehind() const { return m_sheet->behind; }

// The side panel lies on the backdrop alone: its softened copy is made once
// per backdrop and panel box. The flat backdrop (a vertical shade) looks
// the same softened, so without rich effects none is made.
void MobileFocusSkin::makePanelBehind(const QRect& frame) {
    // The backdrop's number and the frame's box make up the key, so a repaint with both unchanged
    // costs a text comparison and no blur.
    const QString key = QStringLiteral("%1/%2,%3,%4x%5")
                            .arg(m_backdropsMade)
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height());
    if (key == m_panelBehindKey && !m_panelBehind.isNull()) return;
    m_panelBehindKey = key;
    ++m_panelBehindMade;
    // The backdrop has the skin's size, so the frame can be cut out of it directly by its
    // coordinates in the skin.
    m_panelBehind = QPixmap::fromImage(softened(m_backdrop.copy(frame).toImage()));
}
