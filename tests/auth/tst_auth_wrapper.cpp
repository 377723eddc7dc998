#include "auth/auth_wrapper.h"
#include "auth/login_screen.h"
#include "core/app_lifecycle.h"
#include "platform/freed_memory.h"
#include "platform/http.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "servicios/vexa_services.h"
#include "support/test_env.h"

#include <QtTest>

namespace {
const QString kProfilePath = QStringLiteral("/api/v3/usuario/preferencias-musicales");

// Ids run from 1 to the given count, and 0 gives an empty array. The complete flag is independent
// of the counts, so a body can contradict itself: (10, 9, true) claims completeness with one genre
// too few.
QByteArray profileBody(int artists, int genres, bool complete) {
    Json a = Json::array(), g = Json::array();
    for (int i = 1; i <= artists; ++i) a.push_back(i);
    for (int i = 1; i <= genres; ++i) g.push_back(i);
    return json::dump(Json{{"success", true}, {"artistasIds", a}, {"generosIds", g}, {"perfilCompleto", complete}});
}

// Leaves a stored session behind for the next gate to find. A failed QVERIFY here returns only
// from this helper; the test is marked failed, but the caller carries on.
void signIn(const QString& user, const QString& password) {
    auto api = VexaService::create();
    const Result<bool> ok = await(api->login(user, password));
    QVERIFY(ok && *ok);
}

// Waits until the gate has left its loading view.
bool settled(AuthWrapper& gate) {
    return waitUntil([&] { return gate.view() != AuthWrapper::View::Loading; });
}
}  // namespace

