#pragma once
#include "platform/notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// Home-screen quick actions of a phone platform. On the desktop nothing sets
// currentAction; the signed-in root still listens to it.
class IOSHomeIntegrationService {
public:
    static IOSHomeIntegrationService& instance();
    ValueNotifier<std::optional<QString>> currentAction;
    QCoro::Task<void> initialize() { co_return; }
    void consumeCurrentAction() { currentAction.setValue(std::nullopt); }
};

// System media integration of another desktop platform: nothing to do here.
class MacOSMediaIntegrationService {
public:
    static MacOSMediaIntegrationService& instance();
    QCoro::Task<void> initialize() { co_return; }
};
