#pragma once
#include "platform/json.h"
#include "widgets/sparse_value.h"
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class Song;
// Songs are shared by reference: one object, many holders, so that a change
// of a mutable field (an offline path, the favourite flag) is seen by all.
using SongPtr = std::shared_ptr<Song>;
using SongList = QList<SongPtr>;

// The one record type for a track.
class Song {
public:
    struct Init {
        QString id;
        QString mediaKey;
        QString title;
        std::optional<QString> album, artist, addedBy;
        std::optional<QStringList> artist_es;
        std::optional<qint64> duration;
        std::optional<QString> genre;
        std::optional<QStringList> genre_es;
        std::optional<qint64> ratingCount;
        std::optional<QString> thumb;
        std::optional<double> userRating;
        std::optional<qint64> year;
        std::optional<QString> mediaKeyOffline, thumbOffline, offlineAudioQuality, offlineCoverQuality;
        std::optional<qint64> offlineAudioBytes, offlineCoverBytes;
        std::optional<QString> offlineDownloadedAt;
        std::optional<qint64> playCount;
        qint64 versionFavoriteCount = 0;
        bool isRecommendedVersion = false;
        std::optional<QString> recommendedVersionLabel, reason;
        std::optional<QStringList> reasons;
        std::optional<QString> audioFormat;
        std::optional<qint64> bitrateKbps, sourceBytes;
        bool isLossless = false;
        std::optional<bool> isPlayable;
    };

    explicit Song(Init init);
    static SongPtr make(Init init) { return std::make_shared<Song>(std::move(init)); }

    // Builds a song from a server map, a stored record or a remote payload.
    // A value of the wrong kind under a key used without conversion, or a
    // media/cover text that cannot become a URL, gives null (the reason in
    // `error`): the caller decides whether that loses one item or more.
    static SongPtr fromJson(const Json& map, QString* error = nullptr);
    // Maps a list of maps; an item that cannot be read is skipped with a log
    // line and the rest are kept. Non-map items are skipped too.
    static SongList listFromJson(const Json& list);
    // The stored form of a song: exactly 32 keys in a fixed order.
    Json toJson() const;
    static Json listToJson(const SongList& songs);

    QString reconstructedMediaKey() const;
    std::optional<QString> existingLocalPlaybackPath() const;

    const QString& mediaKey() const { return _realMediaKey; }
    void setMediaKey(const QString& key) { _realMediaKey = key; }

    // Fields, in declaration order. Those most songs leave empty are
    // Sparse (one pointer while empty): a library of 100,000 favourites
    // holds every song at once.
    Sparse<QString> addedAt;  // always absent
    std::optional<QString> album;
    std::optional<QString> artist;
    Sparse<QString> addedBy;
    std::optional<QStringList> artist_es;
    std::optional<qint64> duration;  // milliseconds
    Sparse<QString> genre;
    Sparse<QStringList> genre_es;
    QString id;
    Sparse<qint64> ratingCount;
    std::optional<QString> thumb;
    QString title;
    Sparse<double> userRating;
    Sparse<qint64> year;
    Sparse<QString> mediaKeyOffline;
    Sparse<QString> mediaKeyTemporary;
    Sparse<QString> thumbOffline;
    Sparse<QString> offlineAudioQuality;
    Sparse<QString> offlineCoverQuality;
    Sparse<qint64> offlineAudioBytes;
    Sparse<qint64> offlineCoverBytes;
    Sparse<QString> offlineDownloadedAt;
    Sparse<qint64> playCount;
    qint64 versionFavoriteCount = 0;
    bool isRecommendedVersion = false;
    Sparse<QString> recommendedVersionLabel;
    Sparse<QString> reason;
    Sparse<QStringList> reasons;
    std::optional<QString> audioFormat;
    Sparse<qint64> bitrateKbps;
    Sparse<qint64> sourceBytes;
    bool isLossless = false;
    bool isFavorite = false;
    std::optional<bool> isPlayable;
    Sparse<QString> mediaPartId;
    Sparse<QString> mediaPartSubId;

private:
    QString _realMediaKey;
};

// Two queues are the same when their ids joined with "," in order are equal.
QString songIdsKey(const SongList& songs);
// First entry with that id, or -1.
int indexOfSongId(const SongList& songs, const QString& id);
// One entry per id: each id stays at the place of its first occurrence and
// takes the record of its last one. Null entries are dropped.
SongList uniqueSongsById(const SongList& songs);
