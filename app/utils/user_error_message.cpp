#include "utils/user_error_message.h"

QString userErrorMessage(const QString& error, const QString& fallback) {
    const QString text = error.toLower();
    auto any = [&](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (text.contains(QLatin1String(w))) return true;
        return false;
    };
    if (any({"timeout", "timed out"}))
        return QStringLiteral("El servidor tardó demasiado en responder. Inténtalo de nuevo.");
    if (any({"socket", "connection", "network", "host lookup", "failed host"}))
        return QStringLiteral("No pudimos conectarnos. Revisa tu conexión e inténtalo de nuevo.");
    if (any({"401", "403", "unauthor"}))
        return QStringLiteral("Tu sesión ya no es válida. Vuelve a iniciar sesión.");
    if (any({"serverexception"})) return kServerFailureUserError;
    // An answer that could not be read (not JSON, cut short, too large) is a
    // failure of the server, never the caller's own case (such as wrong
    // credentials) that its fallback names.
    if (any({"formatexception", "httpexception"})) return kDefaultUserErrorFallback;
    return fallback;
}
