/*
 * Lays out, paints and steers the cloud. Positions live in cloud coordinates, a square of side
 * m_side, and reach the widget as m_translation + point * m_scale; panning and zooming change only
 * those two values. A new list or size goes through relayout, which sets the cells, may start a
 * move and asks for centring. A click or key only emits toggled: the look changes when the owner
 * calls setBubbles with new flags. Painting draws from pictures cached by look and scale, and
 * whatever changes a look outside the cache key must clear them.
 */
#include "auth/onboarding_bubble_cloud.h"

#include "auth/onboarding_bubble_access.h"
#include "auth/onboarding_rules.h"
#include "platform/detach.h"
#include "services/artwork_cache.h"
#include "theme/app_icons.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
constexpr QRgb kFrame = 0xFF070A16;
constexpr QRgb kFrameBorder = 0xFF303752;
constexpr QRgb kRed = 0xFFD7263D;
constexpr QRgb kGreen = 0xFF22C55E;
constexpr QRgb kTints[6] = {0xFFD7263D, 0xFF8B5CF6, 0xFF3B82F6, 0xFF06B6D4, 0xFFF973B7, 0xFF7C3AED};

QColor mix(QColor a, QColor b, double t) {
    // Blends each channel in a straight line and drops alpha: t = 0 gives a, t = 1 gives b. With t
    // = 0.28, a red of 17 against 215 becomes about 72.
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

QString firstLetter(const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty()) return QStringLiteral("A");
    // A character outside the basic plane takes two QChars; taking one would leave half a
    // surrogate pair.
    const int len = t.at(0).isHighSurrogate() && t.size() > 1 ? 2 : 1;
    return t.left(len).toUpper();
}
}  // namespace

