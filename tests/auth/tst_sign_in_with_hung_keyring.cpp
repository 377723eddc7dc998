// Sign-in and registration with a keyring that owns the Secret Service name
// on the session bus and never answers.
#include "support/keyringless_sign_in.h"

#include <QApplication>
#include <QtTest>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    KeyringlessSignInTest test(KeyringlessSignInTest::Keyring::Hung);
    return QTest::qExec(&test, argc, argv);
}
