#pragma once
#include <QString>

// Names (and other short texts of other people) shown in one line.
namespace one_line {
// Longest name shown in one line, in characters as a reader counts them.
inline constexpr int kMaxCharacters = 64;
// `text` made to be shown in one line: cut to kMaxCharacters with "…" before
// any font shapes it (a name of thousands of emoji would stall the layout),
// line breaks, tabs and other control characters turned into spaces, and the
// controls that embed or override the text direction dropped, so nobody's
// name can reverse what is shown after it.
QString text(const QString& text);
// text(), then isolated in its own direction run, for a name joined with
// other text ("Ana: hola").
QString isolated(const QString& text);
}  // namespace one_line
