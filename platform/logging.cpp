#include "platform/logging.h"
#include <QRegularExpression>

#include <cstdio>

Q_LOGGING_CATEGORY(lcVexa, "vexa")

QString redactSecrets(const QString& text) {
    static const QRegularExpression query(
        QStringLiteral("([?&](?:token|access_token|session_token|password|contrasena|secret)=)[^&#\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral("(Bearer\\s+)[A-Za-z0-9._~+/=-]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression jsonField(
        QStringLiteral("(\"(?:token|password|contrasena|contraseña|session_token|sessionToken|reset_link|resetLink)\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\""),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(query, QStringLiteral("\\1***"));
    out.replace(bearer, QStringLiteral("\\1***"));
    out.replace(jsonField, QStringLiteral("\\1\"***\""));
    return out;
}

namespace {
void redactingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString line = qFormatLogMessage(type, context, redactSecrets(message));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
}  // namespace

void installRedactingMessageHandler() { qInstallMessageHandler(&redactingHandler); }