OnboardingBubbleCloud::OnboardingBubbleCloud(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(220);
    setAccessibleName(kind == Kind::artists ? QStringLiteral("Nube de artistas") : QStringLiteral("Nube de géneros"));
    installBubbleCloudAccessibility();
    m_move.setDuration(kMoveMs);
    m_move.setStartValue(0.0);
    m_move.setEndValue(1.0);
    connect(&m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = onboarding::easeOutBack(v.toDouble());
        update();
    });
    // Only a move that runs to its end gets here; one cut short by stop() does not emit finished,
    // so those callers set m_progress themselves.
    connect(&m_move, &QVariantAnimation::finished, this, [this] {
        invalidateCloudPicture();
        update();
    });
    // Each zoom step restarts this timer, so it fires 120 ms after the last one and brings the
    // repaint that draws the bubbles afresh.
    m_zoomRest.setSingleShot(true);
    m_zoomRest.setInterval(120);
    connect(&m_zoomRest, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void OnboardingBubbleCloud::invalidateCloudPicture() { m_cloudValid = false; }

double OnboardingBubbleCloud::ownScale(int index) const {
    const Bubble& b = m_bubbles[index];
    const double own = b.selected ? 1.06 : (m_kind == Kind::artists ? 0.96 : 0.94);
    // The factors multiply: a chosen bubble 0 is drawn at 1.06 * 1.14 = 1.2084, an unchosen outer
    // genre at 0.94.
    return own * (index == 0 ? 1.14 : 1.0);
}

void OnboardingBubbleCloud::buildCloudPicture() {
    // From the pictures of the last resting scale: no bubble is drawn anew.
    const double scale = m_restScale > 0 ? m_restScale : m_scale;
    const double dpr = devicePixelRatioF();
    const int side = int(std::ceil(m_side * scale));
    // The pixmap is sized in device pixels but painted in logical ones: a side of 500 at scale 0.8
    // is 400 logical, or 800 pixels at a ratio of 2.
    m_cloud = QPixmap(QSize(side, side) * dpr);
    m_cloud.setDevicePixelRatio(dpr);
    m_cloud.fill(Qt::transparent);
    QPainter p(&m_cloud);
    const double f = boxSize();
    for (int i = 0; i < m_bubbles.size(); ++i) {
        const double s = scale * ownScale(i);
        const QPointF c = cellCentre(i) * scale;
        p.drawPixmap(QPointF(std::round(c.x() - f * s / 2), std::round(c.y() - f * s / 2)), bubblePicture(i, s));
    }
    m_cloudScale = scale;
    m_cloudValid = true;
}

void OnboardingBubbleCloud::setSizeClass(bool compact, bool veryCompact) {
    if (compact == m_compact && veryCompact == m_veryCompact) return;
    m_compact = compact;
    m_veryCompact = veryCompact;
    // The picture key does not include the size class, so pictures of the old diameter and font
    // would otherwise be found again.
    m_pictures.clear();
    // The corner radius depends on the class too; an empty region makes the next paint rebuild it.
    m_frameRegion = QRegion();
    invalidateCloudPicture();
    relayout(false);
}

void OnboardingBubbleCloud::setAnimationsEnabled(bool on) {
    m_animations = on;
    if (!on && m_move.state() == QAbstractAnimation::Running) {
        m_move.stop();
        // Puts the bubbles on their cells, since a stopped move would leave them halfway.
        m_progress = 1.0;
        update();
    }
}

// Very compact is tested first, so it wins when both flags are set.
double OnboardingBubbleCloud::spacing() const { return m_veryCompact ? 88 : m_compact ? 98 : 112; }
// The picture's box is wider than the circle to leave room for the glow and the badge: (146 - 96)
// / 2 = 25 on each side for a full-size artist.
double OnboardingBubbleCloud::boxSize() const { return m_veryCompact ? 116 : m_compact ? 128 : 146; }
double OnboardingBubbleCloud::diameter() const {
    if (m_kind == Kind::artists) return m_veryCompact ? 72 : m_compact ? 82 : 96;
    return m_compact || m_veryCompact ? 86 : 104;
}

void OnboardingBubbleCloud::setBubbles(const QList<Bubble>& bubbles) {
    const bool countChanged = bubbles.size() != m_bubbles.size();
    QList<int> turned;  // bubbles chosen or let go, for a screen reader
    // Compared before m_bubbles is replaced, and by id, so that a different bubble arriving at the
    // same index is not reported as a changed choice.
    for (int i = 0; i < bubbles.size() && i < m_bubbles.size(); ++i)
        if (bubbles[i].id == m_bubbles[i].id && bubbles[i].selected != m_bubbles[i].selected) turned << i;
    m_bubbles = bubbles;
    // A focus past the end falls back to the last bubble: index 11 in a list cut to 5 becomes 4.
    // An empty list gives 0, so users of m_focused still check the range.
    if (m_focused >= m_bubbles.size()) m_focused = std::max(0, int(m_bubbles.size()) - 1);
    if (m_kind == Kind::artists)
        for (const Bubble& b : m_bubbles)
            if (b.imageUrl.startsWith(QLatin1String("http"))) requestImage(b.imageUrl);
    relayout(countChanged);
    updateAccessibleText();
    // Sent last, because the reader's items look up the new state in m_bubbles.
    for (int i : turned) tellReaderBubbleChecked(this, i);
}

QPointF OnboardingBubbleCloud::cellCentre(int index) const {
    if (index < 0 || index >= m_to.size()) return {};
    // From progress 1 on, the target itself is returned. Before that, a bubble going from x = 0 to
    // x = 100 at progress 0.25 is at 25.
    if (m_progress >= 1.0 || index >= m_from.size()) return m_to[index];
    return m_from[index] + (m_to[index] - m_from[index]) * m_progress;
}

void OnboardingBubbleCloud::relayout(bool animate) {
    const int n = int(m_bubbles.size());
    // Where each bubble is now: the start of its move.
    QList<QPointF> now;
    // Must run before m_to, m_from and m_progress are overwritten, as cellCentre reads all three.
    // It lets a move that is interrupted go on from where its bubbles are seen. A null point marks
    // a bubble without a previous place.
    for (int i = 0; i < n; ++i) now.push_back(i < m_to.size() ? cellCentre(i) : QPointF());
    m_side = onboarding::cloudSide(width(), height(), n, spacing());
    const QList<QPoint> cells = onboarding::hexCoordinates(n);
    m_to.clear();
    // m_to is indexed by bubble from here on, so hexCoordinates has to return n cells.
    for (const QPoint& c : cells) m_to.push_back(onboarding::bubbleCentre(c, m_side, spacing()));
    // A bubble that is new starts at its cell.
    for (int i = 0; i < n; ++i)
        if (now[i].isNull()) now[i] = m_to[i];
    m_from = now;
    m_move.stop();
    // The single picture of the whole cloud holds the old cells.
    invalidateCloudPicture();
    if (animate && m_animations && n > 0 && m_from != m_to) {
        m_progress = 0.0;
        m_move.start();
    } else {
        m_progress = 1.0;
    }
    maybeCentre();
    update();
}

void OnboardingBubbleCloud::maybeCentre() {
    // Choosing a bubble also comes through relayout, but with the same size and side, and it
    // returns here so the user's pan and zoom survive.
    if (size() == m_centredViewport && m_side == m_centredSide) return;
    m_centredViewport = size();
    m_centredSide = m_side;
    // Several resizes before the timer fires share one centring, which reads the size as it is by
    // then.
    if (m_centrePending) return;
    m_centrePending = true;
    // After the current layout pass, and only if the cloud is still there.
    QPointer<OnboardingBubbleCloud> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->m_centrePending = false;
        self->centreNow();
    });
}

