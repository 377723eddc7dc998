#pragma once
#include <functional>

class QEvent;
class QWidget;

// The keyboard of a signed-in window, whatever has the focus inside it:
// Enter or Space on a focused button clicks it; Space elsewhere plays or
// pauses (a text field keeps it as a character); Ctrl+F puts the focus in
// the search field (calling `openSearch` first when no search field is on
// screen); the media keys (play, play/pause, pause, stop, next, previous)
// drive playback, so they work in the window even without a desktop that
// forwards them.
void installWindowShortcuts(QWidget* host, std::function<void()> openSearch);

// Marks a text field as the one Ctrl+F focuses while it is visible.
void markSearchField(QWidget* field);

// For a control that is no button yet answers Space and Enter itself (a
// strip of cards, a card): called first from its event(), it claims those
// keys over the window's play/pause shortcut; true when it did.
bool claimActivationKeys(QEvent* event);
