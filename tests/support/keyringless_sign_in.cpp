#include "support/keyringless_sign_in.h"
#include "auth/login_screen.h"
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

void KeyringlessSignInTest::firstReadFallsBackToMemoryWithOneWarning() {
    LogCapture log;
    auto& store = SecureStore::instance();
    const auto first = await(store.read(QStringLiteral("token")));
    QVERIFY(first.ok);
    QVERIFY(!first.value);
    QVERIFY(store.usingMemoryFallback());
    QVERIFY(await(store.write(QStringLiteral("token"), QStringLiteral("abc"))));
    QCOMPARE(await(store.read(QStringLiteral("token"))).value.value_or(QString()), QStringLiteral("abc"));
    QVERIFY(await(store.remove(QStringLiteral("token"))));
    const QStringList warnings = log.startingWith(kFallbackWarning);
    QCOMPARE(warnings.size(), 1);
    // A hung keyring is given up at the store's own time limit, not after
    // the bus's much longer call time-out.
    QCOMPARE(warnings.first().contains(QStringLiteral("no respondió a tiempo")), m_keyring == Keyring::Hung);
}

void KeyringlessSignInTest::signInThroughTheLoginScreen() {
    SignInScreen s;
    s.screen->userField(LoginScreen::SignIn)->setText(QStringLiteral("pedro"));
    s.screen->passwordField(LoginScreen::SignIn)->setText(QStringLiteral("pedro999"));
    QVERIFY(s.press(LoginScreen::SignIn, 20000));
    QVERIFY2(s.snack().isEmpty(), qPrintable(s.snack()));
    verifySignedIn(s, QStringLiteral("5"));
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
