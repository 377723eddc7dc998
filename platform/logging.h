#pragma once
#include <QLoggingCategory>
#include <QString>

// The single diagnostic channel of the client. Messages are Spanish and keep
// the fixed prefixes ("▶️ [PLAY]", "📂", "✅", "❌", "⚠️", "[CACHE]").
Q_DECLARE_LOGGING_CATEGORY(lcVexa)

#define VLOG qCInfo(lcVexa).noquote()
#define VWARN qCWarning(lcVexa).noquote()

// Removes secrets from a text that is about to be logged: values of "token"
// (and similar) query parameters, bearer tokens, and password/token fields of
// JSON bodies. Every log line that prints a URL or a body goes through it.
QString redactSecrets(const QString& text);
inline QString redactSecrets(const QByteArray& text) { return redactSecrets(QString::fromUtf8(text)); }

// Routes every message of the process (ours and Qt's own warnings, which may
// quote a URL with a token) through redactSecrets, then on to the handler
// that was in place (a test framework's), or to stderr when there was none.
// Installed at start; installing it again changes nothing.
void installRedactingMessageHandler();