void OnboardingBubbleCloud::centreNow() {
    m_scale = onboarding::startScale(width(), height(), m_side);
    // Splits the free space evenly: a width of 800 and a side of 1000 at scale 0.6 give (800 -
    // 600) / 2 = 100. For a cloud larger than the view the result is negative and both ends are
    // cut alike.
    m_translation = QPointF((width() - m_side * m_scale) / 2, (height() - m_side * m_scale) / 2);
    update();
    Q_EMIT centred();
}

namespace {
// A region clip costs little per drawn picture, unlike a path clip.
QRegion roundedRegion(const QRect& r, double radius) {
    QPainterPath frame;
    frame.addRoundedRect(QRectF(r), radius, radius);
    return QRegion(frame.toFillPolygon().toPolygon());
}
}  // namespace

void OnboardingBubbleCloud::resizeEvent(QResizeEvent*) {
    // Uses the same radii as paintEvent, whose border has to lie on this region's edge.
    m_frameRegion = roundedRegion(rect(), m_compact || m_veryCompact ? 22 : 28);
    relayout(false);
}

void OnboardingBubbleCloud::clampTranslation() {
    const double extent = m_side * m_scale;
    // The cloud may be dragged until a gap of 22% of its drawn side opens at an edge.
    const double margin = 0.22 * m_side * m_scale;
    auto clampAxis = [&](double t, double view) {
        double lo = view - extent - margin, hi = margin;
        // std::clamp requires lo <= hi. A view of 400 and an extent of 1000 give -820 to 220, but
        // a view of 1000 and an extent of 500 give 390 and 110, which have to be swapped.
        if (lo > hi) std::swap(lo, hi);
        return std::clamp(t, lo, hi);
    };
    m_translation = QPointF(clampAxis(m_translation.x(), width()), clampAxis(m_translation.y(), height()));
}

void OnboardingBubbleCloud::panBy(QPointF delta) {
    m_translation += delta;
    clampTranslation();
    update();
}

void OnboardingBubbleCloud::zoomAt(QPointF pos, double factor) {
    const double next = std::clamp(m_scale * factor, kMinZoom, kMaxZoom);
    // At a zoom limit nothing changes, so the rest timer is not restarted either.
    if (next == m_scale) return;
    // The point under the pointer stays where it is.
    const QPointF cloudPoint = (pos - m_translation) / m_scale;
    m_scale = next;
    // With translation 100 and scale 1, a pointer at 300 is over cloud point 200; at scale 1.12
    // the translation becomes 300 - 224 = 76. The clamp that follows can still shift the point
    // near the limits.
    m_translation = pos - cloudPoint * m_scale;
    clampTranslation();
    m_zoomRest.start();
    update();
}

