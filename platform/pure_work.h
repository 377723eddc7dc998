#pragma once
// Pure work on a large input (parsing a large answer) runs on Qt's thread
// pool, so the window keeps drawing; small inputs are handled in place,
// where a hop to another thread would cost more than the work. The caller
// awaits the future, and its coroutine resumes on its own thread.
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <type_traits>

namespace pure_work {
// From this size on an answer's parse leaves the UI thread.
constexpr qsizetype kLargeInputBytes = 256 * 1024;

// Tests learn on which thread each piece of work ran (called on that
// thread, before the work).
void setThreadProbeForTests(std::function<void(const char* what, QThread* thread)> probe);
void reportThread(const char* what);

// The pool the app's own work runs on (parses, folder walks, palettes).
// Qt's global pool is left to Qt's painting, which `limitPaintingPool`
// keeps to one thread.
QThreadPool* pool();

// Qt's raster painter splits every fill of more than about a hundred
// scanlines (a tall picture under a clip of several rectangles, a tall
// gradient, a run of hairlines) into pieces for its global pool and waits
// for them. An animation frame is made of many such small fills: spread
// over every core, waking the threads costs more than the fills (about a
// third of an animated skin's share of a core). With one pool thread the
// pieces run in turn and only that thread wakes. Called once at start.
void limitPaintingPool();

// `fn` on the thread pool. `fn` must own everything it reads (captured by
// value): the caller's frame is not touched from the worker.
template <class F>
QFuture<std::invoke_result_t<F>> onPool(const char* what, F fn) {
    return QtConcurrent::run(pool(), [what, fn = std::move(fn)]() mutable {
        reportThread(what);
        return fn();
    });
}

// `fn` in place, reported like the pooled one.
template <class F>
std::invoke_result_t<F> inPlace(const char* what, F&& fn) {
    reportThread(what);
    return fn();
}
}  // namespace pure_work
