#pragma once
// Signing in on a desktop whose secret store cannot be used: either no
// Secret Service on the session bus at all, or one that owns the name and
// never answers. Each case runs in its own process (the session bus and the
// store's fallback are per process), on a private bus started by the test.
#include <QObject>
#include <memory>

#include "support/private_session_bus.h"

class KeyringlessSignInTest : public QObject {
    Q_OBJECT
public:
    enum class Keyring { Missing, Hung };
    explicit KeyringlessSignInTest(Keyring keyring) : m_keyring(keyring) {}

private Q_SLOTS:
    void initTestCase();
    void init();
    void startShowsTheLoginScreenAfterOneWarning();
    void secretsLastForTheProcess();
    void signInThroughTheSessionGate();
    void registrationThroughTheLoginScreen();

private:
    Keyring m_keyring;
    PrivateSessionBus m_bus;
};
