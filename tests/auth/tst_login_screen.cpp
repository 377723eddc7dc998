#include "auth/login_screen.h"
#include "core/app_frame.h"
#include "core/navigator.h"
#include "platform/clock.h"
#include "platform/secure_store.h"
#include "platform/user_notices.h"
#include "platform/http.h"
#include "servicios/vexa_services.h"
#include "support/focus_box.h"
#include "support/screenshots.h"
#include "support/shown_login_screen.h"
#include "support/test_env.h"
#include "support/unwritable_preferences.h"
#include "utils/url_launcher.h"
#include "widgets/snack_bar_host.h"

#include "core/service_registry.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QStyleOptionSlider>
#include <QScrollBar>
#include <QtTest>

using Shown = ShownLoginScreen;

// The screen at `size` with its background running and the logo grown in,
// the clock stopped: the test steps it.
bool showOnStoppedClock(Shown& s, QSize size) {
    s.frame.resize(size);
    if (!QTest::qWaitForWindowExposed(&s.frame)) return false;
    if (!waitUntil([&] { return s.screen->ambientRunning() && !s.screen->logoGrowing(); })) return false;
    Clock::setFixedForTests(Clock::nowMs());
    QApplication::processEvents();
    return true;
}

// Steps the stopped clock over one whole period of the background, a frame
// at a time; answers the number of frames.
int stepOnePeriod(LoginScreen* screen) {
    const int frames = LoginScreen::kAmbientPeriodMs / LoginScreen::kFrameMs;
    for (int i = 0; i < frames; ++i) {
        Clock::advanceForTests(LoginScreen::kFrameMs);
        screen->ambientFrameForTests();
        QApplication::processEvents();
    }
    return frames;
}

// Counts the screen's repaints: whole (over a quarter of the screen: the
// glow moved) and small (the dots' boxes), with the small ones' area and
// rectangles.
struct BackgroundPaints : QObject {
    QWidget* screen;
    int whole = 0, small = 0;
    qint64 smallArea = 0, smallRects = 0;
    explicit BackgroundPaints(QWidget* w) : screen(w) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Paint) return false;
        qint64 area = 0;
        for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) area += qint64(r.width()) * r.height();
        if (area > qint64(screen->width()) * screen->height() / 4) ++whole;
        else {
            ++small;
            smallArea += area;
            smallRects += static_cast<QPaintEvent*>(e)->region().rectCount();
        }
        return false;
    }
};

class TestLoginScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        TestEnv::resetAll();
        WindowLayoutModeController::resetForTests();
        UrlLauncher::setHandlerForTests({});
    }

    // Enter in a field of the page on view submits that page.
    void enterSubmitsTheVisiblePage_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("path");
        QTest::newRow("sign-in") << int(LoginScreen::SignIn) << "/api/v3/auth/login";
        QTest::newRow("registration") << int(LoginScreen::Register) << "/api/v3/auth/register";
        QTest::newRow("recovery") << int(LoginScreen::Recover) << "/api/v3/auth/recover";
    }
    void enterSubmitsTheVisiblePage() {
        QFETCH(int, page);
        QFETCH(QString, path);
        Shown s;
        s.frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.frame));
        const auto p = LoginScreen::Page(page);
        s.screen->userField(LoginScreen::SignIn)->setText(QStringLiteral("zzz"));
        s.screen->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("mal"));
        s.screen->phoneField(LoginScreen::Register)->setText(QStringLiteral("5550000"));
        QTest::mouseClick(s.screen->pageButton(p), Qt::LeftButton);
        LoginField* last = p == LoginScreen::SignIn ? s.screen->passwordField(p) : s.screen->phoneField(p);
        QVERIFY(waitUntil([&] { return last->isVisible(); }));
        last->setFocus();
        QSignalSpy done(s.screen, &LoginScreen::actionFinished);
        QTest::keyClick(last, Qt::Key_Return);
        QVERIFY(done.count() > 0 || done.wait(5000));
        QCOMPARE(done.count(), 1);
        QCOMPARE(TestEnv::server().countRequests(path), 1);
        for (const char* other : {"/api/v3/auth/login", "/api/v3/auth/register", "/api/v3/auth/recover"})
            if (path != QLatin1String(other)) QCOMPARE(TestEnv::server().countRequests(other), 0);
    }

    // Tab walks the fields and buttons of the page on view and the page
    // links, never the pages off to the side; what has focus is marked.
    void tabStaysOnTheVisiblePageAndFocusIsMarked_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("sign-in") << int(LoginScreen::SignIn);
        QTest::newRow("registration") << int(LoginScreen::Register);
        QTest::newRow("recovery") << int(LoginScreen::Recover);
    }
    void tabStaysOnTheVisiblePageAndFocusIsMarked() {
        QFETCH(int, page);
        Shown s;
        s.frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.frame));
        const auto p = LoginScreen::Page(page);
        QTest::mouseClick(s.screen->pageButton(p), Qt::LeftButton);
        QWidget* pageWidget = s.screen->actionButton(p)->parentWidget();
        QVERIFY(waitUntil([&] {
            for (auto other : {LoginScreen::SignIn, LoginScreen::Register, LoginScreen::Recover})
                if (other != p && s.screen->actionButton(other)->isVisible()) return false;
            return true;
        }));
        QWidget* first = s.screen->userField(p) ? static_cast<QWidget*>(s.screen->userField(p))
                                                 : static_cast<QWidget*>(s.screen->phoneField(p));
        first->setFocus();
        QSet<QWidget*> reached;
        for (int i = 0; i < 12; ++i) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            const bool onPage = pageWidget->isAncestorOf(focus);
            bool link = false;
            for (auto b : {LoginScreen::SignIn, LoginScreen::Register, LoginScreen::Recover})
                link = link || focus == s.screen->pageButton(b);
            QVERIFY2(onPage || link, qPrintable(focus->metaObject()->className() + QStringLiteral(" ") +
                                                focus->accessibleName()));
            reached.insert(focus);
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QVERIFY(reached.contains(s.screen->actionButton(p)));
        QVERIFY(reached.contains(s.screen->pageButton(LoginScreen::Recover)));
        // The focus mark: each control looks different while focused.
        for (QWidget* w : std::initializer_list<QWidget*>{first, s.screen->actionButton(p), s.screen->pageButton(p)}) {
            s.screen->setFocus();
            QApplication::processEvents();
            const QImage plain = w->grab().toImage();
            w->setFocus();
            QApplication::processEvents();
            QVERIFY(w->hasFocus());
            QVERIFY2(w->grab().toImage() != plain, qPrintable(w->metaObject()->className()));
        }
    }

    // The focus mark of every field and button of each page takes no room:
    // the rows under a field never move when it gains the focus.
    void focusTakesNoRoom() {
        Shown s;
        // Every page, also those not on view.
        const QStringList grows = focusGrowth(s.screen, false);
        QVERIFY2(grows.isEmpty(), qPrintable(grows.join(QStringLiteral("; "))));
    }

    void signInValidation_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("requestSent");
        QTest::newRow("both empty") << "" << "" << "Usuario y contraseña requeridos" << false;
        QTest::newRow("user of spaces") << "   " << "ana12345" << "Usuario y contraseña requeridos" << false;
        QTest::newRow("no password") << "ana" << "" << "Usuario y contraseña requeridos" << false;
        QTest::newRow("password of spaces is a password") << "ana" << "   " << "Credenciales incorrectas" << true;
        QTest::newRow("wrong password") << "ana" << "nope" << "Credenciales incorrectas" << true;
    }
    void signInValidation() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(bool, requestSent);
        Shown s;
        s.screen->userField(LoginScreen::SignIn)->setText(user);
        s.screen->passwordField(LoginScreen::SignIn)->setText(password);
        QVERIFY(s.press(LoginScreen::SignIn));
        QCOMPARE(s.snack(), message);
        QCOMPARE(TestEnv::server().countRequests("/api/v3/auth/login"), requestSent ? 1 : 0);
        QVERIFY(!s.screen->isBusy());
        QVERIFY(s.logins.isEmpty());
    }

    void signInHandsTheSessionToTheGate() {
        Shown s;
        s.screen->userField(LoginScreen::SignIn)->setText(QStringLiteral("  pedro "));
        s.screen->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("pedro999"));
        QVERIFY(s.press(LoginScreen::SignIn));
        QCOMPARE(s.logins.size(), 1);
        const QStringList parts = s.logins.first().split(QLatin1Char('|'));
        QCOMPARE(parts.at(1), QStringLiteral("5"));
        QVERIFY(!parts.at(0).isEmpty());
        // The token handed over is the saved one, and the service accepts it.
        auto api = VexaService::create();
        QCOMPARE(await(api->getSavedToken()), parts.at(0));
        QVERIFY(await(api->getMusicTasteProfile(QStringLiteral("5"), false)));
    }

    // What the server answers decides the sentence: a refusal of the
    // credentials is "Credenciales incorrectas", a failure of the server or
    // of the connection never is.
    void signInAnswerGivesItsMessage_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("message");
        const QString server = QStringLiteral("El servidor tuvo un problema al responder. Inténtalo de nuevo.");
        QTest::newRow("401") << 401 << false << "Credenciales incorrectas";
        QTest::newRow("403") << 403 << false << "Credenciales incorrectas";
        QTest::newRow("500") << 500 << false << server;
        QTest::newRow("502") << 502 << false << server;
        QTest::newRow("503") << 503 << false << server;
        QTest::newRow("connection reset") << 0 << true
                                          << "No pudimos conectarnos. Revisa tu conexión e inténtalo de nuevo.";
    }
    void signInAnswerGivesItsMessage() {
        QFETCH(int, status);
        QFETCH(bool, reset);
        QFETCH(QString, message);
        StandinBehaviour b;
        if (status) b.status = status;
        b.body = R"({"success": false, "message": "fallo"})";
        b.resetConnection = reset;
        TestEnv::server().setBehaviour("/api/v3/auth/login", b);
        Shown s;
        s.screen->userField(LoginScreen::SignIn)->setText(QStringLiteral("ana"));
        s.screen->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("ana12345"));
        QVERIFY(s.press(LoginScreen::SignIn));
        QCOMPARE(s.snack(), message);
        // (Qt sends a request again by itself once after a reset connection.)
        QVERIFY(TestEnv::server().countRequests("/api/v3/auth/login") >= 1);
        QVERIFY(!s.screen->isBusy());
        QVERIFY(s.logins.isEmpty());
    }

    void busySignInDisablesEveryPageButNotNavigation() {
        Shown s;
        StandinBehaviour slow;
        slow.delayMs = 400;
        TestEnv::server().setBehaviour("/api/v3/auth/login", slow);
        s.screen->userField(LoginScreen::SignIn)->setText(QStringLiteral("ana"));
        s.screen->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("ana12345"));
        QSignalSpy done(s.screen, &LoginScreen::actionFinished);
        QTest::mouseClick(s.screen->actionButton(LoginScreen::SignIn), Qt::LeftButton);
        QVERIFY(s.screen->isBusy());
        for (auto page : {LoginScreen::SignIn, LoginScreen::Register, LoginScreen::Recover}) {
            QVERIFY(!s.screen->actionButton(page)->isEnabled());
            QVERIFY(s.screen->pageButton(page)->isEnabled());
        }
        QTest::mouseClick(s.screen->pageButton(LoginScreen::Recover), Qt::LeftButton);
        QCOMPARE(s.screen->currentPage(), 2);
        QVERIFY(done.wait());
        QCOMPARE(s.logins.size(), 1);
    }

    void lostConnectionEndsTheBusyState() {
        Shown s;
        StandinBehaviour cut;
        cut.resetConnection = true;
        TestEnv::server().setBehaviour("/api/v3/auth/login", cut);
        s.screen->userField(LoginScreen::SignIn)->setText(QStringLiteral("ana"));
        s.screen->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("ana12345"));
        QVERIFY(s.press(LoginScreen::SignIn));
        QVERIFY(!s.screen->isBusy());
        QVERIFY(s.screen->actionButton(LoginScreen::SignIn)->isEnabled());
        QVERIFY(!s.snack().isEmpty());
        QVERIFY(s.logins.isEmpty());
    }

    void registration_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty phone") << "nuevo" << "clave123" << "  " << "Completa todos los campos";
        QTest::newRow("empty user") << " " << "clave123" << "555" << "Completa todos los campos";
        QTest::newRow("empty password") << "nuevo" << "" << "555" << "Completa todos los campos";
        QTest::newRow("user exists") << "ana" << "clave123" << "555" << "No se pudo crear la cuenta";
        QTest::newRow("refused password") << "otro" << "abc" << "555" << "No se pudo crear la cuenta";
    }
    void registration() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, phone);
        QFETCH(QString, message);
        Shown s;
        s.screen->_goToPage(LoginScreen::Register);
        s.screen->userField(LoginScreen::Register)->setText(user);
        s.screen->passwordField(LoginScreen::Register)->setText(password);
        s.screen->phoneField(LoginScreen::Register)->setText(phone);
        QVERIFY(s.press(LoginScreen::Register));
        QCOMPARE(s.snack(), message);
        QVERIFY(!s.screen->isBusy());
        QVERIFY(s.logins.isEmpty());
    }

    void registrationSignsInAndKeepsTheSpinner() {
        Shown s;
        s.screen->_goToPage(LoginScreen::Register);
        s.screen->userField(LoginScreen::Register)->setText(QStringLiteral("nueva"));
        s.screen->passwordField(LoginScreen::Register)->setText(QStringLiteral("clave123"));
        s.screen->phoneField(LoginScreen::Register)->setText(QStringLiteral("5512345678"));
        QVERIFY(s.press(LoginScreen::Register));
        QVERIFY(waitUntil([&] { return s.logins.size() == 1; }));
        QVERIFY(s.screen->isBusy());
        QCOMPARE(TestEnv::server().countRequests("/api/v3/auth/login"), 1);

        // After a sign-out the next screen offers the last user's name and
        // phone, never the password.
        await(VexaService::create()->saveAuth(QString(), QString()));
        Shown again;
        QVERIFY(waitUntil([&] { return !again.screen->userField(LoginScreen::SignIn)->text().isEmpty(); }));
        QCOMPARE(again.screen->userField(LoginScreen::SignIn)->text(), QStringLiteral("nueva"));
        QCOMPARE(again.screen->phoneField(LoginScreen::Recover)->text(), QStringLiteral("5512345678"));
        QVERIFY(again.screen->passwordField(LoginScreen::SignIn)->text().isEmpty());
    }

    void recovery_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QByteArray>("serverBody");  // empty: the stand-in's own answer
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("opened");
        QTest::newRow("empty phone") << "  " << QByteArray() << "Ingresa tu teléfono" << false;
        QTest::newRow("unknown phone") << "000" << QByteArray() << "No se pudo iniciar la recuperación" << false;
        QTest::newRow("link on the service host") << "5512345678" << QByteArray() << "" << true;
        // The server accepted these requests: what failed is opening the link.
        QTest::newRow("link on another host")
            << "5512345678" << QByteArray(R"({"success":true,"resetLink":"https:\/\/evil.example\/reset"})")
            << "No se pudo abrir el enlace de recuperación." << false;
        QTest::newRow("javascript link") << "5512345678"
                                         << QByteArray(R"x({"success":true,"resetLink":"javascript:alert(1)"})x")
                                         << "No se pudo abrir el enlace de recuperación." << false;
    }
    void recovery() {
        QFETCH(QString, phone);
        QFETCH(QByteArray, serverBody);
        QFETCH(QString, message);
        QFETCH(bool, opened);
        // A user with that phone number.
        await(VexaService::create()->registerUser(QStringLiteral("tel"), QStringLiteral("clave123"),
                                                  QStringLiteral("5512345678")));
        if (!serverBody.isEmpty()) {
            StandinBehaviour b;
            b.status = 200;
            b.body = serverBody;
            b.contentType = "application/json";
            TestEnv::server().setBehaviour("/api/v3/auth/recover", b);
        }
        QList<QUrl> launched;
        UrlLauncher::setHandlerForTests([&](const QUrl& u) {
            launched << u;
            return true;
        });
        Shown s;
        s.screen->_goToPage(LoginScreen::Recover);
        s.screen->phoneField(LoginScreen::Recover)->setText(phone);
        QVERIFY(s.press(LoginScreen::Recover));
        QCOMPARE(s.snack(), message);
        QCOMPARE(launched.size(), opened ? 1 : 0);
        if (opened) QVERIFY(launched.first().toString().startsWith(TestEnv::server().baseUrl()));
    }

    // With no browser to open it, the accepted request is not reported as
    // refused.
    void recoveryLinkThatCannotBeOpened() {
        await(VexaService::create()->registerUser(QStringLiteral("tel"), QStringLiteral("clave123"),
                                                  QStringLiteral("5512345678")));
        int attempts = 0;
        UrlLauncher::setHandlerForTests([&](const QUrl&) {
            ++attempts;
            return false;
        });
        Shown s;
        s.screen->_goToPage(LoginScreen::Recover);
        s.screen->phoneField(LoginScreen::Recover)->setText(QStringLiteral("5512345678"));
        QVERIFY(s.press(LoginScreen::Recover));
        QCOMPARE(attempts, 1);
        QCOMPARE(s.snack(), QStringLiteral("No se pudo abrir el enlace de recuperación."));
    }

    // The server accepted the password, but this machine cannot keep the
    // session: the user is signed in for this run all the same, and the
    // store's notice says that changes will not be kept.
    void sessionThatCannotBeSavedIsKeptForThisRun_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("sign-in") << int(LoginScreen::SignIn);
        QTest::newRow("registration") << int(LoginScreen::Register);
    }
    void sessionThatCannotBeSavedIsKeptForThisRun() {
        QFETCH(int, page);
        const auto p = LoginScreen::Page(page);
        Shown s;
        QVERIFY(openUnwritablePreferences());
        s.screen->_goToPage(p);
        s.screen->userField(p)->setText(p == LoginScreen::SignIn ? QStringLiteral("pedro") : QStringLiteral("nueva2"));
        s.screen->passwordField(p)->setText(p == LoginScreen::SignIn ? QStringLiteral("pedro999") : QStringLiteral("clave123"));
        if (p == LoginScreen::Register) s.screen->phoneField(p)->setText(QStringLiteral("5500001111"));
        QVERIFY(s.press(p));
        QVERIFY(waitUntil([&] { return !s.logins.isEmpty(); }));
        QCOMPARE(UserNotices::instance().history().size(), 1);
        QVERIFY(UserNotices::instance().history().first().contains(QStringLiteral("Los cambios de esta sesión no se guardarán")));
        QVERIFY(s.snack() != QStringLiteral("No se pudo guardar la sesión en este equipo. Inténtalo de nuevo."));
        QVERIFY(!PreferencesStore::instance().getString("userId").value_or(QString()).isEmpty());
    }

    // A server that takes the request and never answers: each of the three
    // actions ends at its time limit with the slow-server sentence.
    void serverThatNeverAnswers_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("path");
        QTest::newRow("sign-in") << int(LoginScreen::SignIn) << "/api/v3/auth/login";
        QTest::newRow("registration") << int(LoginScreen::Register) << "/api/v3/auth/register";
        QTest::newRow("recovery") << int(LoginScreen::Recover) << "/api/v3/auth/recover";
    }
    void serverThatNeverAnswers() {
        QFETCH(int, page);
        QFETCH(QString, path);
        const auto p = LoginScreen::Page(page);
        Http::setTimeScaleForTests(0.005);  // the 20 s limit becomes 100 ms
        const auto restore = qScopeGuard([] { Http::setTimeScaleForTests(1.0); });
        StandinBehaviour hung;
        hung.delayMs = 60000;
        TestEnv::server().setBehaviour(path, hung);
        Shown s;
        s.screen->_goToPage(p);
        if (p != LoginScreen::Recover) {
            s.screen->userField(p)->setText(QStringLiteral("ana"));
            s.screen->passwordField(p)->setText(QStringLiteral("ana12345"));
        }
        if (p != LoginScreen::SignIn) s.screen->phoneField(p)->setText(QStringLiteral("5512345678"));
        QVERIFY(s.press(p));
        QCOMPARE(s.snack(), QStringLiteral("El servidor tardó demasiado en responder. Inténtalo de nuevo."));
        QVERIFY(!s.screen->isBusy());
        QVERIFY(s.logins.isEmpty());
    }

    void fieldsAreSharedBetweenPagesAndPagesFollowTheButtons() {
        Shown s;
        QTest::keyClicks(s.screen->userField(LoginScreen::SignIn), QStringLiteral("lucia"));
        QCOMPARE(s.screen->userField(LoginScreen::Register)->text(), QStringLiteral("lucia"));
        s.screen->phoneField(LoginScreen::Recover)->setText(QStringLiteral("555"));
        QCOMPARE(s.screen->phoneField(LoginScreen::Register)->text(), QStringLiteral("555"));
        QCOMPARE(s.screen->passwordField(LoginScreen::SignIn)->echoMode(), QLineEdit::Password);
        QTest::mouseClick(s.screen->pageButton(LoginScreen::Register), Qt::LeftButton);
        QCOMPARE(s.screen->currentPage(), 1);
        QTest::mouseClick(s.screen->pageButton(LoginScreen::SignIn), Qt::LeftButton);
        QCOMPARE(s.screen->currentPage(), 0);
    }

    void swipingChangesThePage() {
        Shown s;
        QWidget* page = s.screen->actionButton(LoginScreen::SignIn)->parentWidget();
        const QPoint start(page->width() - 20, 10);
        QTest::mousePress(page, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(20, 10), page->mapToGlobal(QPointF(20, 10)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &move);
        QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(s.screen->currentPage(), 1);
    }

    void savedProfilePrefillsUserAndPhone_data() {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("phone");
        QTest::newRow("user and phone") << QByteArray(R"({"username":"pedro","telefono":"5512345678"})") << "pedro"
                                        << "5512345678";
        QTest::newRow("no phone") << QByteArray(R"({"username":"ana"})") << "ana" << "";
        QTest::newRow("no profile") << QByteArray() << "" << "";
    }
    void savedProfilePrefillsUserAndPhone() {
        QFETCH(QByteArray, profile);
        QFETCH(QString, user);
        QFETCH(QString, phone);
        auto api = VexaService::create();
        if (!profile.isEmpty()) api->saveUserProfile(Json::parse(profile.toStdString()));
        // A sign-out clears only the session, not the saved profile.
        await(api->saveAuth(QString(), QString()));
        Shown s;
        QVERIFY(QTest::qWaitFor([&] { return s.screen->userField(LoginScreen::SignIn)->text() == user; }));
        for (auto page : {LoginScreen::SignIn, LoginScreen::Register})
            QCOMPARE(s.screen->userField(page)->text(), user);
        for (auto page : {LoginScreen::Register, LoginScreen::Recover})
            QCOMPARE(s.screen->phoneField(page)->text(), phone);
        QVERIFY(s.screen->passwordField(LoginScreen::SignIn)->text().isEmpty());
    }

    // The background costs little: it moves only while it can be seen and
    // the effects are on, and its frames never repaint what is on the card.
    void backgroundMovesOnlyWhenSeenAndNeverRepaintsTheCard() {
        auto settings = std::make_shared<SettingsNotifier>();
        ServiceRegistry registry;
        registry.addInstance(settings);
        Shown s;
        registry.attachTo(&s.frame);
        s.frame.hide();
        s.frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.frame));
        QVERIFY(waitUntil([&] { return s.screen->ambientRunning(); }));
        // The logo's grow-in is over (it overlaps the title).
        QVERIFY(waitUntil([&] { return !s.screen->logoGrowing(); }));
        QApplication::processEvents();
        int cardPaints = 0;
        struct Counter : QObject {
            int* n;
            explicit Counter(int* count) : n(count) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++*n;
                return false;
            }
        } counter(&cardPaints);
        QList<QWidget*> onCard;
        for (auto p : {LoginScreen::SignIn, LoginScreen::Register, LoginScreen::Recover}) {
            onCard << s.screen->actionButton(p) << s.screen->pageButton(p);
            for (QWidget* f : std::initializer_list<QWidget*>{s.screen->userField(p), s.screen->passwordField(p),
                                                             s.screen->phoneField(p)})
                if (f) onCard << f;
        }
        for (QLabel* label : s.screen->card()->findChildren<QLabel*>()) onCard << label;
        for (QWidget* w : onCard) w->installEventFilter(&counter);
        // Several frames of the dots and at least two of the glow.
        const double start = s.screen->ambient();
        QVERIFY(waitUntil([&] { return s.screen->ambient() - start > 0.06; }, 10000));
        QCOMPARE(cardPaints, 0);
        for (QWidget* w : onCard) w->removeEventFilter(&counter);

        s.frame.showMinimized();
        QVERIFY(waitUntil([&] { return !s.screen->ambientRunning(); }));
        s.frame.showNormal();
        QVERIFY(waitUntil([&] { return s.screen->ambientRunning(); }));
        s.frame.hide();
        QVERIFY(waitUntil([&] { return !s.screen->ambientRunning(); }));
        s.frame.show();
        QVERIFY(waitUntil([&] { return s.screen->ambientRunning(); }));
        settings->setReduceVisualEffects(true);
        QVERIFY(!s.screen->ambientRunning());
        settings->setReduceVisualEffects(false);
        QVERIFY(s.screen->ambientRunning());
        WindowLayoutModeController::setMode(AppDisplayMode::economy);
        QVERIFY(!s.screen->ambientRunning());
    }

    // The glow's picture is drawn once for the window's size: over a whole
    // period of the background (stepped on the clock, frame by frame) its
    // frames only copy the part where the glow stands; the dots' frames
    // repaint only their small boxes; the window is repainted whole only
    // when the glow moved.
    void backgroundDrawsItsGlowOncePerSize_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1100x750") << QSize(1100, 750);
        QTest::newRow("430x932") << QSize(430, 932);
    }
    void backgroundDrawsItsGlowOncePerSize() {
        QFETCH(QSize, size);
        Shown s;
        QVERIFY(showOnStoppedClock(s, size));
        BackgroundPaints paints(s.screen);
        const int drawn = s.screen->glowPicturesDrawn();
        QVERIFY(drawn >= 1);
        s.screen->installEventFilter(&paints);
        const int frames = stepOnePeriod(s.screen);
        s.screen->removeEventFilter(&paints);
        QCOMPARE(s.screen->glowPicturesDrawn(), drawn);
        // The glow moves about three times a second; every other frame only
        // the 24 dots' boxes, where they were and where they are.
        QVERIFY2(paints.whole <= LoginScreen::kAmbientPeriodMs / LoginScreen::kGlowFrameMs + 1, qPrintable(QString::number(paints.whole)));
        QVERIFY(paints.small >= frames / 2);
        QVERIFY2(paints.smallArea / paints.small <= 48 * 16 * 16, qPrintable(QString::number(paints.smallArea / paints.small)));
        // One box per dot over its old and new place (the window flushes
        // each rectangle on its own), a few more where the card's face cuts one.
        QVERIFY2(paints.smallRects <= qint64(paints.small) * (LoginScreen::kDots + 8), qPrintable(QString::number(double(paints.smallRects) / paints.small)));
        // Another size draws it once again.
        s.frame.resize(size + QSize(40, 30));
        QApplication::processEvents();
        QVERIFY(waitUntil([&] { return s.screen->glowPicturesDrawn() == drawn + 1; }));
        Clock::advanceForTests(LoginScreen::kGlowFrameMs);
        s.screen->ambientFrameForTests();
        QApplication::processEvents();
        QCOMPARE(s.screen->glowPicturesDrawn(), drawn + 1);
    }

    // Doing nothing, the screen costs what its frames cost (here and in the
    // X server, which takes each frame's pixels): the dots move at ten
    // frames a second, and the glow, whose step repaints the whole window,
    // steps every 2/3 s over half the run it had, so a step is as small as
    // when it stepped three times a second. (Before: 15 dot frames and 3
    // whole repaints a second; 0.8 % of a core and the X server's 0.3 %.)
    void theIdleBackgroundDrawsFewFramesASecond() {
        Shown s;
        QVERIFY(showOnStoppedClock(s, QSize(1280, 720)));
        // Stepped finely on the clock (a faster timer's frames): the glow
        // repaints the whole window at most every 600 ms.
        BackgroundPaints stepped(s.screen);
        s.screen->installEventFilter(&stepped);
        for (int ms = 0; ms < LoginScreen::kAmbientPeriodMs; ms += 20) {
            Clock::advanceForTests(20);
            s.screen->ambientFrameForTests();
            QApplication::processEvents();
        }
        s.screen->removeEventFilter(&stepped);
        QVERIFY2(stepped.whole <= LoginScreen::kAmbientPeriodMs / 600 + 1, qPrintable(QString::number(stepped.whole)));
        QVERIFY(stepped.whole >= LoginScreen::kAmbientPeriodMs / 1000);  // it still moves
        // On its own timer, the clock going on as time does: at most ten
        // frames a second (a loaded machine only gives fewer).
        BackgroundPaints timed(s.screen);
        s.screen->installEventFilter(&timed);
        QElapsedTimer t;
        t.start();
        for (qint64 shown = 0; t.elapsed() < 2000;) {
            QTest::qWait(10);
            Clock::advanceForTests(t.elapsed() - shown);
            shown = t.elapsed();
        }
        s.screen->removeEventFilter(&timed);
        const int frames = timed.whole + timed.small;
        QVERIFY2(frames <= int(t.elapsed() / 100) + 2, qPrintable(QString::number(frames)));
        QVERIFY(frames >= 2);
    }

    // A tick that moved nothing by a drawn step draws no frame: the clock
    // standing still (or a timer that came early) repaints none of the
    // dots' boxes, and the next real step repaints them, at once.
    void aTickThatMovesNothingVisibleDrawsNoFrame() {
        Shown s;
        QVERIFY(showOnStoppedClock(s, QSize(1280, 720)));
        Clock::advanceForTests(LoginScreen::kFrameMs);
        s.screen->ambientFrameForTests();
        QApplication::processEvents();
        BackgroundPaints paints(s.screen);
        s.screen->installEventFilter(&paints);
        for (int i = 0; i < 5; ++i) {
            s.screen->ambientFrameForTests();
            QApplication::processEvents();
        }
        QCOMPARE(paints.whole + paints.small, 0);
        // A step that moves the dots is drawn within its tick (no posted
        // update: another turn of the event loop every frame).
        Clock::advanceForTests(LoginScreen::kFrameMs);
        s.screen->ambientFrameForTests();
        QCOMPARE(paints.whole + paints.small, 1);
        QApplication::processEvents();
        s.screen->removeEventFilter(&paints);
        QCOMPARE(paints.whole + paints.small, 1);
    }

    // A frame of the dots costs one pass over a few rectangles: boxes near
    // each other are repainted as one (the window flushes each rectangle
    // on its own), and nothing behind the screen is painted first (the
    // screen covers all it repaints). Stepped on the clock over a whole
    // period, at the sizes of a desktop window, a tall phone-like one and
    // the default one.
    // (A box a dot, as before, was 20.9, 18.6 and 13.8 rectangles a frame
    // at these sizes, and every frame painted the window behind as well.)
    void backgroundFramesRepaintFewRectanglesAndNothingBehind_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("maxRects");
        QTest::newRow("1280x720") << QSize(1280, 720) << 17.5;
        QTest::newRow("1100x750") << QSize(1100, 750) << 14.0;
        QTest::newRow("430x932") << QSize(430, 932) << 12.5;
    }
    void backgroundFramesRepaintFewRectanglesAndNothingBehind() {
        QFETCH(QSize, size);
        QFETCH(double, maxRects);
        Shown s;
        QVERIFY(showOnStoppedClock(s, size));
        struct Census : QObject {
            QWidget* screen;
            int paints = 0, behind = 0;
            qint64 rects = 0, area = 0;
            explicit Census(QWidget* w) : screen(w) {}
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() != QEvent::Paint) return false;
                if (o != screen) {
                    ++behind;
                    return false;
                }
                const QRegion& r = static_cast<QPaintEvent*>(e)->region();
                qint64 a = 0;
                for (const QRect& b : r) a += qint64(b.width()) * b.height();
                if (a > qint64(screen->width()) * screen->height() / 4) return false;  // the glow moved
                ++paints;
                rects += r.rectCount();
                area += a;
                return false;
            }
        } census(s.screen);
        QList<QWidget*> behind;
        for (QWidget* w = s.screen->parentWidget(); w; w = w->parentWidget()) behind << w;
        s.screen->installEventFilter(&census);
        for (QWidget* w : behind) w->installEventFilter(&census);
        const int frames = stepOnePeriod(s.screen);
        s.screen->removeEventFilter(&census);
        for (QWidget* w : behind) w->removeEventFilter(&census);
        QVERIFY(census.paints >= frames / 2);
        const double rectsPerFrame = double(census.rects) / census.paints;
        const double areaPerFrame = double(census.area) / census.paints;
        qInfo("dots' frames: %d, %.1f rectangles and %.0f pixels each; %d frames painted behind the screen",
              census.paints, rectsPerFrame, areaPerFrame, census.behind);
        QVERIFY2(rectsPerFrame <= maxRects, qPrintable(QString::number(rectsPerFrame)));
        QVERIFY2(areaPerFrame <= 48 * 16 * 16, qPrintable(QString::number(areaPerFrame)));
        QCOMPARE(census.behind, 0);
    }

    // What a frame leaves on screen is what a whole repaint at that moment
    // draws (outside the card's face, which the frames never touch): the
    // dots' boxes and the glow's steps are painted without losing or
    // leaving a pixel. Stepped on the clock over a whole period.
    void framesShowWhatAWholeRepaintShows_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("430x932") << QSize(430, 932);
    }
    void framesShowWhatAWholeRepaintShows() {
        QFETCH(QSize, size);
        Shown s;
        QVERIFY(showOnStoppedClock(s, size));
        const int frames = LoginScreen::kAmbientPeriodMs / LoginScreen::kFrameMs;
        int compared = 0;
        for (int i = 1; i <= frames; ++i) {
            Clock::advanceForTests(LoginScreen::kFrameMs);
            s.screen->ambientFrameForTests();
            QApplication::processEvents();
            if (i % 7) continue;
            const QPoint at = s.screen->mapTo(&s.frame, QPoint(0, 0));
            const QImage shown = s.frame.screen()->grabWindow(s.frame.winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(QRect(at, s.screen->size()));
            const QImage whole = s.screen->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(shown.size(), whole.size());
            const QRect card = s.screen->card()->geometry().translated(s.screen->card()->mapTo(s.screen, QPoint(0, 0)) - s.screen->card()->pos());
            int differing = 0;
            QPoint first;
            for (int y = 0; y < whole.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
                for (int x = 0; x < whole.width(); ++x) {
                    if (card.contains(x, y) || a[x] == b[x]) continue;
                    if (!differing++) first = QPoint(x, y);
                }
            }
            QVERIFY2(differing == 0, qPrintable(QStringLiteral("frame %1: %2 pixels differ, first at %3,%4").arg(i).arg(differing).arg(first.x()).arg(first.y())));
            ++compared;
        }
        QVERIFY(compared >= frames / 8);
    }

    // The snack bar sits clear of the card's controls on view and takes no
    // click meant for them (at 1100 x 750 it used to cover the page links).
    // The sizes are those of the window below the title bar.
    void snackBarLeavesTheControlsFree_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1100x750") << QSize(1100, 750 - 36);
        QTest::newRow("900x640") << QSize(900, 640 - 36);
        QTest::newRow("720x520") << QSize(720, 520 - 36);
    }
    void snackBarLeavesTheControlsFree() {
        QFETCH(QSize, size);
        Shown s;
        s.frame.resize(size);
        QApplication::processEvents();
        QVERIFY(s.press(LoginScreen::SignIn));  // "Usuario y contraseña requeridos"
        SnackBarHost* bar = s.frame.snackBars();
        QVERIFY(bar->isVisible());
        const QRect barRect(bar->mapTo(&s.frame, QPoint(0, 0)), bar->size());
        QList<QWidget*> controls;
        for (auto p : {LoginScreen::SignIn, LoginScreen::Register, LoginScreen::Recover})
            controls << s.screen->pageButton(p);
        controls << s.screen->actionButton(LoginScreen::SignIn) << s.screen->userField(LoginScreen::SignIn)
                 << s.screen->passwordField(LoginScreen::SignIn);
        QWidget* viewport = s.screen->scrollArea()->viewport();
        const QRect onView(viewport->mapTo(&s.frame, QPoint(0, 0)), viewport->size());
        for (QWidget* c : controls) {
            const QRect r = QRect(c->mapTo(&s.frame, QPoint(0, 0)), c->size()) & onView;
            QVERIFY2(!r.intersects(barRect), qPrintable(c->accessibleName() + c->property("text").toString()));
        }
        if (size.width() == 1100) Screenshots::save(&s.frame, QStringLiteral("login_snack_bar_1100x750"));
        QPushButton* registro = s.screen->pageButton(LoginScreen::Register);
        const QPoint centre = registro->mapTo(&s.frame, registro->rect().center());
        if (!onView.contains(centre)) return;  // below the fold at this size
        QWidget* hit = s.frame.childAt(centre);
        QCOMPARE(hit, static_cast<QWidget*>(registro));
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&s.frame, centre));
        QCOMPARE(s.screen->currentPage(), 1);
        QVERIFY(bar->isVisible());  // the message is still on show
    }

    // At 720 x 520 (the sign-in screen gets the window below the title bar)
    // "Entrar" is in view without scrolling, right below the fields, and the
    // scroll bar is the theme's thin one without arrow buttons.
    void smallWindowShowsEntrarAndAThemedScrollBar() {
        Shown s;
        s.frame.resize(720, 520 - 36);
        QApplication::processEvents();
        QScrollArea* scroll = s.screen->scrollArea();
        LoginActionButton* entrar = s.screen->actionButton(LoginScreen::SignIn);
        const QRect inView(entrar->mapTo(scroll->viewport(), QPoint(0, 0)), entrar->size());
        QVERIFY2(scroll->viewport()->rect().contains(inView),
                 qPrintable(QStringLiteral("Entrar at y %1..%2, view %3 high")
                                .arg(inView.top())
                                .arg(inView.bottom())
                                .arg(scroll->viewport()->height())));
        LoginField* password = s.screen->passwordField(LoginScreen::SignIn);
        const int gap = entrar->mapTo(s.screen, QPoint(0, 0)).y() -
                        (password->mapTo(s.screen, QPoint(0, 0)).y() + password->height());
        QVERIFY2(gap <= 16, qPrintable(QString::number(gap)));
        QScrollBar* bar = scroll->verticalScrollBar();
        QVERIFY(bar->isVisible());
        QVERIFY2(bar->width() <= 10, qPrintable(QString::number(bar->width())));
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.pageStep = bar->pageStep();
        option.subControls = QStyle::SC_All;
        for (auto arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
            QVERIFY(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty());
        Screenshots::save(&s.frame, QStringLiteral("login_720x484"));
    }

    void cardUsesTheSizeItIsGiven() {
        Shown s;
        for (const auto& m : Screenshots::modeSizes()) {
            s.frame.resize(m.size);
            QApplication::processEvents();
            QVERIFY(s.screen->card()->width() <= m.size.width() - 40);
        }
        s.frame.resize(1100, 750);
        QTest::qWait(1000);  // the logo has grown in
        Screenshots::saveAtModeSizes(&s.frame, QStringLiteral("login_screen"));
    }

    // A window too low for the card scrolls vertically only: the card fits
    // beside the vertical scroll bar instead of needing a horizontal one.
    void lowNarrowWindowScrollsOnlyVertically_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("380x500") << QSize(380, 500);
        QTest::newRow("500x600") << QSize(500, 600);
        QTest::newRow("1100x500") << QSize(1100, 500);
    }
    void lowNarrowWindowScrollsOnlyVertically() {
        QFETCH(QSize, size);
        Shown s;
        s.frame.resize(size);
        QApplication::processEvents();
        QScrollArea* scroll = s.screen->scrollArea();
        QVERIFY(scroll->verticalScrollBar()->isVisible());
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        QVERIFY(s.screen->card()->width() + 40 <= scroll->viewport()->width());
    }
};

QTEST_MAIN(TestLoginScreen)
#include "tst_login_screen.moc"
