#pragma once

class QWidget;

// Shows where the keyboard is: a control that took the focus from a press
// of Tab (or Shift+Tab) gets a light ring over its edge, drawn by a child of its own
// that lets the pointer through and sits above the control's children, so
// controls that paint themselves need no code of their own for it. Text
// fields (their caret), lists (their current row's outline) and controls
// with the property "ownFocusMark" set draw their own mark instead. The
// ring goes when the focus leaves the control. One watcher serves every
// window of the application; installing again does nothing.
void installFocusMarks();

// The ring over `control` while it shows one (else null): for checks.
QWidget* focusMarkOf(const QWidget* control);
