#pragma once
// The login screen in the app's frame, as the session gate shows it; the
// gate's callback records the sessions it was handed.
#include "auth/login_screen.h"
#include "core/app_frame.h"
#include "core/navigator.h"
#include "widgets/snack_bar_host.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

struct ShownLoginScreen {
    AppFrame frame;
    LoginScreen* screen = nullptr;
    QStringList logins;  // "token|userId"
    ShownLoginScreen() {
        frame.resize(1100, 750);
        screen = new LoginScreen([this](QString token, QString userId) -> QCoro::Task<void> {
            logins << token + QLatin1Char('|') + userId;
            co_return;
        });
        frame.navigator()->replaceFirst(screen);
        frame.show();
        QApplication::processEvents();
    }
    QString snack() const { return frame.snackBars()->currentText(); }
    // Clicks the page's button and waits for the attempt to end.
    bool press(LoginScreen::Page page, int waitMs = 5000) {
        QSignalSpy done(screen, &LoginScreen::actionFinished);
        QTest::mouseClick(screen->actionButton(page), Qt::LeftButton);
        return done.count() > 0 || done.wait(waitMs);
    }
};