QPointF OnboardingBubbleCloud::bubbleCentreInWidget(int index) const {
    // Painting, hit testing and the reader's rectangles all convert through here, so they agree
    // even during a move.
    return m_translation + cellCentre(index) * m_scale;
}

QRect OnboardingBubbleCloud::bubbleRect(int index) const {
    if (index < 0 || index >= m_bubbles.size()) return {};
    const double d = diameter() * m_scale * ownScale(index);
    const QPointF c = bubbleCentreInWidget(index);
    return QRectF(c.x() - d / 2, c.y() - d / 2, d, d).toAlignedRect();
}

void OnboardingBubbleCloud::focusBubble(int index) {
    if (index < 0 || index >= m_bubbles.size()) return;
    // Set before setFocus, whose focusInEvent reads it. If the cloud already has the focus no such
    // event comes, so the text and the reader are updated below as well.
    m_focused = index;
    setFocus(Qt::OtherFocusReason);
    updateAccessibleText();
    tellReaderBubbleFocused(this, index);
    update();
}

void OnboardingBubbleCloud::toggleFromReader(int index) {
    if (index >= 0 && index < m_bubbles.size()) Q_EMIT toggled(index);
}

int OnboardingBubbleCloud::bubbleAt(QPointF pos) const {
    const double r = diameter() / 2 * m_scale;
    for (int i = 0; i < m_bubbles.size(); ++i)
        if (QLineF(pos, bubbleCentreInWidget(i)).length() <= r * (i == 0 ? 1.14 : 1.0)) return i;
    return -1;
}

void OnboardingBubbleCloud::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    m_pressed = true;
    m_dragging = false;
    m_pressPos = m_lastPos = e->position();
}

void OnboardingBubbleCloud::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressed) return;
    // Movement of up to 6 pixels still counts as a click.
    if (!m_dragging && QLineF(e->position(), m_pressPos).length() > 6) m_dragging = true;
    if (m_dragging) panBy(e->position() - m_lastPos);
    // Updated before the drag starts too, so the cloud does not jump by the threshold: pressed at
    // 100, moved to 104 and then 108, it pans by 4, not 8.
    m_lastPos = e->position();
}

void OnboardingBubbleCloud::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_pressed || e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    m_pressed = false;
    // A drag that ends over a bubble does not choose it.
    if (m_dragging) return;
    const int i = bubbleAt(e->position());
    if (i >= 0) {
        m_focused = i;
        Q_EMIT toggled(i);
    }
}

void OnboardingBubbleCloud::wheelEvent(QWheelEvent* e) {
    // A usual wheel notch is 120 units, and finer devices send fractions. Steps multiply, so a
    // delta of 240 zooms by 1.12 * 1.12 = 1.2544.
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0) return;
    zoomAt(e->position(), std::pow(1.12, steps));
    e->accept();
}

void OnboardingBubbleCloud::keyPressEvent(QKeyEvent* e) {
    const int n = int(m_bubbles.size());
    // An empty cloud has no bubble to move to, and n is the divisor below.
    if (n == 0) return QWidget::keyPressEvent(e);
    switch (e->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down: m_focused = (m_focused + 1) % n; break;
    case Qt::Key_Left:
    // Adding n first keeps the value from going negative: from 0 in a list of 7 this gives 6.
    case Qt::Key_Up: m_focused = (m_focused + n - 1) % n; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: Q_EMIT toggled(m_focused); return;
    case Qt::Key_Plus: zoomAt(rect().center(), 1.12); return;
    case Qt::Key_Minus: zoomAt(rect().center(), 1 / 1.12); return;
    default: return QWidget::keyPressEvent(e);
    }
    updateAccessibleText();
    tellReaderBubbleFocused(this, m_focused);
    update();
}

void OnboardingBubbleCloud::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    updateAccessibleText();
    tellReaderBubbleFocused(this, m_focused);
}

// Describes the current bubble on the widget itself, so it has to be run again when the bubble's
// name or choice changes.
void OnboardingBubbleCloud::updateAccessibleText() {
    if (m_focused < 0 || m_focused >= m_bubbles.size()) {
        setAccessibleDescription(QString());
        return;
    }
    const Bubble& b = m_bubbles[m_focused];
    setAccessibleDescription(b.name + (b.selected ? QStringLiteral(", elegido") : QStringLiteral(", sin elegir")) +
                             QStringLiteral(". Flechas para moverse, Intro para elegir."));
}

