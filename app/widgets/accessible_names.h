#pragma once

// Buttons drawn only as an icon read their tooltip to a screen reader: a
// button with no text and no accessible name of its own is named by its
// tooltip (as plain text), and follows later changes of that tooltip.
// Installed once for the whole application.
void nameIconButtonsByTheirToolTips();