class TestAuthWrapper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so no row sees the session
    // or the server answers of the one before.
    void init() {
        TestEnv::resetAll();
        await(SecureStore::instance().remove(QStringLiteral("token")));
        // The interval is static and outlives any gate; without this line the 50 ms set by some
        // tests would carry over to the next.
        AuthWrapper::setGuardIntervalForTests(AuthWrapper::kGuardIntervalMs);
    }

    // The loading view shows while the start-up works on the same thread:
    // its spinner's steps repaint only the spinner's small box, never the
    // whole gradient. (Before: the whole view sixty times a second.)
    void theLoadingViewsStepsRepaintOnlyTheSpinner() {
        AuthLoadingView view;
        view.resize(1280, 720);
        // Records the bounding rectangle of each paint event. It returns false so that the view
        // still handles the event and really paints. With no signals or slots of its own, it needs
        // no Q_OBJECT.
        struct Areas : QObject {
            QList<QRect> painted;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) painted << static_cast<QPaintEvent*>(e)->rect();
                return false;
            }
        } areas;
        // Installed before show(), so that the full first paint is entry 0 and the loop below can
        // start at 1.
        view.installEventFilter(&areas);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Six paints are the full one and at least five spinner steps.
        QVERIFY(waitUntil([&] { return areas.painted.size() >= 6; }));
        view.removeEventFilter(&areas);
        // The first paint draws it all; every later one only the spinner.
        for (qsizetype i = 1; i < areas.painted.size(); ++i) {
            const QRect r = areas.painted[i];
            QVERIFY2(r.width() <= 32 && r.height() <= 32, qPrintable(QStringLiteral("%1x%2").arg(r.width()).arg(r.height())));
        }
        // The size limit above says nothing about position; this checks that the last small
        // repaint lies where the spinner is.
        QVERIFY(view.spinnerBox().contains(areas.painted.last()));
        // Still one after at least six paints: the steps reuse the picture instead of drawing it
        // again.
        QCOMPARE(view.picturesDrawn(), 1);
    }

    void gate_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("serverProfile");  // empty: the stand-in's own answer
        QTest::addColumn<bool>("cacheFirst");           // store the profile on this device first
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<int>("view");
        QTest::newRow("no session") << QString() << QString() << QByteArray() << false << false
                                    << int(AuthWrapper::View::Login);
        QTest::newRow("complete profile") << "pedro" << "pedro999" << QByteArray() << false << false
                                          << int(AuthWrapper::View::SignedIn);
        QTest::newRow("empty profile") << "ana" << "ana12345" << QByteArray() << false << false
                                       << int(AuthWrapper::View::Onboarding);
        // Flagged complete but one genre short, so the flag alone does not let the user in. The
        // next row is the reverse: enough of both, but not flagged.
        QTest::newRow("10 artists, 9 genres") << "ana" << "ana12345" << profileBody(10, 9, true) << false << false
                                              << int(AuthWrapper::View::Onboarding);
        QTest::newRow("10 and 10 but not complete") << "ana" << "ana12345" << profileBody(10, 10, false) << false
                                                    << false << int(AuthWrapper::View::Onboarding);
        QTest::newRow("10 and 10 complete") << "ana" << "ana12345" << profileBody(10, 10, true) << false << false
                                            << int(AuthWrapper::View::SignedIn);
        // This row and the next differ only in the cached profile, so the different view must come
        // from what the device has stored.
        QTest::newRow("server down, cached complete profile")
            << "pedro" << "pedro999" << QByteArray() << true << true << int(AuthWrapper::View::SignedIn);
        QTest::newRow("server down, no cached profile")
            << "pedro" << "pedro999" << QByteArray() << false << true << int(AuthWrapper::View::Onboarding);
    }
    // The order matters: sign-in and caching need a server that still answers normally, and the
    // gate must come last because it asks for the profile as soon as it is built.
    void gate() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, serverProfile);
        QFETCH(bool, cacheFirst);
        QFETCH(bool, serverDown);
        QFETCH(int, view);
        if (!user.isEmpty()) signIn(user, password);
        if (cacheFirst) {
            auto api = VexaService::create();
            const QString id = await(api->getSavedSelectedUser());
            QVERIFY(await(api->getMusicTasteProfile(id, true)));
        }
        if (!serverProfile.isEmpty()) {
            StandinBehaviour b;
            b.status = 200;
            b.body = serverProfile;
            b.contentType = "application/json";
            TestEnv::server().setBehaviour(kProfilePath, b, "GET");
        }
        if (serverDown) {
            StandinBehaviour down;
            down.resetConnection = true;
            TestEnv::server().setBehaviour(kProfilePath, down);
        }
        AuthWrapper gate;
        QVERIFY(settled(gate));
        QCOMPARE(int(gate.view()), view);
        // The guard depends on the session, not on the view: it also runs in the rows that end in
        // onboarding.
        QCOMPARE(gate.guardRunning(), !user.isEmpty());
    }

    // A check that could not reach the server is no answer: the gate goes by
    // the last check the server answered, and asks again on its period.
    void unreachableCheckKeepsTheLastKnownResult_data() {
        QTest::addColumn<bool>("hung");
        QTest::newRow("connection reset") << false;
        QTest::newRow("server accepts and never answers") << true;
    }
    void unreachableCheckKeepsTheLastKnownResult() {
        QFETCH(bool, hung);
        signIn(QStringLiteral("pedro"), QStringLiteral("pedro999"));
        {
            // The inner scope destroys this gate before the server goes down, so only the
            // remembered result is left for the second one.
            AuthWrapper first;
            QVERIFY(settled(first));
            QCOMPARE(first.view(), AuthWrapper::View::SignedIn);
        }
        QCOMPARE(AuthWrapper::lastKnownProfileComplete(QStringLiteral("5")), std::optional<bool>(true));
        StandinBehaviour down;
        // Ten minutes is far beyond the 10 second wait below, so in this row the gate can settle
        // only by giving up on the request.
        if (hung) down.delayMs = 600000;
        else down.resetConnection = true;
        TestEnv::server().setBehaviour(kProfilePath, down);
        Http::setTimeScaleForTests(0.05);
        AuthWrapper gate;
        QVERIFY(waitUntil([&] { return gate.view() != AuthWrapper::View::Loading; }, 10000));
        QCOMPARE(gate.view(), AuthWrapper::View::SignedIn);
        // The view alone would look the same after a real answer; this flag shows that it rests on
        // the remembered result.
        QVERIFY(gate.statusUnconfirmed());
        Http::setTimeScaleForTests(1.0);
    }

    void onboardingShownWithoutAnAnswerIsLeftWhenTheServerIsBack() {
        signIn(QStringLiteral("pedro"), QStringLiteral("pedro999"));  // complete on the server
        StandinBehaviour down;
        down.resetConnection = true;
        TestEnv::server().setBehaviour(kProfilePath, down);
        // Must be set before the gate is built and starts its guard with it.
        AuthWrapper::setGuardIntervalForTests(50);
        AuthWrapper gate;
        QVERIFY(settled(gate));
        // Nothing known on this device: onboarding, for now.
        QCOMPARE(gate.view(), AuthWrapper::View::Onboarding);
        QVERIFY(gate.statusUnconfirmed());
        QSignalSpy checked(&gate, &AuthWrapper::guardChecked);
        QVERIFY(checked.wait());  // still unreachable: nothing changes
        QCOMPARE(gate.view(), AuthWrapper::View::Onboarding);
        TestEnv::server().clearBehaviours();
        // Nothing prompts the gate here: the guard's own next tick has to find the server again
        // and change the view.
        QVERIFY(waitUntil([&] { return gate.view() == AuthWrapper::View::SignedIn; }));
        QVERIFY(!gate.statusUnconfirmed());
        QCOMPARE(AuthWrapper::lastKnownProfileComplete(QStringLiteral("5")), std::optional<bool>(true));
    }

    void savedTokenWithoutUserShowsLogin() {
        auto api = VexaService::create();
        // A token with an empty user id does not count as a session, so no guard starts either.
        await(api->saveAuth(QStringLiteral("tok"), QString()));
        AuthWrapper gate;
        QVERIFY(settled(gate));
        QCOMPARE(gate.view(), AuthWrapper::View::Login);
        QVERIFY(!gate.guardRunning());
    }

    // The sign-in screen, once replaced by the signed-in view, is given
    // back to the system when the new view has settled.
    void theReplacedSignInScreenIsGivenBack() {
        AuthWrapper gate;
        QVERIFY(settled(gate));
        auto* login = qobject_cast<LoginScreen*>(gate.currentView());
        QVERIFY(login);
        // Clears any trim still waiting from earlier work, so that the pending one found below can
        // only come from replacing the screen.
        freed_memory::trimNow();
        QVERIFY(!freed_memory::pending());
        login->userField(LoginScreen::SignIn)->setText(QStringLiteral("pedro"));
        login->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("pedro999"));
        // The login pointer is not used after this click, because a successful sign-in replaces
        // that screen.
        QTest::mouseClick(login->actionButton(LoginScreen::SignIn), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return gate.view() == AuthWrapper::View::SignedIn; }));
        QVERIFY(freed_memory::pending());
        QCOMPARE(freed_memory::delayMs(), freed_memory::kSettleMs);
    }

    void signingInSavesTheSessionInTheKeyring() {
        AuthWrapper gate;
        QVERIFY(settled(gate));
        auto* login = qobject_cast<LoginScreen*>(gate.currentView());
        QVERIFY(login);
        login->userField(LoginScreen::SignIn)->setText(QStringLiteral("pedro"));
        login->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("pedro999"));
        QTest::mouseClick(login->actionButton(LoginScreen::SignIn), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return gate.view() == AuthWrapper::View::SignedIn; }));
        QCOMPARE(gate.userId(), QStringLiteral("5"));
        // The token is in the protected store, never in the preferences.
        const auto stored = await(SecureStore::instance().read(QStringLiteral("token")));
        // The emptiness check also keeps the search below meaningful, since every string contains
        // the empty string.
        QVERIFY(stored.value && !stored.value->isEmpty());
        QCOMPARE(*stored.value, gate.token());
        auto& prefs = PreferencesStore::instance();
        for (const QString& key : prefs.keys()) {
            const auto text = prefs.getString(key);
            QVERIFY2(!text || !text->contains(gate.token()), qPrintable(key));
        }
        QVERIFY(gate.guardRunning());
    }

    void guardSendsAnIncompleteProfileBackToOnboarding() {
        signIn(QStringLiteral("pedro"), QStringLiteral("pedro999"));
        AuthWrapper::setGuardIntervalForTests(50);
        AuthWrapper gate;
        QVERIFY(settled(gate));
        QCOMPARE(gate.view(), AuthWrapper::View::SignedIn);
        QSignalSpy checked(&gate, &AuthWrapper::guardChecked);
        QVERIFY(checked.wait());  // a tick with the complete profile changes nothing
        QCOMPARE(gate.view(), AuthWrapper::View::SignedIn);
        StandinBehaviour b;
        b.status = 200;
        b.body = profileBody(10, 9, true);
        b.contentType = "application/json";
        // The answer changes under a signed-in gate; the next 50 ms tick reads 9 genres and moves
        // it to onboarding.
        TestEnv::server().setBehaviour(kProfilePath, b, "GET");
        QVERIFY(waitUntil([&] { return gate.view() == AuthWrapper::View::Onboarding; }));
        // Onboarding on screen: a tick of the guard (what its timer and a
        // return to the foreground run) asks nothing.
        const int before = TestEnv::server().countRequests(kProfilePath);
        // Awaited, so any request it made would already be counted. This onboarding came from a
        // server answer; onboarding shown without one keeps being checked.
        await(gate._enforceOnboardingGuard());
        QCOMPARE(TestEnv::server().countRequests(kProfilePath), before);
        QCOMPARE(gate.view(), AuthWrapper::View::Onboarding);
    }

    void guardFailureKeepsTheView() {
        signIn(QStringLiteral("pedro"), QStringLiteral("pedro999"));
        AuthWrapper gate;
        QVERIFY(settled(gate));
        StandinBehaviour down;
        down.resetConnection = true;
        TestEnv::server().setBehaviour(kProfilePath, down);
        // The spy must exist before the resume, or the signal could be missed. The signal comes
        // even when the check fails, which is what makes the wait possible.
        QSignalSpy checked(&gate, &AuthWrapper::guardChecked);
        AppLifecycle::instance().notifyResumed();
        QVERIFY(checked.wait());
        QCOMPARE(gate.view(), AuthWrapper::View::SignedIn);
    }

    void resumeWhileLoadingRunsNoCheck() {
        signIn(QStringLiteral("pedro"), QStringLiteral("pedro999"));
        StandinBehaviour slow;
        // Holds back the first profile answer for 300 ms, so that the gate is still loading when
        // the resume arrives.
        slow.delayMs = 300;
        slow.times = 1;
        TestEnv::server().setBehaviour(kProfilePath, slow);
        AuthWrapper gate;
        QCOMPARE(gate.view(), AuthWrapper::View::Loading);
        AppLifecycle::instance().notifyResumed();
        QVERIFY(settled(gate));
        // The one request is the start-up check; a check run by the resume would make it 2.
        QCOMPARE(TestEnv::server().countRequests(kProfilePath), 1);
    }

    void justCompletedOnboardingIsNotSentBack() {
        signIn(QStringLiteral("ana"), QStringLiteral("ana12345"));
        AuthWrapper gate;
        QVERIFY(settled(gate));
        QCOMPARE(gate.view(), AuthWrapper::View::Onboarding);
        // The server still reports the old, empty profile right after.
        QSignalSpy checked(&gate, &AuthWrapper::guardChecked);
        const int before = TestEnv::server().countRequests(kProfilePath);
        // Switches the view at once, before the server has confirmed anything.
        gate.onOnboardingCompleted();
        QCOMPARE(gate.view(), AuthWrapper::View::SignedIn);
        // The background check with that old profile has been applied.
        QVERIFY(checked.wait());
        QVERIFY(TestEnv::server().countRequests(kProfilePath) > before);
        QCOMPARE(gate.view(), AuthWrapper::View::SignedIn);
        // The next guard check applies the rule again.
        checked.clear();
        // The exemption covers one check only: the server still reports ana's empty profile, and
        // this time it counts.
        AppLifecycle::instance().notifyResumed();
        QVERIFY(checked.wait());
        QCOMPARE(gate.view(), AuthWrapper::View::Onboarding);
    }
};

// Supplies main() with the application object that the widgets need. The class is declared in a
// .cpp file, so its moc output has to be included below.
QTEST_MAIN(TestAuthWrapper)
#include "tst_auth_wrapper.moc"