void OnboardingBubbleCloud::requestImage(const QString& url) {
    if (m_requested.contains(url)) return;
    // Recorded before loading and never removed: bubbles with the same picture share one load, and
    // an address that gave no image is not asked for again.
    m_requested.insert(url);
    QPointer<OnboardingBubbleCloud> self(this);
    // The lambda captures nothing and takes its values as parameters on purpose: a coroutine
    // copies parameters into its own frame, whereas captures would go away with the lambda object
    // while the load is still waiting.
    detach([](QPointer<OnboardingBubbleCloud> self, QString url) -> QCoro::Task<void> {
        const QImage image = co_await ArtworkCacheManager::balanced().loadImage(url);
        // The cloud may have been destroyed during the wait.
        if (!self || image.isNull()) co_return;
        self->m_images.insert(url, image);
        self->m_pictures.clear();
        self->invalidateCloudPicture();
        self->update();
    }(self, url));
}

QString OnboardingBubbleCloud::pictureKey(int index, double scale) const {
    const Bubble& b = m_bubbles[index];
    const bool hasImage = m_kind == Kind::artists && m_images.contains(b.imageUrl);
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(b.name, b.imageUrl)
        .arg(b.selected)
        .arg(b.highlighted)
        .arg(hasImage)
        .arg(m_kind == Kind::genres ? index % 6 : -1)
        .arg(int(std::lround(scale * 200)));
}

