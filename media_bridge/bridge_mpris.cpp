// Linux side of the media controls bridge: an MPRIS2 player on the session
// bus under "org.mpris.MediaPlayer2.vexa", so desktop media keys, panels and
// playerctl see the current song and drive playback.
#include "vexa_media_bridge.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace {
const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.vexa");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Holds the reason for the latest failure. Initialize and create clear it first, so the pointer
// vexa_media_last_error hands out is good only until the next of those calls; a caller that keeps
// the text copies it.
std::string& lastError() {
    static std::string text;
    return text;
}
void fail(const QString& text) { lastError() = text.toStdString(); }

QString textOf(const char* s) { return s ? QString::fromUtf8(s) : QString(); }
}  // namespace

// The state both D-Bus adaptors read and the C functions below write. Requests from the bus leave
// through the two callbacks. What the host then reports comes back through setStatus, setPosition
// and setMetadata, and changes are announced from there.
class MprisPlayer : public QObject {
    Q_OBJECT
public:
    VexaMediaButtonCallback callback = nullptr;
    void* context = nullptr;
    VexaMediaSeekCallback seekCallback = nullptr;
    void* seekContext = nullptr;
    QVariantMap metadata;
    QString status = QStringLiteral("Paused");
    // After Stop the player shows "Stopped" until it plays again.
    bool stopped = false;
    // Once false, press and canSeek refuse and changed stays silent, even while the object is
    // still on the bus.
    bool enabled = true;
    // The bus name held, empty while unpublished; changed and unpublish both use it to tell
    // whether there is anyone to talk to.
    QString registeredName;
    QDBusObjectPath trackId{QStringLiteral("/org/mpris/MediaPlayer2/vexa/track/0")};

    void press(int button) {
        if (enabled && callback) callback(context, button);
    }
    bool canSeek() const { return enabled && seekCallback && lengthUs() > 0; }
    // Takes microseconds, holds them within the song and hands the callback milliseconds: 250 s
    // asked of a 200 s song becomes 200000. The stored position is left alone; it moves when the
    // host reports the new one through setPosition.
    void seekTo(qint64 us) {
        if (!canSeek()) return;
        us = std::clamp<qint64>(us, 0, lengthUs());
        seekCallback(seekContext, us / 1000);
    }
    // The length lives only in the metadata map, in microseconds. A missing entry reads as 0,
    // which makes canSeek false and leaves positionUs without an upper limit.
    qint64 lengthUs() const { return metadata.value(QStringLiteral("mpris:length")).toLongLong(); }

    // The position: the last one reported, advanced by the time since then
    // while playing (never past the song's end).
    qint64 positionUs() const {
        const qint64 us = clockUs();
        const qint64 length = lengthUs();
        return length > 0 ? std::min(us, length) : us;
    }
    void setPosition(qint64 us) {
        // A report far from where the clock put it is a jump: tell listeners.
        // The clock is not held at the song's length here: a song that plays
        // on past the length its entry gave is no jump at every report.
        const bool jumped = std::abs(us - clockUs()) > 1'000'000;
        m_positionUs = us;
        m_since.start();
        if (jumped) Q_EMIT seeked(us);
    }
    // The last reported position, advanced by the time since then while playing.
    qint64 clockUs() const {
        qint64 us = m_positionUs;
        // The timer is invalid until the first report or status change, and time spent paused is
        // not added.
        if (status == QLatin1String("Playing") && m_since.isValid()) us += m_since.nsecsElapsed() / 1000;
        return us;
    }
    void setStatus(const QString& text) {
        // Has to run while status still holds the old value: going from playing to paused 5 s
        // after a report of 10 s stores 15 s. With the new status already set, those 5 s would be
        // lost.
        m_positionUs = positionUs();  // the clock stops (or starts) here
        m_since.start();
        if (text == QLatin1String("Playing")) stopped = false;
        const QString shown = stopped ? QStringLiteral("Stopped") : text;
        const bool change = shown != playbackStatus();
        status = text;
        if (change) changed({{QStringLiteral("PlaybackStatus"), shown}});
    }
    QString playbackStatus() const { return stopped ? QStringLiteral("Stopped") : status; }
    // A paused song gets only the seek, as a pause button is sent just while playing. The status
    // field is left to the host's own report; the stopped flag covers it, so a later "Paused"
    // still shows as "Stopped".
    void stop() {
        if (status == QLatin1String("Playing")) press(VEXA_MEDIA_BUTTON_PAUSE);
        seekTo(0);
        if (!stopped) {
            stopped = true;
            changed({{QStringLiteral("PlaybackStatus"), playbackStatus()}});
        }
    }

