#pragma once

class QAbstractScrollArea;

// A row that scrolls sideways (tab chips, cards) answers the ordinary mouse:
// a vertical wheel over it moves it sideways (once it can go no further the
// wheel goes on to the page around it), and a press-and-drag drags it. A
// press that does not move past the drag distance stays a click on what lies
// under it; a drag clicks nothing.
namespace HorizontalStrip {
void install(QAbstractScrollArea* area);
// Pixels one wheel notch moves a strip.
inline constexpr int kPixelsPerNotch = 90;
}  // namespace HorizontalStrip
