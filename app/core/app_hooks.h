#pragma once
#include "platform/json.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class QWidget;

// Calls that the start-up and the root of the UI make into services that
// other parts of the app provide. Each hook does nothing until the owning
// service registers itself here (at its creation or in the entry routine),
// so the start-up runs, in order and with its failure isolation, whatever
// is built yet. A step answers an empty text on success, else the error.
using StartupStep = std::function<QCoro::Task<QString>()>;

struct AppHooks {
    // Deferred bootstrap, stage 1.
    StartupStep initializeAudio;
    StartupStep loadOfflineMetadataCache;
    StartupStep initFavorites;
    StartupStep verifyDownloads;  // the downloads index check (refresh when stale)
    std::function<void()> initializePlaybackListeners;
    // Calls `listener` at every change of the current song (and answers the
    // current song now).
    std::function<SongPtr(std::function<void(SongPtr)> listener)> followCurrentSong;
    // Sets the engine's volume and then its volume notifier; answers an empty
    // text on success, else the error (the notifier is then left alone).
    std::function<QCoro::Task<QString>(double volume)> setEngineVolume;
    // Stage 2 and 3.
    StartupStep initMediaControls;
    std::function<void()> startPresenceReports;
    // The signed-in screen was built for this user: the playback reports
    // start (once per process).
    std::function<void(const QString& userId)> startPlaybackReports;
    // Remote control.
    std::function<void(bool receiverEnabled)> remoteSetReceiverEnabled;
    std::function<void(bool receiverEnabled)> remoteInitialize;
    std::function<void()> remoteResumeConnection;
    // Downloads refresh when the app returns to the foreground.
    std::function<void()> refreshDownloads;
    // After the signed-in shell's first frame: the persisted play queue and
    // the mini player window come back (each runs once per shell state).
    std::function<QCoro::Task<void>()> restorePersistentQueue;
    std::function<QCoro::Task<void>()> restoreMiniPlayerWindow;
    // Stops the social song preview before a place change; `resumeMain`
    // resumes the main playback when the preview had paused it.
    std::function<QCoro::Task<void>(bool resumeMain)> stopSocialPreview;
    // The song identification page for a user (the home's microphone button pushes it).
    std::function<QWidget*(const QString& userId)> buildIdentifyScreen;

    static AppHooks& instance();
};
