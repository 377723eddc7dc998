/*
 * Computes the figures for any moment of a review page's entry as plain functions of its
 * arguments, without clocks or widgets. An entry value t is clamped to 0..1, bent by an easing
 * curve, then mixed into an opacity, an offset, a rotation or a scale. The curves are
 * function-local statics, built on first use and shared by later frames. Sizes and counts depend
 * only on the screen, the rows or the motion.
 */
#include "screens/year_review/review_motion.h"

#include <QEasingCurve>
#include <algorithm>
#include <cmath>

namespace review_motion {
namespace {
// One cubic segment from the implicit start (0, 0) to (1, 1). The end point must be (1, 1), or the
// curve would not cover the whole progress range.
QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

double easeIn(double t) {
    static const QEasingCurve c = bezier(0.42, 0, 1, 1);
    return c.valueForProgress(clamp01(t));
}
double easeOut(double t) {
    static const QEasingCurve c = bezier(0, 0, 0.58, 1);
    return c.valueForProgress(clamp01(t));
}
double easeOutCubic(double t) {
    static const QEasingCurve c = bezier(0.215, 0.61, 0.355, 1);
    return c.valueForProgress(clamp01(t));
}
double easeOutBack(double t) {
    static const QEasingCurve c = bezier(0.175, 0.885, 0.32, 1.275);
    return c.valueForProgress(clamp01(t));
}
double elasticOut(double t) {
    t = clamp01(t);
    // The formula misses 1 at the end: at t = 1 it gives 2^-10 * sin(4.5π) + 1, about 1.001.
    // Returning 1 here lets the scale settle exactly. At t = 0 the sine is -1, so the result
    // starts at 0.
    if (t >= 1) return 1;
    return std::pow(2.0, -10 * t) * std::sin((t - 0.1) * 2 * M_PI / 0.4) + 1;
}

// e runs from 0 to 1, h is what remains of the way, and el overshoots 1 before settling. Each case
// multiplies its offset and rotation by h and lets its scale factors sum to 1, so every motion
// ends at rest: no offset, no rotation, scale 1. Burst, for example, grows from 0.22 to 0.22 +
// 0.78. A new case must keep this.
VisualPose visualPose(StoryMotion motion, double t) {
    const double e = easeOutCubic(t), h = 1 - e, el = elasticOut(t);
    VisualPose p;
    p.opacity = e;
    switch (motion) {
        case StoryMotion::burst: p.offset = {0, 46 * h}; p.rotation = -0.18 * h; p.scale = 0.22 + 0.78 * el; break;
        case StoryMotion::unfold: p.offset = {120 * h, 0}; p.rotation = 0.1 * h; p.scale = 0.92 + 0.08 * e; break;
        case StoryMotion::cascade: p.offset = {0, 90 * h}; break;
        case StoryMotion::pulse: p.offset = {0, 46 * h}; p.scale = 0.55 + 0.45 * el; break;
        case StoryMotion::orbit: p.offset = {0, 46 * h}; p.rotation = 1.2 * M_PI * h; p.scale = 0.7 + 0.3 * e; break;
        case StoryMotion::count: p.offset = {0, 46 * h}; p.scale = 0.55 + 0.45 * el; break;
        case StoryMotion::spotlight: p.offset = {0, 30 * h}; p.scale = 1.18 - 0.18 * e; break;
        case StoryMotion::recordDrop: p.offset = {0, -180 * h}; p.rotation = -0.38 * h; p.scale = 0.62 + 0.38 * el; break;
        case StoryMotion::fan: p.offset = {0, 46 * h}; p.rotation = 0.24 * h; p.scale = 0.82 + 0.18 * e; break;
        case StoryMotion::wave: p.offset = {18 * h * std::sin(2 * M_PI * t), 24 * h}; p.scale = 0.9 + 0.1 * e; break;
        case StoryMotion::hearts: p.offset = {0, 46 * h}; p.scale = 0.35 + 0.65 * el; break;
        case StoryMotion::finale: p.offset = {0, 46 * h}; p.rotation = M_PI * h; p.scale = 0.5 + 0.5 * el; break;
    }
    return p;
}

TextPose textPose(double t) {
    // The text stays invisible and 34 lower until t = 0.22, then uses the remaining 0.78: at t =
    // 0.61 the curve is fed 0.5.
    const double g = easeOut(clamp01((t - 0.22) / 0.78));
    return {g, 34 * (1 - g)};
}

QSizeF rankingPanelSize(QSizeF screen, int rows) {
    // Five rows give 36 * 5 + 20 = 200 high; ten rows give exactly the 380 cap, and more rows no
    // longer add height.
    return {std::min(0.9 * screen.width(), 650.0), std::min(36.0 * rows + 20, 380.0)};
}
// The shorter side decides: 400 x 800 gives 192, while 1280 x 720 would give 345.6 and is capped
// at 280.
double visualDiameter(QSizeF screen) { return std::min(0.48 * std::min(screen.width(), screen.height()), 280.0); }
int titlePixelSize(double width, bool ranking) {
    if (width >= 500) return ranking ? 36 : 48;
    return ranking ? 27 : 34;
}
int backdropShapeCount(StoryMotion motion) {
    return motion == StoryMotion::burst || motion == StoryMotion::finale ? 22 : 13;
}
// Each row starts 0.038 after the one above and takes 0.56. Row 9 runs from 0.342 to 0.902, so ten
// rows are done before the entry ends. The curve overshoots, so the result can pass 1 on the way.
double rowProgress(int i, double t) { return easeOutBack(clamp01((t - 0.038 * i) / 0.56)); }
}  // namespace review_motion
