#include "platform/logging.h"
#include <QRegularExpression>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

Q_LOGGING_CATEGORY(lcVexa, "vexa")

QString redactSecrets(const QString& text) {
    // Never destroyed: a message logged while the process ends (a signal's
    // last words, a destructor's warning) comes after the static objects'
    // destruction, and a destroyed pattern would let it out unredacted.
    static const QRegularExpression& query = *new QRegularExpression(
        QStringLiteral("([?&](?:token|access_token|session_token|password|contrasena|secret)=)[^&#\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression& bearer = *new QRegularExpression(
        QStringLiteral("(Bearer\\s+)[A-Za-z0-9._~+/=-]+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression& jsonField = *new QRegularExpression(
        QStringLiteral("(\"(?:token|password|contrasena|contraseña|session_token|sessionToken|reset_link|resetLink)\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\""),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(query, QStringLiteral("\\1***"));
    out.replace(bearer, QStringLiteral("\\1***"));
    out.replace(jsonField, QStringLiteral("\\1\"***\""));
    return out;
}

namespace {
QtMessageHandler g_next = nullptr;  // the handler found at installation (none: write it out here)

void redactingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString redacted = redactSecrets(message);
    if (g_next) {
        g_next(type, context, redacted);
        return;
    }
    const QString line = qFormatLogMessage(type, context, redacted);
#ifdef Q_OS_WIN
    // A program without a console shows its messages in the debugger.
    const QString withEnd = line + QLatin1Char('\n');
    ::OutputDebugStringW(reinterpret_cast<const wchar_t*>(withEnd.utf16()));
#endif
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
}  // namespace

void installRedactingMessageHandler() {
    const QtMessageHandler previous = qInstallMessageHandler(&redactingHandler);
    if (previous != &redactingHandler) g_next = previous;
}
