#pragma once
// Waits for events instead of a fixed time: an absence is proven once
// everything that was already on its way has been delivered.
#include <QCoreApplication>
#include <QMetaObject>
#include <QtTest>

// Runs the event loop until every event posted before this call has been
// delivered (a queued call posted now runs after all of them), `rounds`
// times over, so that work those events post in turn is delivered too.
inline bool drainPostedEvents(int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
        bool reached = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&reached] { return reached; }, 5000)) return false;
    }
    return true;
}
