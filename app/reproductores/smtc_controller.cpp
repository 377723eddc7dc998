/*
 * Connects the system media controls to the playback controller in both directions. init() picks a
 * bridge, creates the controls with the current song and then subscribes to the controller's
 * notifiers. From then on, button presses and seeks become detached controller calls, and changes
 * of song, playing state and position are pushed to the bridge. The listeners use the bridge
 * without a null check, relying on init() to have set it before they are connected.
 */
#include "reproductores/smtc_controller.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"

namespace {
// A plain pointer rather than a static object, so that resetForTests can delete the instance and
// the next instance() call builds a new one.
SMTCController*& current() {
    static SMTCController* _instance = nullptr;
    return _instance;
}
std::unique_ptr<MediaControlsBridge>& bridgeForNextInit() {
    static std::unique_ptr<MediaControlsBridge> bridge;
    return bridge;
}
const QString kDefaultTitle = QStringLiteral("Vexa Rodiz");
const QString kUnknownArtist = QStringLiteral("Desconocido");
}  // namespace

SMTCController& SMTCController::instance() {
    if (!current()) current() = new SMTCController();
    return *current();
}

// Deleting the old instance also drops its connections to the controller, since it is their
// context object. The given bridge waits for the next init(); passing null leaves that init() to
// use the native one.
void SMTCController::resetForTests(std::unique_ptr<MediaControlsBridge> bridge) {
    delete current();
    current() = nullptr;
    bridgeForNextInit() = std::move(bridge);
}

qint64 SMTCController::durationOf(const SongPtr& song) { return song ? song->duration.value_or(0) : 0; }

// Fills each gap the song leaves: a missing song or empty title gives the default title, and the
// local thumbnail is used only if the song has no other.
MediaControlsMetadata SMTCController::metadataFor(const SongPtr& song) {
    MediaControlsMetadata m;
    if (!song) {
        m.title = kDefaultTitle;
        m.artist = kUnknownArtist;
        m.albumArtist = kUnknownArtist;
        return m;
    }
    m.title = song->title.isEmpty() ? kDefaultTitle : song->title;
    m.artist = song->artist && !song->artist->isEmpty() ? *song->artist : kUnknownArtist;
    m.album = song->album.value_or(QString());
    m.albumArtist = song->artist ? *song->artist : kUnknownArtist;
    if (song->thumb && !song->thumb->isEmpty())
        m.thumbnail = *song->thumb;
    else if (song->thumbOffline && !song->thumbOffline->isEmpty())
        m.thumbnail = *song->thumbOffline;
    return m;
}

QCoro::Task<QString> SMTCController::init() {
    // Moving the prepared bridge out leaves the slot empty, so it serves a single init().
    _smtc = bridgeForNextInit() ? std::move(bridgeForNextInit()) : MediaControlsBridge::native();
    // An empty text means success here, and init() reports its own result in the same way.
    if (const QString error = _smtc->initialize(); !error.isEmpty()) co_return error;

    const SongPtr song = PlaybackController::instance().currentSongNotifier.value();
    const qint64 duration = durationOf(song);
    MediaControlsTimeline timeline;
    timeline.endMs = duration;
    timeline.maxSeekMs = duration;
    QString error;
    _smtc->setSeekHandler([](qint64 ms) { detach(PlaybackController::instance().seek(ms)); });
    // Listeners are connected only after the controls exist; if creation fails, the error text is
    // returned and m_hasControls is not set.
    if (!_smtc->create(metadataFor(song), timeline, [this](MediaControlsButton b) { handleButton(b); }, &error))
        co_return error;
    m_hasControls = true;
    _listenPlaybackChanges();
    co_return QString();
}

// Play and pause both toggle, so the outcome depends on the controller's state and not on which of
// the two was pressed.
void SMTCController::handleButton(MediaControlsButton button) {
    PlaybackController& ctrl = PlaybackController::instance();
    switch (button) {
    case MediaControlsButton::play:
    case MediaControlsButton::pause:
        detach(ctrl.togglePlayPause());
        break;
    case MediaControlsButton::next:
        detach(ctrl.next());
        break;
    case MediaControlsButton::previous:
        detach(ctrl.previous());
        break;
    case MediaControlsButton::stop:
        // Stop toggles, then hides the controls for the rest of the run.
        detach(ctrl.togglePlayPause());
        if (_smtc) _smtc->disable();
        break;
    default:
        break;  // fast forward, rewind, record and the channel buttons are not used
    }
}

void SMTCController::_listenPlaybackChanges() {
    PlaybackController& ctrl = PlaybackController::instance();
    connect(&ctrl.currentSongNotifier, &NotifierBase::changed, this, [this, &ctrl] {
        const SongPtr song = ctrl.currentSongNotifier.value();
        // When the song is cleared the controls keep showing the last one, as nothing is sent for
        // a null song.
        if (!song || !m_hasControls) return;
        _smtc->updateMetadata(metadataFor(song));
        MediaControlsTimeline t;
        const qint64 duration = durationOf(song);
        // A song of unknown length counts as 0, and the end is raised to 1 so that the timeline
        // sent with a new song is never empty.
        t.endMs = duration >= 1 ? duration : 1;
        t.positionMs = ctrl.positionNotifier.value();
        t.maxSeekMs = duration;
        _smtc->updateTimeline(t);
    });
    connect(&ctrl.isPlayingNotifier, &NotifierBase::changed, this, [this, &ctrl] {
        if (!m_hasControls) return;
        _smtc->setPlaying(ctrl.isPlayingNotifier.value());
        // Where playback stopped (or starts), not the last throttled report.
        _smtc->updatePosition(ctrl.rawPositionNotifier.value());
    });
    // Every position the engine reports, so a reader of the position is
    // never half a second behind.
    connect(&ctrl.rawPositionNotifier, &NotifierBase::changed, this, [this, &ctrl] {
        if (m_hasControls) _smtc->updatePosition(ctrl.rawPositionNotifier.value());
    });
    // The paced position refreshes the whole timeline, including the length, while the raw one
    // above sends only the position.
    connect(&ctrl.positionNotifier, &NotifierBase::changed, this, [this, &ctrl] {
        if (!m_hasControls) return;
        MediaControlsTimeline t;
        const qint64 duration = durationOf(ctrl.currentSongNotifier.value());
        t.endMs = duration;
        t.positionMs = ctrl.positionNotifier.value();
        t.maxSeekMs = duration;
        _smtc->updateTimeline(t);
    });
}
