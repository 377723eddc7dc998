#pragma once
// A device under remote control for tests: the session is always active and
// every remote command is recorded instead of sent.
#include "services/remote_playback_service.h"

#include <QStringList>

class RecordingRemoteSession : public RemotePlaybackService {
public:
    QStringList commands;
    bool hasActiveSession() const override { return true; }
    QCoro::Task<bool> sendCommand(QString action, Json, bool) override {
        commands << action;
        co_return true;
    }
};
