/*
 * Marks labels as plain text and escapes only tooltips Qt would take for markup.
 */
#include "widgets/plain_text.h"

#include <QLabel>
#include <QTextDocument>

namespace plain_text {
QLabel* label(QLabel* label) {
    if (label) label->setTextFormat(Qt::PlainText);
    return label;
}

QString toolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    QString escaped = text.toHtmlEscaped();
    // Inserted after escaping, or the breaks would show as text.
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}
}  // namespace plain_text
