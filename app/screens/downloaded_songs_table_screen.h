#pragma once
// "Canciones Descargadas": a maintenance page of the offline library. It
// lists the downloaded songs with whether their audio and cover files are
// present, and re-downloads or deletes a song's files.
#include "widgets/song.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;
class BusyRing;

class DownloadedSongsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setSongs(SongList songs);
    const SongList& songs() const { return m_songs; }
    void songChanged(const QString& id);
    // The downloaded cover of a row (read once per path; null when missing).
    QImage cover(int row) const;

private:
    SongList m_songs;
    mutable QHash<QString, QImage> m_covers;
};

class DownloadedSongDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The four marks at the end of a row, left to right.
    enum Mark { AudioMark, CoverMark, Redownload, Delete };
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    static QRect markRect(const QRect& row, Mark mark);
    // The tooltip of a mark for a song ("MP3 encontrado", ...).
    static QString tooltip(const Song& song, Mark mark);

Q_SIGNALS:
    void actionClicked(int row, int mark);
};

class DownloadedSongsTableScreen : public QWidget {
    Q_OBJECT
public:
    using SongsLoader = std::function<QCoro::Task<SongList>()>;
    explicit DownloadedSongsTableScreen(SongsLoader loadSongs, QWidget* parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    QString statusMessage() const { return m_statusMessage; }
    const SongList& allSongs() const { return m_allSongs; }
    const SongList& filteredSongs() const { return m_filteredSongs; }
    // The text in place of the list ("No hay canciones descargadas"), else empty.
    QString emptyText() const;
    QLineEdit* searchField() const { return m_search; }
    QToolButton* reloadButton() const { return m_reload; }
    // "Volver": leaves the page as Escape does.
    QToolButton* backButton() const { return m_back; }
    QListView* list() const { return m_view; }

    QCoro::Task<void> _loadSongs();
    QCoro::Task<void> _refreshSongState(SongPtr song);
    void _applySearchFilter();
    QCoro::Task<void> _redownload(SongPtr song);
    QCoro::Task<void> _deleteSong(SongPtr song);

Q_SIGNALS:
    void songsLoaded();
    void songOperationFinished(const QString& songId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _onDownloadsRefresh();
    void showState();
    void updateReloadButton();
    SongsLoader m_loadSongs;
    SongList m_allSongs;
    SongList m_filteredSongs;
    bool m_isLoading = true;
    QString m_statusMessage = QStringLiteral("Recolectando canciones...");
    QString m_searchQuery;
    int m_lastRevision = -1;
    // Loads may overlap (a new revision during a load); only the latest one
    // started sets the lists, so the page ends on the newest list.
    int m_loadGeneration = 0;
    // Songs with a re-download or delete under way: one operation per
    // song's files at a time.
    QSet<QString> m_busyIds;
    DownloadedSongsModel* m_model;
    QLineEdit* m_search;
    QToolButton* m_back = nullptr;
    QToolButton* m_reload;
    BusyRing* m_reloadRing;
    QStackedWidget* m_body;
    QLabel* m_status;
    QLabel* m_empty;
    QListView* m_view;
};
