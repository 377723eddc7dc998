/*
 * Wraps a C library, loaded at run time, as a MediaControlsBridge. initialize loads it, looks up
 * its functions and starts it; create then makes the controls, and the update calls do nothing
 * until that handle exists. Outgoing text and times are turned into the library's C structs for
 * the length of one call. Presses and seeks come back through static functions that take the
 * bridge object as their context and pass the event to the stored handler.
 */
#include "reproductores/media_controls_bridge.h"
#include "media_bridge/vexa_media_bridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {
// Keeps the UTF-8 copies alive while the bridge reads them.
struct MetadataText {
    QByteArray title, artist, album, albumArtist, thumbnail;
    bool hasThumbnail = false;
    explicit MetadataText(const MediaControlsMetadata& m)
        : title(m.title.toUtf8()), artist(m.artist.toUtf8()), album(m.album.toUtf8()),
          albumArtist(m.albumArtist.toUtf8()), thumbnail(m.thumbnail.value_or(QString()).toUtf8()),
          hasThumbnail(m.thumbnail.has_value()) {}
    // The struct holds bare pointers into this object's arrays, so the MetadataText has to be a
    // named local that outlives the library call. A null thumbnail means there is none, while an
    // empty one stays an empty string.
    VexaMediaMetadata value() const {
        return {title.constData(), artist.constData(), album.constData(), albumArtist.constData(),
                hasThumbnail ? thumbnail.constData() : nullptr};
    }
};

// The last field tells a missing limit from a real zero: no maxSeekMs gives 0 with flag 0, a
// maxSeekMs of 0 gives 0 with flag 1.
VexaMediaTimeline timelineOf(const MediaControlsTimeline& t) {
    return {t.startMs, t.endMs, t.positionMs, t.minSeekMs, t.maxSeekMs.value_or(0), t.maxSeekMs ? 1 : 0};
}

class NativeMediaControlsBridge : public MediaControlsBridge {
public:
    explicit NativeMediaControlsBridge(QString path) : m_library(std::move(path)) {}
    ~NativeMediaControlsBridge() override {
        // The library stays loaded: the controls live as long as the process.
        if (m_controls && m_destroy) m_destroy(m_controls);
    }

    QString initialize() override {
        if (!m_library.load()) return QStringLiteral("no se pudo cargar el puente de controles multimedia: ") + m_library.errorString();
        auto resolve = [this](const char* name) { return m_library.resolve(name); };
        m_version = reinterpret_cast<int (*)()>(resolve("vexa_media_bridge_version"));
        m_init = reinterpret_cast<int (*)()>(resolve("vexa_media_initialize"));
        m_error = reinterpret_cast<const char* (*)()>(resolve("vexa_media_last_error"));
        m_create = reinterpret_cast<decltype(m_create)>(resolve("vexa_media_create"));
        m_metadata = reinterpret_cast<decltype(m_metadata)>(resolve("vexa_media_update_metadata"));
        m_timeline = reinterpret_cast<decltype(m_timeline)>(resolve("vexa_media_update_timeline"));
        m_status = reinterpret_cast<decltype(m_status)>(resolve("vexa_media_set_playback_status"));
        m_disable = reinterpret_cast<decltype(m_disable)>(resolve("vexa_media_disable"));
        m_destroy = reinterpret_cast<decltype(m_destroy)>(resolve("vexa_media_destroy"));
        // Optional: a bridge without them offers no seeking.
        m_seekCallback = reinterpret_cast<decltype(m_seekCallback)>(resolve("vexa_media_set_seek_callback"));
        m_position = reinterpret_cast<decltype(m_position)>(resolve("vexa_media_update_position"));
        // The seek callback and position functions are left out of this check, so every use of
        // those two tests its pointer first.
        if (!m_version || !m_init || !m_error || !m_create || !m_metadata || !m_timeline || !m_status || !m_disable ||
            !m_destroy)
            return QStringLiteral("el puente de controles multimedia está incompleto");
        // Compared before any other library function is called, since the signatures cast above
        // only hold for the version this was built against.
        if (m_version() != VEXA_MEDIA_BRIDGE_VERSION)
            return QStringLiteral("versión del puente de controles multimedia no compatible: ") +
                   QString::number(m_version());
        if (m_init() != 0) return QStringLiteral("el puente de controles multimedia falló: ") + lastError();
        return QString();
    }

