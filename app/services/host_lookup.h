#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>

// The addresses of a host name, as the system's resolver gives them.
struct HostLookupAnswer {
    bool failed = false;  // the lookup itself failed (no resolver, unknown host)
    QString error;
    QStringList addresses;
};

// Host-name lookup behind a small interface, so the callers that use it as
// an "are we online" check can be tested with a lookup that fails on demand.
class HostLookup {
public:
    virtual ~HostLookup() = default;
    virtual QCoro::Task<HostLookupAnswer> lookup(QString host) = 0;

    // The system resolver (QHostInfo).
    static std::shared_ptr<HostLookup> system();
};
