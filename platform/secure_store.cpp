#include "platform/secure_store.h"
#include "platform/logging.h"

#include <QCoreApplication>
#include "platform/await_signal.h"
#include <qt6keychain/keychain.h>

namespace {
QString g_serviceOverride;

struct LaterDeleter {
    void operator()(QObject* o) const { o->deleteLater(); }
};
template <class T> using JobPtr = std::unique_ptr<T, LaterDeleter>;

// Starts a prepared job for `key` and waits until it has finished; its
// result is read afterwards, then the job is deleted by its owner.
QCoro::Task<void> runJob(QKeychain::Job* job, QString key) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
    co_await signalOrTimeout(job, &QKeychain::Job::finished, std::nullopt);
}

bool isBackendMissing(QKeychain::Error e) {
    return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented;
}
}  // namespace

SecureStore& SecureStore::instance() {
    static SecureStore store;
    return store;
}

void SecureStore::setServiceNameForTests(const QString& name) { g_serviceOverride = name; }

QString SecureStore::service() const {
    if (!g_serviceOverride.isEmpty()) return g_serviceOverride;
    const QString app = QCoreApplication::applicationName();
    return app.isEmpty() ? QStringLiteral("vexa_music") : app;
}

void SecureStore::fallBackToMemory(const QString& why) {
    if (!m_memoryOnly)
        VWARN << "⚠️ Sin almacén seguro del sistema; los secretos viven solo en memoria:" << why;
    m_memoryOnly = true;
}

void SecureStore::forgetCachedForTests() { m_cache.clear(); }

QCoro::Task<SecureStore::ReadResult> SecureStore::read(QString key) {
    if (auto it = m_cache.constFind(key); it != m_cache.constEnd()) co_return ReadResult{true, *it, {}};
    if (m_memoryOnly) co_return ReadResult{true, std::nullopt, {}};

    JobPtr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(service()));
    co_await runJob(job.get(), key);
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
    if (isBackendMissing(error)) {
        fallBackToMemory(job->errorString());
        co_return ReadResult{true, std::nullopt, {}};
    }
    co_return ReadResult{false, std::nullopt, job->errorString()};
}

QCoro::Task<bool> SecureStore::write(QString key, QString value) {
    if (!m_memoryOnly) {
        JobPtr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(service()));
        job->setTextData(value);
        co_await runJob(job.get(), key);
        const auto error = job->error();
        if (error != QKeychain::NoError) {
            if (!isBackendMissing(error)) {
                VWARN << "❌ No se pudo guardar un secreto:" << job->errorString();
                co_return false;
            }
            fallBackToMemory(job->errorString());
        }
    }
    m_cache.insert(key, value);
    co_return true;
}

QCoro::Task<bool> SecureStore::remove(QString key) {
    if (!m_memoryOnly) {
        JobPtr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(service()));
        co_await runJob(job.get(), key);
        const auto error = job->error();
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) {
            if (!isBackendMissing(error)) {
                VWARN << "❌ No se pudo borrar un secreto:" << job->errorString();
                co_return false;
            }
            fallBackToMemory(job->errorString());
        }
    }
    m_cache.insert(key, std::nullopt);
    co_return true;
}