QPixmap OnboardingBubbleCloud::bubblePicture(int index, double scale) const {
    const Bubble& b = m_bubbles[index];
    const bool hasImage = m_kind == Kind::artists && m_images.contains(b.imageUrl);
    const int tint = index % 6;
    const QString key = pictureKey(index, scale);
    if (auto it = m_pictures.constFind(key); it != m_pictures.constEnd()) return *it;
    // Every new scale adds a set of pictures; emptying the cache here bounds it, and those still
    // needed are drawn again.
    if (m_pictures.size() > 600) m_pictures.clear();
    const double dpr = devicePixelRatioF();
    const double f = boxSize();
    // Rounded up so the box is not cut: 146 * 0.768 * 2 = 224.256 gives 225 pixels. The minimum of
    // 1 avoids a null pixmap.
    const int px = std::max(1, int(std::ceil(f * scale * dpr)));
    QPixmap pm(QSize(px, px));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Everything below is in unscaled box units, which is why sizes such as fonts and pens are
    // fixed numbers.
    p.scale(scale, scale);
    const double d = diameter();
    const QRectF circle((f - d) / 2, (f - d) / 2, d, d);
    const QColor ring = b.highlighted ? QColor::fromRgba(kGreen) : QColor::fromRgba(kRed);
    // glow
    if (b.selected) {
        // Four discs grow as they fade, from 3 units out at alpha 0.28 to 12 units at 0.07. They
        // overlap, so the glow is strongest next to the circle.
        for (int i = 4; i >= 1; --i) {
            QColor g = ring;
            g.setAlphaF(0.07 * i);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            const double grow = (5 - i) * 3.0;
            p.drawEllipse(circle.adjusted(-grow, -grow, grow, grow));
        }
    }
    QPainterPath clip;
    clip.addEllipse(circle);
    if (m_kind == Kind::artists) {
        p.save();
        p.setClipPath(clip);
        // Applies up to restore(), so the shade and the name of an unchosen artist are dimmed with
        // the image.
        p.setOpacity(b.selected ? 1.0 : 0.62);
        if (hasImage) {
            const QImage& img = m_images[b.imageUrl];
            // Fills the circle without distortion: a 200 x 100 image becomes 192 x 96 for a
            // diameter of 96, and the clip cuts off the sides.
            const QSizeF s = QSizeF(img.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(circle.center() - QPointF(s.width() / 2, s.height() / 2), s), img);
        } else {
            p.fillRect(circle, QColor::fromRgba(0xFF252B43));
            QFont font = p.font();
            font.setPixelSize(28);
            font.setWeight(QFont::Bold);
            p.setFont(font);
            p.setPen(QColor::fromRgba(0xFFF4B6DA));
            // Raised by 18% of the diameter to leave the lower part to the name.
            p.drawText(circle.adjusted(0, -d * 0.18, 0, -d * 0.18), Qt::AlignCenter, firstLetter(b.name));
        }
        // Darkens towards the bottom so the white name can be read over any image.
        QLinearGradient shade(circle.topLeft() + QPointF(0, d * 0.45), circle.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor::fromRgba(0xEE050713));
        p.fillRect(QRectF(circle.left(), circle.top() + d * 0.45, d, d * 0.55), shade);
        QFont font = p.font();
        font.setPixelSize(int(std::lround(m_veryCompact ? 9.8 : m_compact ? 10.5 : 11.2)));
        font.setWeight(QFont::Bold);
        p.setFont(font);
        p.setPen(Qt::white);
        drawNameLines(p, QRectF(circle.left() + 10, circle.top() + d * 0.56, d - 20, d * 0.36), b.name);
        // Drops the clip and the opacity, which would cut the outer half of the ring and dim it.
        p.restore();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(b.selected ? ring : QColor(255, 255, 255, 204), b.selected ? 4 : 2));
        p.drawEllipse(circle);
        if (b.selected) {
            const double badge = m_veryCompact ? 24 : 27;
            const QRectF br(circle.right() - badge + 2, circle.top() - 2, badge, badge);
            p.setPen(Qt::NoPen);
            p.setBrush(ring);
            p.drawEllipse(br);
            p.drawPixmap(br.adjusted(4, 4, -4, -4).toRect(), AppIcons::pixmap(QStringLiteral("check"), Qt::white,
                                                                            int(badge - 8), dpr));
        }
    } else {
        const QColor t = QColor::fromRgba(kTints[tint]);
        const QColor fill = b.selected ? ring : mix(QColor::fromRgba(0xFF11162A), t, 0.28);
        QColor border = b.selected ? ring : t;
        if (!b.selected) border.setAlphaF(0.42);
        p.setBrush(fill);
        p.setPen(QPen(border, b.selected ? 4 : 2));
        p.drawEllipse(circle);
        const int icon = m_compact || m_veryCompact ? 21 : 25;
        p.drawPixmap(QPointF(circle.center().x() - icon / 2.0, circle.top() + d * 0.2),
                     AppIcons::pixmap(b.selected ? QStringLiteral("check") : QStringLiteral("equalizer"), Qt::white,
                                      icon, dpr));
        QFont font = p.font();
        font.setPixelSize(m_compact || m_veryCompact ? 11 : 12);
        font.setWeight(QFont::Bold);
        p.setFont(font);
        p.setPen(Qt::white);
        drawNameLines(p, QRectF(circle.left() + 10, circle.top() + d * 0.2 + icon + 4, d - 20, d * 0.45), b.name);
    }
    // Painting has to be finished before the pixmap is copied into the cache and returned.
    p.end();
    m_pictures.insert(key, pm);
    return pm;
}

