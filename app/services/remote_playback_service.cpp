#include "services/remote_playback_service.h"

namespace {
std::unique_ptr<RemotePlaybackService>& slot() {
    static std::unique_ptr<RemotePlaybackService> service;
    return service;
}
}  // namespace

RemotePlaybackService& RemotePlaybackService::instance() {
    if (!slot()) slot() = std::make_unique<RemotePlaybackService>();
    return *slot();
}

void RemotePlaybackService::setInstance(std::unique_ptr<RemotePlaybackService> replacement) {
    slot() = std::move(replacement);
    instanceReplaced().notifyListeners();
}

NotifierBase& RemotePlaybackService::instanceReplaced() {
    static auto* notifier = new NotifierBase();
    return *notifier;
}

QCoro::Task<void> RemotePlaybackService::approveRequest(QString requestId, bool alwaysTrust, QString permissionScope) {
    Q_UNUSED(requestId);
    Q_UNUSED(alwaysTrust);
    Q_UNUSED(permissionScope);
    co_return;
}

QCoro::Task<void> RemotePlaybackService::rejectRequest(QString requestId) {
    Q_UNUSED(requestId);
    co_return;
}

QCoro::Task<bool> RemotePlaybackService::sendCommand(QString action, Json payload, bool refreshState) {
    Q_UNUSED(action);
    Q_UNUSED(payload);
    Q_UNUSED(refreshState);
    co_return false;
}
