#pragma once
#include <QObject>

// The application's life cycle as screens see it: resumed() whenever the
// app comes back to the foreground (the window becomes active again after
// having been inactive). Tests call notifyResumed() to play that moment.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    static AppLifecycle& instance();
    void notifyResumed() { Q_EMIT resumed(); }

Q_SIGNALS:
    void resumed();

private:
    AppLifecycle();
    bool m_wasInactive = false;
};
