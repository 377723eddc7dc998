#pragma once
#include <QString>

class QLabel;

// Text from the server or from other people is shown as typed, never read
// as markup: a QLabel left on Qt::AutoText, or any tooltip, renders text
// that merely looks like HTML, and an <img> in it makes Qt open the named
// file (a device or a pipe is read until memory runs out, or blocks).
namespace plain_text {
// `label` shows its text literally from now on; answers `label`.
QLabel* label(QLabel* label);
// A tooltip that shows `text` literally: tooltips guess rich text, so text
// that would be read as markup is escaped and marked as rich on purpose;
// everything else is kept as it is.
QString toolTip(const QString& text);
}  // namespace plain_text
