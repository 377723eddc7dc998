#pragma once
#include <QCoro/QCoroTask>

// One request to the service's configuration endpoint per process; the
// answer is only logged.
class ConfigService {
public:
    static QCoro::Task<void> load();
    static void resetForTests();
};
