/*
 * Declares the two dialog panels, one that puts a song into existing playlists and one that
 * creates a playlist, with the row data, model, delegate and picture button they use. In the
 * first, PlaylistRow values built from Json fill PlaylistRowsModel, which a QListView shows
 * through PlaylistRowDelegate, while cover images arrive separately through setCover. The second
 * keeps its form state in members and works through the submit and pickCover coroutines.
 */
#pragma once
// The widgets behind showAddToPlaylistDialog and showCreatePlaylistDialog
// (tests reach them through the navigator's top route).
#include "platform/json.h"
#include "utils/checked_upload.h"
#include "servicios/vexa_services.h"
#include "widgets/library_parts.h"
#include "widgets/playlist_dialogs.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>
#include <optional>
#include <vector>

// Forward declarations are enough because these classes appear here only as pointers; code that
// calls into them must include their headers itself.
class QCheckBox;
class QLineEdit;
class QListView;
class QStackedWidget;

// One playlist as a row of the add-to-playlist dialog.
struct PlaylistRow {
    Json map;
    std::optional<qint64> playlistId;  // none: the map's id is not a whole number
    QString title;
    qint64 songId = -1;  // the song's own id; -1 when it is not a whole number
    bool contained = false;
    bool owner = false;
    bool collaborative = false;
    int count = 0;
    QString cover;  // image source, empty for the fallback picture
    // Needs all three inputs: contained depends on the song and owner on the user, so a row is
    // good for that one pair and must be rebuilt for another.
    static PlaylistRow from(const Json& playlist, const Song& song, const QString& userId);
    QString subtitle() const;
};

class PlaylistRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Numbered above Qt::UserRole so they cannot collide with Qt's own roles such as DisplayRole.
    enum Role { SubtitleRole = Qt::UserRole + 1, ContainedRole, OwnerRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setRows(std::vector<PlaylistRow> rows);
    // No bounds check: i must be from 0 to rowCount() - 1. The reference points into m_rows, so it
    // holds only while that vector is unchanged.
    const PlaylistRow& row(int i) const { return m_rows[size_t(i)]; }
    void setCover(const QString& source, const QImage& image);
    QImage cover(int row) const;

private:
    std::vector<PlaylistRow> m_rows;
    // Keyed by image source, not by row number, so rows with the same source share one image.
    QHash<QString, QImage> m_covers;
};

class PlaylistRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Plain public values: assigning them neither repaints nor lays out the view, so whoever
    // changes them must trigger that.
    AddToPlaylistDialogSizing sizing;
    int cellWidth = 200;
};

class AddToPlaylistDialog : public SurfacePanel {
    Q_OBJECT
public:
    AddToPlaylistDialog(SongPtr song, QString userId, std::function<void()> onUpdated, QWidget* parent = nullptr);
    void applySizing(const AddToPlaylistDialogSizing& sizing);
    const AddToPlaylistDialogSizing& sizing() const { return m_sizing; }
    bool isLoading() const;
    bool hasError() const;
    // The text shown in place of the grid (error or empty list), else empty.
    QString bodyText() const;
    int rowCount() const;
    const PlaylistRow& row(int i) const;
    QListView* grid() const;
    void activateRow(int index);

Q_SIGNALS:
    void loadFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> load();
    void loadCovers();
    // The source is taken by value because a coroutine keeps its parameters in its frame; a
    // reference could dangle after the first co_await.
    QCoro::Task<void> loadCover(QString source);
    void updateGrid();
    void closeDialog();
    VexaServicePtr m_api;
    SongPtr m_song;
    QString m_userId;
    // May be empty, as showAddToPlaylistDialog defaults it to {}; calling an empty std::function
    // throws, so test it first.
    std::function<void()> m_onUpdated;
    bool m_loading = true;
    bool m_error = false;
    AddToPlaylistDialogSizing m_sizing;
    QStackedWidget* m_body;
    QLabel* m_message;
    QListView* m_view;
    PlaylistRowsModel* m_model;
    PlaylistRowDelegate* m_delegate;
};

// The square picture button of the create dialog.
class CoverTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit CoverTile(QWidget* parent = nullptr);
    void setPath(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    QImage m_image;
};

class CreatePlaylistDialog : public SurfacePanel {
    Q_OBJECT
public:
    static constexpr int kNameMaxLength = 255;
    CreatePlaylistDialog(SongList songs, QString userId, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool isBusy() const { return m_busy; }
    QString coverPath() const;
    QCoro::Task<void> submit();

private:
    QCoro::Task<void> pickCover();
    void setBusy(bool busy);
    void finish(bool created);
    VexaServicePtr m_api;
    SongList m_songs;
    QString m_userId;
    bool m_busy = false;
    QString m_coverPath;
    // Starts empty, which keeps "no picture" distinct from a picture without content.
    std::optional<checked_upload::Picture> m_coverPicture;
    CoverTile* m_cover;
    QLineEdit* m_name;
    QLabel* m_nameError;
    QCheckBox* m_public;
    QCheckBox* m_collaborative;
    QPushButton* m_cancel;
    QPushButton* m_create;
    BusyRing* m_spinner;
};
