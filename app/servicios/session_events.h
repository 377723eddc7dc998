#pragma once
#include <QObject>
#include <QString>

// Process-wide news of the saved session. Every client instance saves the
// session through saveAuth; a session gate built while a sign-in is still
// under way (a display-mode change rebuilds it) learns here of the session
// that the sign-in stores after the gate has read the stores, and a read of
// the saved session waits for the saves already started.
class SessionEvents : public QObject {
    Q_OBJECT
public:
    static SessionEvents& instance();

    int pendingSaves() const { return m_pending; }
    void beginSave();
    // Ends one save: announces the session it stored, then, when no other
    // save is under way, that the stores are settled.
    void endSave(const QString& token, const QString& userId, bool stored);

Q_SIGNALS:
    void saveStarted();
    void sessionSaved(const QString& token, const QString& userId);
    void savesSettled();

private:
    int m_pending = 0;
};