    void setMetadata(const VexaMediaMetadata& m, qint64 lengthMs) {
        QVariantMap map;
        const QString title = textOf(m.title), artist = textOf(m.artist), album = textOf(m.album);
        const QString thumb = textOf(m.thumbnail);
        // Another song gets another track id, so a SetPosition meant for the
        // previous one is ignored.
        const QString key = title + QChar(1) + artist + QChar(1) + album + QChar(1) + thumb;
        if (key != m_trackKey) {
            m_trackKey = key;
            trackId = QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/vexa/track/") + QString::number(++m_tracks));
        }
        map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId));
        map.insert(QStringLiteral("xesam:title"), title);
        map.insert(QStringLiteral("xesam:artist"), QStringList{artist});
        map.insert(QStringLiteral("xesam:album"), album);
        map.insert(QStringLiteral("xesam:albumArtist"), QStringList{textOf(m.album_artist)});
        if (!thumb.isEmpty()) {
            const QUrl url(thumb);
            const bool isUrl = url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1;
            map.insert(QStringLiteral("mpris:artUrl"), isUrl ? thumb : QUrl::fromLocalFile(thumb).toString());
        }
        // The map is built anew, so a length of 0 or less leaves the entry out and CanSeek goes
        // out as false in the same signal.
        if (lengthMs > 0) map.insert(QStringLiteral("mpris:length"), qlonglong(lengthMs * 1000));
        metadata = map;
        changed({{QStringLiteral("Metadata"), metadata}, {QStringLiteral("CanSeek"), canSeek()}});
    }
    void setLength(qint64 lengthMs) {
        if (lengthMs > 0)
            metadata.insert(QStringLiteral("mpris:length"), qlonglong(lengthMs * 1000));
        else
            metadata.remove(QStringLiteral("mpris:length"));
        changed({{QStringLiteral("Metadata"), metadata}, {QStringLiteral("CanSeek"), canSeek()}});
    }
    // Tells listeners which properties changed (the position is polled).
    void changed(const QVariantMap& properties) {
        // Lets the setters run before publishing: create fills in the metadata while
        // registeredName is still empty, and nothing is sent.
        if (!enabled || registeredName.isEmpty()) return;
        // Qt does not send PropertiesChanged for an adaptor's properties by itself, so the signal
        // is put together by hand. Its last argument, the list of properties invalidated without a
        // value, is empty because the new values are included.
        QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << kPlayerInterface << properties << QStringList();
        QDBusConnection::sessionBus().send(signal);
    }
Q_SIGNALS:
    void seeked(qint64 positionUs);

private:
    qint64 m_positionUs = 0;
    QElapsedTimer m_since;
    QString m_trackKey;
    quint64 m_tracks = 0;
};

// Describes the application rather than the song. Raise and Quit do nothing, in line with CanRaise
// and CanQuit being false.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
public:
    explicit MprisRootAdaptor(MprisPlayer* player) : QDBusAbstractAdaptor(player) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Vexa"); }
    QString desktopEntry() const { return QStringLiteral("vexa_music"); }
    QStringList none() const { return {}; }
public Q_SLOTS:
    void Raise() {}
    void Quit() {}
};

// The player interface as MPRIS defines each call: Play and Pause only
// start or pause (a no-op when already so), PlayPause toggles, Stop pauses
// and returns to the start without leaving the bus, Seek and SetPosition
// move within the current song.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ one)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(double Volume READ one)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ enabled)
    Q_PROPERTY(bool CanGoPrevious READ enabled)
    Q_PROPERTY(bool CanPlay READ enabled)
    Q_PROPERTY(bool CanPause READ enabled)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayerAdaptor(MprisPlayer* player) : QDBusAbstractAdaptor(player), m_player(player) {
        // Passes the player's signal on as this adaptor's own, which is the one Qt relays to the
        // bus under the Player interface.
        connect(player, &MprisPlayer::seeked, this, &MprisPlayerAdaptor::Seeked);
    }
    QString playbackStatus() const { return m_player->playbackStatus(); }
    double one() const { return 1.0; }
    QVariantMap metadata() const { return m_player->metadata; }
    qlonglong position() const { return m_player->positionUs(); }
    bool enabled() const { return m_player->enabled; }
    bool canSeek() const { return m_player->canSeek(); }
    bool yes() const { return true; }
