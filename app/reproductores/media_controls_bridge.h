#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// What the client hands to the system media controls and gets back from
// them, independent of how they are reached.
struct MediaControlsMetadata {
    QString title, artist, album, albumArtist;
    std::optional<QString> thumbnail;  // a cover URL or a local file path
    bool operator==(const MediaControlsMetadata&) const = default;
};

struct MediaControlsTimeline {
    qint64 startMs = 0, endMs = 0, positionMs = 0, minSeekMs = 0;
    std::optional<qint64> maxSeekMs;
    bool operator==(const MediaControlsTimeline&) const = default;
};

enum class MediaControlsButton { play, pause, next, previous, fastForward, rewind, stop, record, channelUp, channelDown };

// The bridge's roles. The real one is the native bridge library, loaded at
// run time; tests put a recording one in its place.
class MediaControlsBridge {
public:
    virtual ~MediaControlsBridge() = default;
    // Empty text on success, else the reason.
    virtual QString initialize() = 0;
    // Creates the controls (enabled); false with the reason in `error`.
    virtual bool create(const MediaControlsMetadata& metadata, const MediaControlsTimeline& timeline,
                        std::function<void(MediaControlsButton)> onButton, QString* error) = 0;
    virtual void updateMetadata(const MediaControlsMetadata& metadata) = 0;
    virtual void updateTimeline(const MediaControlsTimeline& timeline) = 0;
    virtual void setPlaying(bool playing) = 0;
    virtual void disable() = 0;
    // Seeking and the live position, where the system controls offer them
    // (the MPRIS player); elsewhere these do nothing.
    virtual void setSeekHandler(std::function<void(qint64 positionMs)> onSeek) { (void)onSeek; }
    virtual void updatePosition(qint64 positionMs) { (void)positionMs; }

    // The bridge library at `path` (the library's base name in the app's
    // folder when empty).
    static std::unique_ptr<MediaControlsBridge> native(const QString& path = QString());
    static QString defaultLibraryPath();
};
