/*
 * Counts the session saves under way; each beginSave() needs one endSave(), also after a failure,
 * or savesSettled() is held back.
 */
#include "servicios/session_events.h"

SessionEvents& SessionEvents::instance() {
    static SessionEvents events;
    return events;
}

void SessionEvents::beginSave() {
    ++m_pending;
    Q_EMIT saveStarted();
}

void SessionEvents::endSave(const QString& token, const QString& userId, bool stored) {
    m_pending = std::max(0, m_pending - 1);
    // The count has already dropped here, so receivers read the new pendingSaves().
    if (stored) Q_EMIT sessionSaved(token, userId);
    if (m_pending == 0) Q_EMIT savesSettled();
}
