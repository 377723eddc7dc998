/*
 * Implements waits as small objects whose destruction ends them: wait() creates one, and a timer,
 * the death of the token, releaseNext() or the destructor removes it. The list holds guarded
 * pointers, so an object that goes by itself leaves a null entry, which the resumed wait() clears
 * out.
 */
#include "screens/year_review/review_pauses.h"
#include "platform/await_signal.h"

#include <QTimer>

namespace {
bool g_manual = false;
}

class ReviewPauses::Wait : public QObject {
public:
    int ms = 0;
    // Set when the token dies. Deletion is deferred, so until it happens this flag keeps the wait
    // out of pending() and releaseNext().
    bool cut = false;
};

// The mode is copied once, so a later change of the global leaves this instance as it is.
ReviewPauses::ReviewPauses(QObject* parent) : QObject(parent), m_manual(g_manual) {}
ReviewPauses::~ReviewPauses() {
    for (const auto& w : m_waits)
        if (w) w->deleteLater();
}

void ReviewPauses::setManualForTests(bool manual) { g_manual = manual; }

QCoro::Task<bool> ReviewPauses::wait(int ms, QObject* token) {
    QPointer<ReviewPauses> self(this);
    QPointer<QObject> guard(token);
    if (token && !guard) co_return false;
    auto* w = new Wait;
    w->ms = ms;
    if (token) QObject::connect(token, &QObject::destroyed, w, [w] { w->cut = true; w->deleteLater(); });
    // The wait object is the timer's context: if it goes earlier, the timer does nothing. A manual
    // wait gets no timer at all.
    if (!m_manual) QTimer::singleShot(std::max(0, ms), w, [w] { w->deleteLater(); });
    m_waits.push_back(QPointer<Wait>(w));
    Q_EMIT pendingChanged();
    // The wait is over when its object goes (time up, release, or token).
    co_await signalOrTimeout(w, &QObject::objectNameChanged, std::nullopt);
    const bool cut = !guard && token;
    // The owner may have been destroyed during the wait; its list and signal are touched only
    // while it lives.
    if (self) {
        self->m_waits.removeAll(QPointer<Wait>());
        Q_EMIT self->pendingChanged();
    }
    co_return !cut;
}

QList<int> ReviewPauses::pending() const {
    QList<int> out;
    for (const auto& w : m_waits)
        if (w && !w->cut) out.push_back(w->ms);
    return out;
}

bool ReviewPauses::releaseNext() {
    for (const auto& w : m_waits)
        if (w && !w->cut) {
            w->cut = false;
            Wait* raw = w.data();
            m_waits.removeAll(w);
            delete raw;
            return true;
        }
    return false;
}
