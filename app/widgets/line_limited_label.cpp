/*
 * Wraps plain text to a pixel width with QTextLayout and paints the lines as a vertically centred
 * block. The height given to a layout and the painting both go through the same wrapping function,
 * so they agree on the line count. Nothing is cached: the text is wrapped again for each height
 * query and each paint.
 */
#include "widgets/line_limited_label.h"

#include <QPainter>
#include <QTextLayout>

LineLimitedLabel::LineLimitedLabel(int maxLines, QWidget* parent) : QWidget(parent), m_maxLines(maxLines) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void LineLimitedLabel::setText(const QString& text) {
    m_text = text;
    // Another text may wrap to another number of lines, so the layout has to ask for the height
    // again; a colour change needs only the repaint.
    updateGeometry();
    update();
}

void LineLimitedLabel::setColor(const QColor& color) {
    m_color = color;
    update();
}

QStringList LineLimitedLabel::linesFor(int width) const {
    QStringList lines;
    if (width <= 0 || m_text.isEmpty()) return lines;
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With a limit of 2, the second line arrives while one is stored: 1 + 1 == 2. A limit of 0
        // or less never matches, so no line is elided.
        if (lines.size() + 1 == m_maxLines) {
            // The last line allowed holds the rest, elided.
            const QString rest = m_text.mid(line.textStart());
            lines << fontMetrics().elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int LineLimitedLabel::heightForWidth(int width) const {
    // Empty text has no lines but still takes the height of one.
    return int(std::max<qsizetype>(1, linesFor(width).size())) * fontMetrics().lineSpacing();
}

QSize LineLimitedLabel::sizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(m_text), fontMetrics().lineSpacing());
}

QSize LineLimitedLabel::minimumSizeHint() const { return QSize(40, fontMetrics().lineSpacing()); }

void LineLimitedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(m_color);
    p.setFont(font());
    const int lineHeight = fontMetrics().lineSpacing();
    const QStringList lines = linesFor(width());
    // Two lines of 20 in a height of 60 start at 10; a block taller than the widget starts at 0
    // and loses its bottom, not its first line.
    const int top = std::max(0, (height() - int(lines.size()) * lineHeight) / 2);
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRect(0, top + i * lineHeight, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
}
