#pragma once
// Pure work on a large input (parsing a large answer) runs on Qt's thread
// pool, so the window keeps drawing; small inputs are handled in place,
// where a hop to another thread would cost more than the work. The caller
// awaits the future, and its coroutine resumes on its own thread.
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QThread>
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

// `fn` on the thread pool. `fn` must own everything it reads (captured by
// value): the caller's frame is not touched from the worker.
template <class F>
QFuture<std::invoke_result_t<F>> onPool(const char* what, F fn) {
    return QtConcurrent::run([what, fn = std::move(fn)]() mutable {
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