public Q_SLOTS:
    void Play() {
        // Decides by the raw status, not the shown one: after Stop, with the host reporting
        // "Paused", the listeners see "Stopped" and Play still sends the button.
        if (m_player->status != QLatin1String("Playing")) m_player->press(VEXA_MEDIA_BUTTON_PLAY);
    }
    void Pause() {
        if (m_player->status == QLatin1String("Playing")) m_player->press(VEXA_MEDIA_BUTTON_PAUSE);
    }
    void PlayPause() {
        m_player->press(m_player->status == QLatin1String("Playing") ? VEXA_MEDIA_BUTTON_PAUSE : VEXA_MEDIA_BUTTON_PLAY);
    }
    void Stop() { m_player->stop(); }
    void Next() { m_player->press(VEXA_MEDIA_BUTTON_NEXT); }
    void Previous() { m_player->press(VEXA_MEDIA_BUTTON_PREVIOUS); }
    // Relative: before the start goes to the start, past the end to the next song.
    void Seek(qlonglong offsetUs) {
        if (!m_player->canSeek()) return;
        // In a 200 s song at 195 s, an offset of +10 s gives 205 s and presses Next; at 4 s, an
        // offset of -10 s gives -6 s and seeks to 0. Landing exactly on the end is still a seek.
        const qint64 target = m_player->positionUs() + offsetUs;
        if (target > m_player->lengthUs())
            m_player->press(VEXA_MEDIA_BUTTON_NEXT);
        else
            m_player->seekTo(std::max<qint64>(0, target));
    }
    // Absolute, for the named track only and within its length.
    void SetPosition(const QDBusObjectPath& track, qlonglong positionUs) {
        if (!m_player->canSeek() || track.path() != m_player->trackId.path()) return;
        // A position outside the song is ignored here, not clamped as seekTo would do.
        if (positionUs < 0 || positionUs > m_player->lengthUs()) return;
        m_player->seekTo(positionUs);
    }
    void OpenUri(const QString&) {}
Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    // Not owned: the player is this adaptor's parent and deletes it.
    MprisPlayer* m_player;
};

struct VexaMediaControls {
    MprisPlayer* player = nullptr;
};

