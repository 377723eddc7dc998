/*
 * Turns the application's state changes into resumed(); an activation with no inactive state
 * before it emits nothing.
 */
#include "core/app_lifecycle.h"

#include <QGuiApplication>

AppLifecycle::AppLifecycle() {
    // Checked once, at construction: with no QGuiApplication by then, resumed() comes only from
    // notifyResumed().
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                if (m_wasInactive) Q_EMIT resumed();
                m_wasInactive = false;
            } else {
                m_wasInactive = true;
            }
        });
    }
}

AppLifecycle& AppLifecycle::instance() {
    static auto* lifecycle = new AppLifecycle();
    return *lifecycle;
}