    bool create(const MediaControlsMetadata& metadata, const MediaControlsTimeline& timeline,
                std::function<void(MediaControlsButton)> onButton, QString* error) override {
        // Still null when initialize has not run or could not load the library.
        if (!m_create) {
            if (error) *error = QStringLiteral("puente no inicializado");
            return false;
        }
        // Stored before m_create runs, so that a press reported as soon as the controls exist
        // already finds its handler. The library keeps `this` as context, so the object must stay
        // at its address while the controls live.
        m_onButton = std::move(onButton);
        const MetadataText text(metadata);
        const VexaMediaMetadata m = text.value();
        const VexaMediaTimeline t = timelineOf(timeline);
        m_controls = m_create(&m, &t, &NativeMediaControlsBridge::pressed, this);
        if (!m_controls) {
            if (error) *error = QStringLiteral("no se pudieron crear los controles multimedia: ") + lastError();
            return false;
        }
        // A seek handler given before the controls existed was only stored by setSeekHandler; it
        // is registered here.
        if (m_onSeek && m_seekCallback) m_seekCallback(m_controls, &NativeMediaControlsBridge::seekRequested, this);
        return true;
    }
    void setSeekHandler(std::function<void(qint64)> onSeek) override {
        m_onSeek = std::move(onSeek);
        // An empty handler registers a null callback in place of seekRequested, which withdraws
        // seeking.
        if (m_controls && m_seekCallback)
            m_seekCallback(m_controls, m_onSeek ? &NativeMediaControlsBridge::seekRequested : nullptr, this);
    }
    void updatePosition(qint64 positionMs) override {
        if (m_controls && m_position) m_position(m_controls, positionMs);
    }
    void updateMetadata(const MediaControlsMetadata& metadata) override {
        if (!m_controls) return;
        const MetadataText text(metadata);
        const VexaMediaMetadata m = text.value();
        m_metadata(m_controls, &m);
    }
    void updateTimeline(const MediaControlsTimeline& timeline) override {
        if (!m_controls) return;
        const VexaMediaTimeline t = timelineOf(timeline);
        m_timeline(m_controls, &t);
    }
    void setPlaying(bool playing) override {
        if (m_controls) m_status(m_controls, playing ? VEXA_MEDIA_PLAYING : VEXA_MEDIA_PAUSED);
    }
    void disable() override {
        if (m_controls) m_disable(m_controls);
    }

private:
    // The number comes from C and is range-checked before the cast: 0 is play, 9 is channelDown,
    // and -1 or 10 is dropped. The library's codes must follow the order of MediaControlsButton,
    // and a value added after channelDown needs this bound moved.
    static void pressed(void* context, int button) {
        auto* self = static_cast<NativeMediaControlsBridge*>(context);
        if (button < 0 || button > int(MediaControlsButton::channelDown) || !self->m_onButton) return;
        self->m_onButton(MediaControlsButton(button));
    }
    static void seekRequested(void* context, int64_t positionMs) {
        auto* self = static_cast<NativeMediaControlsBridge*>(context);
        if (self->m_onSeek) self->m_onSeek(qint64(positionMs));
    }
    // Empty while the library's error function has not been resolved.
    QString lastError() const { return m_error ? QString::fromUtf8(m_error()) : QString(); }

    QLibrary m_library;
    VexaMediaControls* m_controls = nullptr;
    std::function<void(MediaControlsButton)> m_onButton;
    std::function<void(qint64)> m_onSeek;
    // All the pointers start null, and the null tests above rely on that to know what is
    // available.
    void (*m_seekCallback)(VexaMediaControls*, VexaMediaSeekCallback, void*) = nullptr;
    void (*m_position)(VexaMediaControls*, int64_t) = nullptr;
    int (*m_version)() = nullptr;
    int (*m_init)() = nullptr;
    const char* (*m_error)() = nullptr;
    VexaMediaControls* (*m_create)(const VexaMediaMetadata*, const VexaMediaTimeline*, VexaMediaButtonCallback,
                                   void*) = nullptr;
    void (*m_metadata)(VexaMediaControls*, const VexaMediaMetadata*) = nullptr;
    void (*m_timeline)(VexaMediaControls*, const VexaMediaTimeline*) = nullptr;
    void (*m_status)(VexaMediaControls*, int) = nullptr;
    void (*m_disable)(VexaMediaControls*) = nullptr;
    void (*m_destroy)(VexaMediaControls*) = nullptr;
};
}  // namespace

// Only a base name without suffix: QLibrary tries the platform's own prefix and suffix when
// loading.
QString MediaControlsBridge::defaultLibraryPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vexa_media_bridge"));
}

std::unique_ptr<MediaControlsBridge> MediaControlsBridge::native(const QString& path) {
    return std::make_unique<NativeMediaControlsBridge>(path.isEmpty() ? defaultLibraryPath() : path);
}
