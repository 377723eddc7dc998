/*
 * Turns the resolver's callback into something a coroutine can await. Each lookup owns one
 * receiver, which stores the answer and then signals; the receiver lives in the coroutine's frame,
 * so it outlasts the wait.
 */
#include "services/host_lookup.h"
#include "platform/await_signal.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>

namespace {
// Receives the resolver's answer on the UI thread.
class LookupReceiver : public QObject {
    Q_OBJECT
public:
    bool done = false;
    HostLookupAnswer answer;
    void take(const QHostInfo& info) {
        if (info.error() != QHostInfo::NoError) {
            answer.failed = true;
            answer.error = info.errorString();
        }
        for (const QHostAddress& a : info.addresses()) answer.addresses << a.toString();
        done = true;
        Q_EMIT finished();
    }
Q_SIGNALS:
    void finished();
};

class SystemHostLookup : public HostLookup {
public:
    QCoro::Task<HostLookupAnswer> lookup(QString host) override {
        auto receiver = std::make_unique<LookupReceiver>();
        LookupReceiver* r = receiver.get();
        QHostInfo::lookupHost(host, r, [r](const QHostInfo& info) { r->take(info); });
        // The flag is tested first: if the answer had already been taken, its signal would have
        // passed unheard, and with no time limit this wait would not end.
        if (!r->done) co_await signalOrTimeout(r, &LookupReceiver::finished, std::nullopt);
        co_return r->answer;
    }
};
}  // namespace

std::shared_ptr<HostLookup> HostLookup::system() {
    static auto lookup = std::make_shared<SystemHostLookup>();
    return lookup;
}

#include "host_lookup.moc"
