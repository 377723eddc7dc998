#pragma once
#include "reproductores/media_controls_bridge.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

// Connects the client to the system media controls (the media keys and the
// system's media overlay): publishes the current song, the timeline and the
// play state, and turns the system's button presses into playback
// operations. The controls are reached through the native bridge library,
// loaded at run time; without it the client runs without system controls.
class SMTCController : public QObject {
    Q_OBJECT
public:
    static SMTCController& instance();

    // Loads the bridge, creates the controls from the current song and
    // follows the playback controller. Empty text on success, else the
    // reason (nothing is registered then).
    QCoro::Task<QString> init();
    bool hasControls() const { return m_hasControls; }

    // What the controls show for a song (none: the start-up values).
    static MediaControlsMetadata metadataFor(const SongPtr& song);
    void handleButton(MediaControlsButton button);

    // Tests: the bridge to use at the next init (null: the native library);
    // drops the instance with its listeners.
    static void resetForTests(std::unique_ptr<MediaControlsBridge> bridge = nullptr);

private:
    SMTCController() = default;
    void _listenPlaybackChanges();
    static qint64 durationOf(const SongPtr& song);

    std::unique_ptr<MediaControlsBridge> _smtc;
    bool m_hasControls = false;
};
