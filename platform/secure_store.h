#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

// Protected credential store for secrets (the session token, the remote
// control token). Backed by the system keychain (Secret Service on Linux,
// Credential Manager on Windows). When the keychain cannot be reached (no
// Secret Service, an error, or no answer within a few seconds), secrets are
// kept in memory for this session only, after one warning; never in a plain
// file. Secret values are never logged.
class SecureStore {
public:
    struct ReadResult {
        bool ok = true;                // false: the store failed (error says why)
        std::optional<QString> value;  // absent when nothing is stored
        QString error;
    };

    static SecureStore& instance();
    // Service name under which the entries are filed in the keychain.
    static void setServiceNameForTests(const QString& name);
    // Loads the keychain's client library (libsecret on Linux), which the
    // keychain otherwise loads by name on the window's thread at its first
    // job; thread-safe, for a worker at start. Without the library nothing
    // changes: the first job looks for a back end as before.
    static void prepareBackend();

    QCoro::Task<ReadResult> read(QString key);
    QCoro::Task<bool> write(QString key, QString value);
    QCoro::Task<bool> remove(QString key);

    bool usingMemoryFallback() const { return m_memoryOnly; }
    // Drops what this process remembers, so the next read goes to the keychain.
    void forgetCachedForTests();

private:
    SecureStore() = default;
    void fallBackToMemory(const QString& why);
    QString service() const;
    bool m_memoryOnly = false;
    QHash<QString, std::optional<QString>> m_cache;  // reads and writes of this process
};
