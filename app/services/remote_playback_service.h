#pragma once
#include "platform/json.h"
#include "widgets/repeat_mode.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QObject>

// The playback state of the device this one controls, as last read.
struct RemotePlaybackState {
    SongList queue;
    int currentIndex = 0;
    bool isPlaying = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    bool isShuffle = false;
    RepeatMode repeatMode = RepeatMode::none;
    double volume = 1.0;
};

// Remote control of another device of the user through the server. While
// this device controls one (`hasActiveSession`), playback operations send
// commands instead of acting locally. This base has no session and sends
// nothing; the relay that pairs devices replaces the instance.
class RemotePlaybackService : public QObject {
    Q_OBJECT
public:
    static RemotePlaybackService& instance();
    // Puts another service in place (the relay, or a test's fake session);
    // null puts the session-less base back.
    static void setInstance(std::unique_ptr<RemotePlaybackService> replacement);

    virtual bool hasActiveSession() const { return false; }
    // Sends one command to the controlled device; true when the server took it.
    virtual QCoro::Task<bool> sendCommand(QString action, Json payload = Json::object(), bool refreshState = true);
};
