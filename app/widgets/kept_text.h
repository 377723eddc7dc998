#pragma once
#include <QPointF>
#include <QSize>
#include <QString>
#include <memory>

class QFont;
class QPainter;
class QPaintDevice;
class QRect;
class QTextLayout;

// A one-line text shaped once and drawn where and as
// QPainter::drawText(box, flags, text) draws it: the same lines on whole
// pixels centred by their unrounded height, the same offsets and the same
// clip when the text overflows its box, so the same pixels. A part that
// repaints many times a second over a moving backdrop draws the kept shape
// instead of shaping its text at every paint.
class KeptText {
public:
    KeptText() = default;
    // `text` laid out for a box of `box` with `flags` (alignment) in `font`
    // as a painter on `device` resolves it; `elide` cuts it to the box's
    // width with an ellipsis first. Line breaks and tabs show as spaces:
    // the text is one line.
    KeptText(const QString& text, const QFont& font, const QPaintDevice* device, QSize box, int flags, bool elide);
    // Draws the text into `box` (of the size it was laid out for) with the
    // painter's pen.
    void draw(QPainter* p, const QRect& box) const;
    bool isEmpty() const { return !m_layout; }

private:
    std::shared_ptr<QTextLayout> m_layout;
    QPointF m_offset;
    bool m_clip = false;
};
