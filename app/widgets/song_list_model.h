#pragma once
#include "widgets/song.h"

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>

class ArtworkCacheProfile;

// The artists line of a song: its artist list without blank entries, joined
// with ", "; else the trimmed artist text; else "Artista desconocido".
QString songArtistsText(const Song& song);
// The cover address a list shows: the downloaded cover, else the remote one.
QString songCoverSource(const Song& song);

// A list of songs for any view. The list is replaced whole (setSongs), never
// changed in place; the current and favourite marks are kept by id.
class SongListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        ArtistsRole,
        CoverRole,     // cover address (text)
        DurationRole,  // milliseconds, 0 when unknown
        SongRole,      // SongPtr
        CurrentRole,   // bool: the playing song
        FavoriteRole,  // bool
    };

    explicit SongListModel(QObject* parent = nullptr);
    void setSongs(SongList songs);
    const SongList& songs() const { return m_songs; }
    SongPtr songAt(int row) const;
    SongPtr songAt(const QModelIndex& index) const { return songAt(index.row()); }

    void setCurrentSongId(const QString& id);
    QString currentSongId() const { return m_currentId; }
    void setFavoriteIds(QSet<QString> ids);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    SongList m_songs;
    QString m_currentId;
    QSet<QString> m_favoriteIds;
};

// Small decoded covers for painted rows: loaded on first paint through the
// artwork cache, kept in a bounded cache of thumbnails (the artwork cache's
// own limits hold for the full images), repainted when they arrive.
class SongCoverThumbnails : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxThumbnails = 300;
    explicit SongCoverThumbnails(QWidget* owner);
    // The thumbnail when ready (null otherwise); starts the load on a miss.
    QImage thumbnail(const QString& source, int pixelSize);
    bool hasFailed(const QString& source) const { return m_failed.contains(source); }
    int pendingCount() const { return int(m_pending.size()); }

Q_SIGNALS:
    void thumbnailReady(const QString& source);

private:
    QPointer<QWidget> m_owner;
    QCache<QString, QImage> m_cache;
    QSet<QString> m_pending;
    QSet<QString> m_failed;
};

// The painted song row: position (or the playing mark), cover, title over
// artists, favourite heart and the three-dot button. Clicks are reported by
// part; nothing in a row is a widget.
class SongRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 62;
    static constexpr int kIndexWidth = 34;
    static constexpr int kCoverSize = 44;
    static constexpr int kButtonWidth = 36;

    SongRowDelegate(QWidget* view, QColor accent);
    void setAccent(const QColor& accent) { m_accent = accent; }
    void setShowButtons(bool show) { m_showButtons = show; }

    enum class Part { None, Text, Favorite, Menu };
    static Part partAt(const QRect& row, QPoint point, bool withButtons = true);
    static QRect favoriteRect(const QRect& row);
    static QRect menuRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void rowActivated(const QModelIndex& index);
    void favoriteClicked(const QModelIndex& index);
    void menuClicked(const QModelIndex& index, QPoint globalPoint);

private:
    QPointer<QWidget> m_view;
    QColor m_accent;
    bool m_showButtons = true;
    SongCoverThumbnails* m_covers;
};