QStringList OnboardingBubbleCloud::nameLines(const QString& name, const QFont& font, double width, int maxLines) {
    const QString text = name.simplified();
    const QFontMetricsF fm(font);
    QStringList out;
    if (text.isEmpty() || width <= 0 || maxLines <= 0) return out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int start = 0;
    while (out.size() < maxLines) {
        // Asked for on the last round too: an invalid line means the text has run out, so a short
        // name gives fewer lines.
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const bool last = out.size() == maxLines - 1;
        // The last line room holds the rest of the name; a word wider than
        // the box is elided on its own line instead of being clipped.
        const QString piece = last ? text.mid(start) : text.mid(line.textStart(), line.textLength());
        out << fm.elidedText(piece.trimmed(), Qt::ElideRight, width);
        start = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return out;
}

// The bubble's name centred in `box` from its top, in the painter's font:
// two lines at most, so the circle never cuts a third one.
void OnboardingBubbleCloud::drawNameLines(QPainter& p, const QRectF& box, const QString& name) {
    const QFontMetricsF fm(p.font());
    // Counts the whole lines that fit, but at least one, so a low box still shows the name. The
    // caller sets the painter's font first, as it is used both to measure and to draw.
    const int room = std::max(1, int(box.height() / fm.height()));
    double y = box.top();
    for (const QString& line : nameLines(name, p.font(), box.width(), std::min(2, room))) {
        p.drawText(QRectF(box.left(), y, box.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += fm.height();
    }
}

void OnboardingBubbleCloud::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double radius = m_compact || m_veryCompact ? 22 : 28;
    if (m_frameRegion.isEmpty()) m_frameRegion = roundedRegion(rect(), radius);
    p.setClipRegion(m_frameRegion);
    p.fillRect(rect(), QColor::fromRgba(kFrame));
    const double f = boxSize();
    // The single picture shows bubbles at rest on their cells, so it cannot serve while they move.
    if (m_zoomRest.isActive() && !isMoving()) {
        // While a zoom is under way the cloud is one picture drawn scaled;
        // once the zoom rests the bubbles are drawn afresh at the new scale.
        if (!m_cloudValid) buildCloudPicture();
        const double side = m_side * m_scale;
        // The source rectangle is in the pixmap's device pixels, the target in logical ones.
        p.drawPixmap(QRectF(m_translation, QSizeF(side, side)), m_cloud, QRectF(QPointF(0, 0), QSizeF(m_cloud.size())));
    } else {
        // Bubble pictures missing at this scale are made a few per frame;
        // the others stand in scaled from their last picture meanwhile.
        constexpr int kNewPerFrame = 6;
        int made = 0;
        bool missing = false;
        // Tests centres only, so the margin must exceed half a drawn box. At the largest zoom that
        // is 1.55 * 1.2084 / 2, about 0.94 of f.
        const QRectF visible = QRectF(rect()).adjusted(-f, -f, f, f);
        for (int i = 0; i < m_bubbles.size(); ++i) {
            const QPointF c = bubbleCentreInWidget(i);
            if (!visible.contains(c)) continue;
            const double s = m_scale * ownScale(i);
            const QPointF topLeft(std::round(c.x() - f * s / 2), std::round(c.y() - f * s / 2));
            // Before the first rest scale is known there is nothing to stand in, so that paint
            // draws every visible bubble whatever the limit.
            if (m_pictures.contains(pictureKey(i, s)) || made < kNewPerFrame || m_restScale <= 0) {
                // Counted before bubblePicture runs, since that call puts the key into the cache.
                if (!m_pictures.contains(pictureKey(i, s))) ++made;
                p.drawPixmap(topLeft, bubblePicture(i, s));
                continue;
            }
            missing = true;
            const double rs = m_restScale * ownScale(i);
            const QString restKey = pictureKey(i, rs);
            // A bubble without this picture either waits for the repaint requested below.
            if (m_pictures.contains(restKey)) {
                const QPixmap old = m_pictures.value(restKey);
                p.drawPixmap(QRectF(topLeft, QSizeF(f * s, f * s)), old, QRectF(QPointF(0, 0), QSizeF(old.size())));
            }
        }
        if (missing) {
            // Each repaint adds up to six pictures, so 20 missing ones take four frames.
            QPointer<OnboardingBubbleCloud> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self) self->update();
            });
        } else if (!isMoving() && m_restScale != m_scale) {
            // Recorded only when every visible bubble has its picture at this scale; later zooms
            // stretch those pictures.
            m_restScale = m_scale;
            invalidateCloudPicture();
        }
    }
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus() && m_focused >= 0 && m_focused < m_bubbles.size()) {
        const QPointF c = bubbleCentreInWidget(m_focused);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 220), 2, Qt::DashLine));
        const double d = diameter() * m_scale * ownScale(m_focused) + 10;
        p.drawEllipse(c, d / 2, d / 2);
    }
    // The region's edge is jagged, so the smooth border is drawn last and unclipped over it. The
    // inset of 0.5 centres the 1-wide line on whole pixels.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(kFrameBorder), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}