namespace {
void applyTimeline(MprisPlayer* p, const VexaMediaTimeline& t) {
    p->setPosition(qlonglong(t.position_ms) * 1000);
    const qint64 lengthUs = qint64(t.end_ms) * 1000;
    const auto current = p->metadata.value(QStringLiteral("mpris:length"));
    // The length is announced only when it appears, disappears or differs, so regular timeline
    // reports do not send the whole metadata each time. An end_ms of 200000 matches a stored
    // 200000000 and sends nothing; an end_ms of 0 removes a stored length.
    if ((t.end_ms > 0) != current.isValid() || (current.isValid() && current.toLongLong() != lengthUs))
        p->setLength(t.end_ms);
}

// Can be called twice: the cleared name makes the second call return at once, as when destroy
// follows a disable that has already left the bus.
void unpublish(MprisPlayer* p) {
    if (p->registeredName.isEmpty()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(p->registeredName);
    bus.unregisterObject(kObjectPath);
    p->registeredName.clear();
}
}  // namespace

extern "C" {

int vexa_media_bridge_version(void) { return VEXA_MEDIA_BRIDGE_VERSION; }

const char* vexa_media_last_error(void) { return lastError().c_str(); }

// Returns 0 when a player can be created and 1 otherwise, with the reason in lastError. The
// application is checked before the bus is touched.
int vexa_media_initialize(void) {
    lastError().clear();
    if (!QCoreApplication::instance()) {
        fail(QStringLiteral("no hay aplicación Qt en marcha"));
        return 1;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fail(QStringLiteral("sin bus de sesión: ") + bus.lastError().message());
        return 1;
    }
    return 0;
}

VexaMediaControls* vexa_media_create(const VexaMediaMetadata* metadata, const VexaMediaTimeline* timeline,
                                     VexaMediaButtonCallback callback, void* context) {
    lastError().clear();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fail(QStringLiteral("sin bus de sesión"));
        return nullptr;
    }
    auto* player = new MprisPlayer();
    player->callback = callback;
    player->context = context;
    // Both adaptors are children of the player, which is how ExportAdaptors finds them, and they
    // are deleted along with it. They have to exist before registerObject.
    new MprisRootAdaptor(player);
    new MprisPlayerAdaptor(player);
    if (metadata) player->setMetadata(*metadata, timeline ? timeline->end_ms : 0);
    if (timeline) player->setPosition(qlonglong(timeline->position_ms) * 1000);
    // The object goes up before the name is taken, so a program that reacts to the name appearing
    // finds a player already filled in behind it.
    if (!bus.registerObject(kObjectPath, player, QDBusConnection::ExportAdaptors)) {
        fail(QStringLiteral("no se pudo publicar el reproductor: ") + bus.lastError().message());
        delete player;
        return nullptr;
    }
    // A second copy of the client takes an instance name, as MPRIS allows.
    QString name = kServiceName;
    if (!bus.registerService(name)) {
        // With process id 4321 the name becomes "org.mpris.MediaPlayer2.vexa.instance4321".
        name = kServiceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            fail(QStringLiteral("no se pudo tomar el nombre en el bus: ") + bus.lastError().message());
            bus.unregisterObject(kObjectPath);
            delete player;
            return nullptr;
        }
    }
    // Set only once both registrations have succeeded; from here on changed sends signals and
    // unpublish has something to undo.
    player->registeredName = name;
    return new VexaMediaControls{player};
}

void vexa_media_update_metadata(VexaMediaControls* controls, const VexaMediaMetadata* metadata) {
    if (!controls || !metadata || !controls->player->enabled) return;
    // VexaMediaMetadata is applied without a length and setMetadata starts from an empty map, so
    // the current length is carried over, from microseconds back to milliseconds, until a timeline
    // brings another.
    const auto length = controls->player->metadata.value(QStringLiteral("mpris:length")).toLongLong() / 1000;
    controls->player->setMetadata(*metadata, length);
}

void vexa_media_update_timeline(VexaMediaControls* controls, const VexaMediaTimeline* timeline) {
    if (!controls || !timeline || !controls->player->enabled) return;
    applyTimeline(controls->player, *timeline);
}

void vexa_media_set_playback_status(VexaMediaControls* controls, int status) {
    if (!controls || !controls->player->enabled) return;
    // Any value other than VEXA_MEDIA_PLAYING counts as paused. "Stopped" comes only from a Stop
    // call on the bus.
    controls->player->setStatus(status == VEXA_MEDIA_PLAYING ? QStringLiteral("Playing") : QStringLiteral("Paused"));
}

void vexa_media_set_seek_callback(VexaMediaControls* controls, VexaMediaSeekCallback callback, void* context) {
    if (!controls) return;
    controls->player->seekCallback = callback;
    controls->player->seekContext = context;
    // Whether seeking is possible depends on the callback as well as the length, so setting or
    // clearing it is announced.
    controls->player->changed({{QStringLiteral("CanSeek"), controls->player->canSeek()}});
}

void vexa_media_update_position(VexaMediaControls* controls, int64_t position_ms) {
    if (!controls || !controls->player->enabled) return;
    controls->player->setPosition(qint64(position_ms) * 1000);
}

void vexa_media_disable(VexaMediaControls* controls) {
    if (!controls || !controls->player->enabled) return;
    controls->player->enabled = false;
    // The press that disables may still be inside the bus call: leave the
    // bus once that call has been answered.
    QPointer<MprisPlayer> player(controls->player);
    QMetaObject::invokeMethod(
        player, [player] { if (player) unpublish(player); }, Qt::QueuedConnection);
}

void vexa_media_destroy(VexaMediaControls* controls) {
    if (!controls) return;
    unpublish(controls->player);
    // Deletion waits for the event loop, since destroy may be reached from a callback that one of
    // the player's own methods is still running. The handle itself goes at once and must not be
    // used again.
    controls->player->deleteLater();
    delete controls;
}
}

#include "bridge_mpris.moc"
