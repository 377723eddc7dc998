#pragma once
#include <functional>

class QWidget;

// Runs `fn` once, from the event loop, after `window` has drawn its first
// frame on screen (at the next turn of the loop when it already has). Work
// that the first frame must not wait for (loading, the audio engine) starts
// this way.
void runAfterFirstFrame(QWidget* window, std::function<void()> fn);

// Runs `fn` once, from the event loop, after `widget` has next painted on
// screen (or after three seconds, should it never paint): for a view just
// made, which may be visible and still not drawn.
void runAfterNextPaint(QWidget* widget, std::function<void()> fn);
