#pragma once
#include "screens/year_review/review_stories.h"

#include <QPointF>
#include <QSizeF>

// The easing curves and the per-frame figures of the review's pages, as
// plain functions of the animation values so tests and the benchmark can
// check any frame without waiting for it.
namespace review_motion {
double easeIn(double t);
double easeOut(double t);
double easeOutCubic(double t);
double easeOutBack(double t);
double elasticOut(double t);

// Where the page's visual stands at entry value t (0..1).
struct VisualPose {
    double opacity = 1;
    double scale = 1;
    double rotation = 0;  // radians, clockwise
    QPointF offset;
};
VisualPose visualPose(StoryMotion motion, double t);

// The text block: opacity and downward shift at entry value t.
struct TextPose {
    double opacity = 1;
    double dy = 0;
};
TextPose textPose(double t);

// Size of the ranking panel for a screen and a number of rows.
QSizeF rankingPanelSize(QSizeF screen, int rows);
// Diameter of the metric and icon circles and of the cover card.
double visualDiameter(QSizeF screen);
// Title size for a page of the given width, with or without a ranking.
int titlePixelSize(double width, bool ranking);
// Shapes the backdrop draws per frame.
int backdropShapeCount(StoryMotion motion);
// Progress of ranking row i at entry value t.
double rowProgress(int i, double t);
}  // namespace review_motion
