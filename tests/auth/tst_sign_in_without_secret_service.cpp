// Sign-in and registration on a desktop session whose bus provides no
// Secret Service at all.
#include "support/keyringless_sign_in.h"

#include <QApplication>
#include <QtTest>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    KeyringlessSignInTest test(KeyringlessSignInTest::Keyring::Missing);
    return QTest::qExec(&test, argc, argv);
}
