#include "widgets/deferred_rebuild.h"

#include <QTimer>

DeferredRebuild::DeferredRebuild(QObject* owner, std::function<void()> rebuild)
    : m_owner(owner), m_rebuild(std::move(rebuild)) {}

void DeferredRebuild::request() {
    if (m_pending) return;
    m_pending = true;
    // Bound to the owner: a rebuild still queued when the owner is deleted
    // never runs.
    QTimer::singleShot(0, m_owner, [this] { runNowIfPending(); });
}

void DeferredRebuild::runNowIfPending() {
    if (!m_pending) return;
    m_pending = false;
    if (m_rebuild) m_rebuild();
}
