#pragma once
// The painted row of a playlist page: (owner) drag handle, position, cover
// with the song's download state (progress veil or a green check), title
// over clickable artist names (and who added it, on collaborative lists of
// other users), the download button while the song is neither downloading
// nor downloaded, and the three-dot menu. Nothing in a row is a widget.
#include "widgets/song.h"

#include <QPointer>
#include <QStyledItemDelegate>

class SongCoverThumbnails;

// The artist names of a row: `artist_es` when not empty, else `artist` when
// not blank, else none (shown as "Artista desconocido").
QStringList playlistRowArtists(const Song& song);

class PlaylistSongDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 76;
    static constexpr int kHandleWidth = 36;
    static constexpr int kIndexWidth = 32;
    static constexpr int kCoverSize = 56;
    static constexpr int kButtonWidth = 40;

    PlaylistSongDelegate(QWidget* view, QColor accent);
    void setOwner(bool owner) { m_owner = owner; }
    void setCollaborative(bool on) { m_collaborative = on; }
    bool owner() const { return m_owner; }

    enum class Part { None, Row, Artist, Download, Menu };
    struct Hit {
        Part part = Part::None;
        QString artist;
    };
    Hit hitAt(const QRect& row, QPoint point, const Song& song) const;
    QRect downloadRect(const QRect& row) const;
    QRect menuRect(const QRect& row) const;
    // Whether the row offers its download button now.
    static bool offersDownload(const Song& song);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void rowActivated(const QModelIndex& index);
    void artistClicked(const QString& name);
    void downloadClicked(const QModelIndex& index);
    void menuClicked(const QModelIndex& index, QPoint globalPoint);

private:
    int textLeft(const QRect& row) const;
    QRect artistLine(const QRect& row) const;
    QPointer<QWidget> m_view;
    QColor m_accent;
    bool m_owner = false;
    bool m_collaborative = false;
    SongCoverThumbnails* m_covers;
};
