#pragma once
#include <QCoro/QCoroTask>

class QWidget;

// The media framework's set-up (GStreamer's plug-in registry, rebuilt by a
// scan of every plug-in when its cache is new, then its decoders' warm-up)
// takes from a tenth of a second to most of one. The first screen needs none
// of it: it runs on the app's pool once that screen's content is drawn, and
// the engine is made only when it is done.
namespace media_startup {
inline constexpr int kWaitForScreenMs = 3000;
// The set-up starts now on the pool (once; later calls do nothing).
void begin();
// Starts it once `view` (the first screen with content: the sign-in card,
// the signed-in home) has painted, at the next turn of the loop after.
void beginOnceShown(QWidget* view);
// Resolves on the UI thread when the set-up is done; waits first for it to
// begin, at most `waitForScreenMs`, then begins it itself.
QCoro::Task<void> ready(int waitForScreenMs = kWaitForScreenMs);
// The set-up has begun / has finished.
bool begun();
bool done();
}  // namespace media_startup
