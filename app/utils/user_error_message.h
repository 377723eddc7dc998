#pragma once
#include <QString>

inline const QString kDefaultUserErrorFallback =
    QStringLiteral("No pudimos completar la operación. Inténtalo de nuevo.");

// The server answered, but with its own failure (a 5xx status).
inline const QString kServerFailureUserError =
    QStringLiteral("El servidor tuvo un problema al responder. Inténtalo de nuevo.");

// Turns any failure text into one Spanish sentence for the user: slow
// server, no connection, invalid session, a failing server, an unreadable
// answer (the default sentence), or the fallback.
QString userErrorMessage(const QString& error, const QString& fallback = kDefaultUserErrorFallback);
