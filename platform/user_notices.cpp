/*
 * Holds one process-wide set of notices: a new one goes out through the signal or, with no
 * listener connected, waits in a pending list.
 */
#include "platform/user_notices.h"

#include <memory>

namespace {
std::unique_ptr<UserNotices>& slot() {
    static std::unique_ptr<UserNotices> s;
    return s;
}
}  // namespace

UserNotices& UserNotices::instance() {
    if (!slot()) slot().reset(new UserNotices());
    return *slot();
}

// The object itself survives, so references and signal connections stay valid.
void UserNotices::resetForTests() {
    if (slot()) {
        slot()->m_standing.clear();
        slot()->m_pending.clear();
        slot()->m_history.clear();
    }
}

bool UserNotices::post(const QString& topic, const QString& text) {
    if (m_standing.contains(topic)) return false;
    m_standing.insert(topic);
    m_history << text;
    // Connecting later replays nothing; a new listener must call takePending.
    if (isSignalConnected(QMetaMethod::fromSignal(&UserNotices::posted)))
        Q_EMIT posted(text);
    else
        m_pending << text;
    return true;
}

void UserNotices::resolve(const QString& topic) { m_standing.remove(topic); }

QStringList UserNotices::takePending() {
    QStringList out;
    out.swap(m_pending);
    return out;
}
