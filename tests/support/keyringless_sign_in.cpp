#include "support/keyringless_sign_in.h"
#include "auth/auth_wrapper.h"
#include "auth/login_screen.h"
#include "core/app_frame.h"
#include "core/navigator.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "servicios/vexa_services.h"
#include "support/log_capture.h"
#include "support/shown_login_screen.h"
#include "support/test_env.h"

#include <QtTest>

namespace {
const QString kFallbackWarning = QStringLiteral("⚠️ Sin almacén seguro del sistema");

using SignInScreen = ShownLoginScreen;

// The session reached the gate, the saved token is the one handed over,
// the service accepts it, and it was never written to the preferences.
void verifySignedIn(const SignInScreen& s, const QString& userId) {
    QCOMPARE(s.logins.size(), 1);
    const QStringList parts = s.logins.first().split(QLatin1Char('|'));
    QVERIFY(!parts.at(0).isEmpty());
    QCOMPARE(parts.at(1), userId);
    auto api = VexaService::create();
    QCOMPARE(await(api->getSavedToken()), parts.at(0));
    QVERIFY(await(api->getMusicTasteProfile(userId, false)));
    QVERIFY(!PreferencesStore::instance().contains(QStringLiteral("token")));
    QVERIFY(SecureStore::instance().usingMemoryFallback());
}
}  // namespace

void KeyringlessSignInTest::initTestCase() {
    QString error;
    QVERIFY2(m_bus.start(&error), qPrintable(error));
    if (m_keyring == Keyring::Hung) QVERIFY2(m_bus.addHungSecretService(&error), qPrintable(error));
    TestEnv::server();
}

void KeyringlessSignInTest::init() { TestEnv::resetAll(); }

// The start reads the saved session: the session gate leaves its loading
// view for the login screen, after the store's one warning.
void KeyringlessSignInTest::startShowsTheLoginScreenAfterOneWarning() {
    LogCapture log;
    AuthWrapper gate;
    QVERIFY(waitUntil([&] { return gate.view() != AuthWrapper::View::Loading; }, 20000));
    QCOMPARE(gate.view(), AuthWrapper::View::Login);
    QVERIFY(SecureStore::instance().usingMemoryFallback());
    const QStringList warnings = log.startingWith(kFallbackWarning);
    QCOMPARE(warnings.size(), 1);
    // A hung keyring is given up at the store's own time limit, not after
    // the bus's much longer call time-out.
    QCOMPARE(warnings.first().contains(QStringLiteral("no respondió a tiempo")), m_keyring == Keyring::Hung);
}

void KeyringlessSignInTest::secretsLastForTheProcess() {
    LogCapture log;
    auto& store = SecureStore::instance();
    QVERIFY(await(store.write(QStringLiteral("token"), QStringLiteral("abc"))));
    const auto read = await(store.read(QStringLiteral("token")));
    QVERIFY(read.ok);
    QCOMPARE(read.value.value_or(QString()), QStringLiteral("abc"));
    QVERIFY(await(store.remove(QStringLiteral("token"))));
    QVERIFY(!await(store.read(QStringLiteral("token"))).value);
    QVERIFY(log.startingWith(kFallbackWarning).isEmpty());  // warned once, at the start
}

// The whole way a user goes: the gate's login screen, then the signed-in
// view (the stand-in's pedro has a complete taste profile).
void KeyringlessSignInTest::signInThroughTheSessionGate() {
    AppFrame frame;
    auto* gate = new AuthWrapper();
    frame.navigator()->replaceFirst(gate);
    frame.resize(1100, 750);
    frame.show();
    QVERIFY(waitUntil([&] { return gate->view() == AuthWrapper::View::Login; }, 20000));
    auto* screen = gate->findChild<LoginScreen*>();
    QVERIFY(screen);
    screen->userField(LoginScreen::SignIn)->setText(QStringLiteral("pedro"));
    screen->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("pedro999"));
    QTest::mouseClick(screen->actionButton(LoginScreen::SignIn), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return gate->view() == AuthWrapper::View::SignedIn; }, 20000));
    QCOMPARE(gate->userId(), QStringLiteral("5"));
    auto api = VexaService::create();
    QCOMPARE(await(api->getSavedToken()), gate->token());
    QVERIFY(await(api->getMusicTasteProfile(QStringLiteral("5"), false)));
    QVERIFY(!PreferencesStore::instance().contains(QStringLiteral("token")));
}

void KeyringlessSignInTest::registrationThroughTheLoginScreen() {
    SignInScreen s;
    s.screen->_goToPage(LoginScreen::Register);
    s.screen->userField(LoginScreen::Register)->setText(QStringLiteral("sinllavero"));
    s.screen->passwordField(LoginScreen::Register)->setText(QStringLiteral("clave123"));
    s.screen->phoneField(LoginScreen::Register)->setText(QStringLiteral("5587654321"));
    QTest::mouseClick(s.screen->actionButton(LoginScreen::Register), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !s.logins.isEmpty() || !s.snack().isEmpty(); }, 20000));
    QVERIFY2(s.snack().isEmpty(), qPrintable(s.snack()));
    const QStringList parts = s.logins.value(0).split(QLatin1Char('|'));
    QVERIFY(parts.size() == 2);
    verifySignedIn(s, parts.at(1));
}
