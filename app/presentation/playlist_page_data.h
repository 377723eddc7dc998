#pragma once
// The state of one playlist's page without its widgets: the playlist map
// (shared with the screen that opened the page, edited in place), its songs
// with their offline paths, the owner, public and collaboration flags, the
// reactions, and the page's actions (visibility, reactions, cover, delete,
// metadata, collaboration, downloads, reorder, offline copy). Every step
// that resumes after waiting touches this object only while it exists.
#include "platform/json.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

class PlaylistPageData : public QObject {
    Q_OBJECT
public:
    PlaylistPageData(std::shared_ptr<Json> playlist, QString userId, QObject* parent = nullptr);

    // The opening sequence: the state from the map, one play counted, the
    // downloaded files marked, the reactions and (when the map has none) the
    // songs loaded. Nothing of it is awaited here.
    void open();
    // The page was handed another playlist: starts over when its id differs.
    void setPlaylist(std::shared_ptr<Json> playlist);

    const std::shared_ptr<Json>& playlist() const { return m_playlist; }
    const QString& userId() const { return m_userId; }
    const SongList& songs() const { return m_songs; }
    bool loadingSongs() const { return m_loadingSongs; }
    bool isOwner() const { return m_owner; }
    bool isPublic() const { return m_public; }
    bool isCollaborative() const { return m_collaborative; }
    const QString& collaborationMode() const { return m_mode; }
    int thumbsUp() const { return m_up; }
    int thumbsDown() const { return m_down; }
    int ownReaction() const { return m_mine; }
    bool downloadingAll() const { return m_downloadingAll; }
    int downloadTotal() const { return m_total; }
    int downloadDone() const { return m_done; }
    QString downloadText() const;
    const QString& highlightId() const { return m_highlightId; }
    void setHighlightId(const QString& id) { m_highlightId = id; }

    // Readers of the map.
    static std::optional<qint64> integerId(const Json& playlist);
    static bool readsPublic(const Json& playlist);
    QString displayName() const;
    QString ownerName() const;
    QString ownerKey() const;
    QString ownerLine() const;  // "Creado por @<owner> - <count> canciones"
    QString description() const;
    QStringList hashtags() const;
    QString coverUrl() const;
    static QString collaborationSubtitle(const QString& mode);
    // `url` with the query parameter t=<ms>, replacing an earlier t.
    static QString withCacheBuster(const QString& url, qint64 ms);

    // Steps of the page.
    void hydrateFromPlaylist();
    QCoro::Task<void> loadSongsIfNeeded();
    QCoro::Task<void> checkDownloadedSongs();
    QCoro::Task<void> loadReaction();
    QCoro::Task<void> onVisibilityChanged(bool value);
    QCoro::Task<void> reactToPlaylist(int value);
    // Uploads a picture checked when it was picked (checked_upload).
    QCoro::Task<void> changeCover(QByteArray checkedBytes, QString fileName);
    // True when the server deleted the playlist.
    QCoro::Task<bool> deletePlaylist();
    QCoro::Task<void> saveMetadata(QString name, QString description, QStringList hashtags);
    // After the collaboration sheet saved `mode`.
    void applyCollaboration(const QString& mode);
    QCoro::Task<void> downloadAll();
    QCoro::Task<void> downloadSong(SongPtr song);
    QCoro::Task<void> reorder(int from, int to);
    // Writes the offline copy of the map as it is now.
    static void savePlaylistJson(const Json& playlist);

Q_SIGNALS:
    void changed();
    // Something other screens should reload for (the page's onChanged).
    void playlistChanged();
    void message(const QString& text);
    // A stored reaction: the tapped value and the value sent (0: withdrawn).
    void reactionStored(int tapped, int sent);
    void deleted();

private:
    // The owner, public and collaboration state from the map.
    void readFlags();
    void setOfflinePathsFromFiles(Song& song) const;
    std::shared_ptr<Json> m_playlist;
    QString m_userId;
    SongList m_songs;
    bool m_loadingSongs = false;
    bool m_owner = false, m_public = false, m_collaborative = false;
    QString m_mode = QStringLiteral("ninguna");
    int m_up = 0, m_down = 0, m_mine = 0;
    bool m_downloadingAll = false;
    int m_total = 0, m_done = 0;
    QString m_highlightId;
};
