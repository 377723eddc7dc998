/*
 * Shapes a text once in the constructor and leaves behind a finished layout, a vertical offset and
 * a flag telling whether the text sticks out of its box. Drawing then only adds the box's corner
 * to the offset and replays the layout, so it measures nothing. Copies share one layout, and an
 * empty text has none.
 */
#include "widgets/kept_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

KeptText::KeptText(const QString& text, const QFont& font, const QPaintDevice* device, QSize box, int flags,
                   bool elide) {
    QString oneLine = text;
    for (QChar& c : oneLine)
        if (c == u'\r' || c == u'\n' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    const QString shown = elide ? QFontMetrics(font).elidedText(oneLine, Qt::ElideRight, box.width()) : oneLine;
    if (shown.isEmpty()) return;
    // The font as the painter holds it (resolved for its device), as
    // drawText lays out with.
    const QFont used = device ? QFont(font, device) : font;
    const QFontMetricsF fm(used);
    m_layout = std::make_shared<QTextLayout>(shown, used);
    QTextLayout& layout = *m_layout;
    // Without the cache the layout would drop its shaped glyphs at endLayout, and drawing would
    // have to shape them again.
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    const qreal leading = fm.leading();
    // Starting at minus the leading puts the first line at 0, since the loop adds the leading back
    // before it rounds up.
    qreal height = -leading, width = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(0x01000000);
        height = qCeil(height + leading);  // lines on whole pixels
        line.setPosition(QPointF(0, height));
        // The unrounded height, as drawText centres by (line.height()
        // rounds up and would move the text by a fraction).
        height += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
        if (height >= box.height()) break;
    }
    layout.endLayout();
    const qreal yoff = flags & Qt::AlignBottom ? box.height() - height
                       : flags & Qt::AlignVCenter ? (box.height() - height) / 2 : 0;
    const qreal xoff = flags & Qt::AlignRight ? box.width() - width
                       : flags & Qt::AlignHCenter ? (box.width() - width) / 2 : 0;
    // Text 120 wide centred in a box 100 wide gives an xoff of -10, so it is not contained and
    // draw has to clip.
    m_clip = !QRectF(QPointF(0, 0), QSizeF(box)).contains(QRectF(xoff, yoff, width, height));
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        const qreal advance = line.horizontalAdvance();
        line.setPosition(QPointF(flags & Qt::AlignRight     ? box.width() - advance
                                 : flags & Qt::AlignHCenter ? (box.width() - advance) / 2
                                                            : 0,
                                 line.y()));
    }
    // The horizontal offset already sits in the line positions; adding it here too would shift the
    // text twice.
    m_offset = QPointF(0, yoff);
}

void KeptText::draw(QPainter* p, const QRect& box) const {
    if (!m_layout) return;
    if (m_clip) {
        p->save();
        p->setClipRect(box, Qt::IntersectClip);
    }
    m_layout->draw(p, QPointF(box.topLeft()) + m_offset);
    if (m_clip) p->restore();
}
