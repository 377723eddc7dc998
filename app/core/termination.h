#pragma once
class QWidget;

// A termination request from the system (SIGTERM, SIGINT, SIGHUP) ends the
// client as a close of its window does: the window closes (its bounds are
// saved), the queue is written, and the loop ends with status 0. The signal
// handler only writes a byte to a pipe; the close runs on the UI thread.
namespace termination {
// Installs the handlers once; later calls move the target window.
void closeOnTermination(QWidget* window);
}  // namespace termination
