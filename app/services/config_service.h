#pragma once
#include <QCoro/QCoroTask>

// One request to the service's configuration endpoint per process; the
// answer is only logged.
class ConfigService {
public:
    static constexpr int kTimeoutMs = 8000;
    static QCoro::Task<void> load();
    static void resetForTests();
};
