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

// await() for calls that answer Result<T> (which has no empty state).
template <class T>
Result<T> await(QCoro::Task<Result<T>>&& task) {
    auto wrapped = [](QCoro::Task<Result<T>> t) -> QCoro::Task<std::optional<Result<T>>> {
        co_return co_await std::move(t);
    };
    return *QCoro::waitFor(wrapped(std::move(task)));
}
