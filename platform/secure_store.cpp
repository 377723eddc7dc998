#include "platform/secure_store.h"
#include "platform/logging.h"

#include <QCoreApplication>
#include <QLibrary>
#include "platform/await_signal.h"
#include <qt6keychain/keychain.h>

namespace {
QString g_serviceOverride;

struct LaterDeleter {
    void operator()(QObject* o) const { o->deleteLater(); }
};
template <class T> using JobPtr = std::unique_ptr<T, LaterDeleter>;

// A keyring that is present but never answers would hold a sign-in (and
// the start) for as long as D-Bus waits; past this limit the store counts as
// unreachable.
constexpr int kKeychainTimeLimitMs = 4000;

// Starts a prepared job for `key` and waits until it has finished, at most
// the time limit. False: it did not finish in time; the job is then left to
// delete itself whenever it ends, since the keychain backend may still call
// into it.
template <class T>
QCoro::Task<bool> runJob(JobPtr<T>& job, QString key) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
    const bool finished = co_await signalOrTimeout(job.get(), &QKeychain::Job::finished, kKeychainTimeLimitMs);
    if (finished) co_return true;
    job->setAutoDelete(true);
    job.release();
    co_return false;
}

QString timedOut() { return QStringLiteral("el llavero del sistema no respondió a tiempo"); }
}  // namespace

SecureStore& SecureStore::instance() {
    static SecureStore store;
    return store;
}

void SecureStore::setServiceNameForTests(const QString& name) { g_serviceOverride = name; }

void SecureStore::prepareBackend() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // The same name and version the keychain asks for: its own load then
    // finds the library in the process. Kept loaded for the process's life.
    static QLibrary secretService(QStringLiteral("secret-1"), 0);
    (void)secretService.load();
#endif
}

QString SecureStore::service() const {
    if (!g_serviceOverride.isEmpty()) return g_serviceOverride;
    const QString app = QCoreApplication::applicationName();
    return app.isEmpty() ? QStringLiteral("vexa_music") : app;
}

void SecureStore::fallBackToMemory(const QString& why) {
    if (!m_memoryOnly)
        VWARN << QStringLiteral("⚠️ Sin almacén seguro del sistema; los secretos viven solo en memoria: ") + why;
    m_memoryOnly = true;
}

void SecureStore::forgetCachedForTests() { m_cache.clear(); }

QCoro::Task<SecureStore::ReadResult> SecureStore::read(QString key) {
    if (auto it = m_cache.constFind(key); it != m_cache.constEnd()) co_return ReadResult{true, *it, {}};
    if (m_memoryOnly) co_return ReadResult{true, std::nullopt, {}};

    JobPtr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(service()));
    const bool answered = co_await runJob(job, key);
    if (!answered) {
        fallBackToMemory(timedOut());
        co_return ReadResult{true, std::nullopt, {}};
    }
    const auto error = job->error();
    if (error == QKeychain::NoError) {
        const QString value = job->textData();
        m_cache.insert(key, value);
        co_return ReadResult{true, value, {}};
    }
    if (error == QKeychain::EntryNotFound) {
        m_cache.insert(key, std::nullopt);
        co_return ReadResult{true, std::nullopt, {}};
    }
    // Any other failure means the secret store cannot be reached (no
    // Secret Service on the bus, a locked or refused keyring, ...).
    fallBackToMemory(job->errorString());
    co_return ReadResult{true, std::nullopt, {}};
}

QCoro::Task<bool> SecureStore::write(QString key, QString value) {
    if (!m_memoryOnly) {
        JobPtr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(service()));
        job->setTextData(value);
        const bool answered = co_await runJob(job, key);
        if (!answered)
            fallBackToMemory(timedOut());
        else if (job->error() != QKeychain::NoError)
            fallBackToMemory(job->errorString());
    }
    m_cache.insert(key, value);
    co_return true;
}

QCoro::Task<bool> SecureStore::remove(QString key) {
    if (!m_memoryOnly) {
        JobPtr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(service()));
        const bool answered = co_await runJob(job, key);
        if (!answered)
            fallBackToMemory(timedOut());
        else if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            fallBackToMemory(job->errorString());
    }
    m_cache.insert(key, std::nullopt);
    co_return true;
}
