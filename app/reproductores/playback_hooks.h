#pragma once
#include "widgets/song.h"

#include <functional>

// Where features that ride on the play road plug themselves in: the
// temporary preload window and the persisted play queue. A hook that is not
// registered does nothing, so playback works without them.
class PlaybackHooks {
public:
    static PlaybackHooks& instance();

    // Moves the temporary preload window to (queue, index); `onReady` is to
    // be called for each song whose temporary file is complete.
    std::function<void(const SongList& queue, int index, std::function<void(SongPtr)> onReady)> updatePreloadWindow;
    // Starts a write of the play-queue file.
    std::function<void(bool sendUserData)> saveQueue;
    // Runs after every change of the engine's song while radio mode is on
    // (the infinite radio extension).
    std::function<void()> maybeExtendInfiniteRadio;
    // Starts the now-playing presence report (the queue file's autosave asks
    // for one after each write).
    std::function<void()> enviarDatosUsuario;

    void callUpdatePreloadWindow(const SongList& queue, int index, std::function<void(SongPtr)> onReady) const {
        if (updatePreloadWindow) updatePreloadWindow(queue, index, std::move(onReady));
    }
    void callSaveQueue(bool sendUserData) const {
        if (saveQueue) saveQueue(sendUserData);
    }
    void callEnviarDatosUsuario() const {
        if (enviarDatosUsuario) enviarDatosUsuario();
    }
    void callMaybeExtendInfiniteRadio() const {
        if (maybeExtendInfiniteRadio) maybeExtendInfiniteRadio();
    }
};
