#pragma once
// Signs a client in as a stand-in user without the sign-in call: a token
// issued by the stand-in for that user, saved as the session.
#include "servicios/vexa_services.h"
#include "support/test_env.h"

inline QString signInAs(const VexaServicePtr& api, const QString& userId) {
    const QString token = TestEnv::server().issueToken(userId);
    await(api->saveAuth(token, userId));
    return token;
}
