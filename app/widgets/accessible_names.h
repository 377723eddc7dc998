#pragma once

// Buttons drawn only as an icon read their tooltip to a screen reader: a
// button with no text and no accessible name of its own is named by its
// tooltip (as plain text), and follows later changes of that tooltip.
// Installed once for the whole application.
void nameIconButtonsByTheirToolTips();

class QComboBox;

// A closed drop-down's list is hidden, but the toolkit reports its entries
// as showing (it only compares them with the list's own box). The list the
// combo gets here places no entry while it is hidden, so a screen reader
// meets the entries only in the open list.
void hideClosedDropDownEntries(QComboBox* combo);
