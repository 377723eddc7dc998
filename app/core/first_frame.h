#pragma once
#include <QCoro/QCoroTask>
#include <functional>

class QWidget;

// Runs `fn` once, from the event loop, after `window` has drawn its first
// frame on screen (at the next turn of the loop when it already has). Work
// that the first frame must not wait for (loading, the audio engine) starts
// this way.
void runAfterFirstFrame(QWidget* window, std::function<void()> fn);

// The first screen a person waits for (the sign-in card or the signed-in
// home) has drawn its first frame: work held back for it (the audio
// engine's start, which maps and warms the media framework) may begin. The
// session gate marks it.
void markFirstScreenDrawn();
bool firstScreenDrawn();
// Resolves once the first screen has drawn, or after `capMs` at the latest.
QCoro::Task<void> firstScreenDrawnOrAfter(int capMs);
void resetFirstScreenForTests();
