#pragma once
// The dialog that puts songs of an album or playlist card into one of the
// user's playlists, or into a new playlist made from them. It talks only to
// the callbacks it is given; `showAlbumSongPicker` binds them to the
// service and reports what was added.
#include "platform/json.h"
#include "platform/result.h"
#include "widgets/album_context_menu.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

class SeleccionarCancionesAlbumModal : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<QCoro::Task<Result<Json>>(QString userId)> loadPlaylists;
        std::function<QCoro::Task<bool>(QString userId, QString titulo, QString descripcion, QList<qint64> cancionesIds,
                                        bool publica)>
            createPlaylist;
        std::function<void(QList<qint64> songIds, std::optional<qint64> playlistId, std::optional<QString> newName)>
            onConfirm;
    };
    static constexpr int kCompactBelow = 390;

    SeleccionarCancionesAlbumModal(Json songs, QString userId, Callbacks callbacks, QWidget* parent = nullptr);

    // A song's or playlist's id: its `id` as text parsed as an integer, -1
    // when that fails.
    static qint64 idOf(const Json& map);
    // The song ids a playlist holds (its `canciones`: maps by their `id`,
    // other entries by themselves; entries that do not parse are left out).
    static QList<qint64> songIdsOf(const Json& playlist);

    const QList<qint64>& selectedSongIds() const { return _selectedSongIds; }
    std::optional<qint64> selectedPlaylistId() const { return _selectedPlaylistId; }
    bool createNew() const { return _createNew; }
    bool loadingPlaylists() const { return _loadingPlaylists; }
    bool allAlreadyInPlaylist() const { return _allAlreadyInPlaylist; }
    const Json& playlists() const { return _playlists; }
    bool confirmEnabled() const;
    // Whether row `row` is locked as already present in the chosen playlist.
    bool rowLocked(int row) const;
    bool rowTicked(int row) const;

    void setTicked(int row, bool ticked);
    // Chooses the drop-down entry for the playlist id.
    void choosePlaylist(qint64 playlistId);
    void toggleMode();
    QListWidget* songList() const { return m_songs; }
    QComboBox* playlistBox() const { return m_box; }
    QLineEdit* nameField() const { return m_name; }
    QCheckBox* publicBox() const { return m_public; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* modeButton() const { return m_mode; }
    QLabel* warning() const { return m_warning; }
    bool isCompact() const { return m_compact; }

    QCoro::Task<void> _loadPlaylists();
    QCoro::Task<void> confirmAlbumSelection();
    void close();

Q_SIGNALS:
    void playlistsLoaded();
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _verificarCancionesYaExisten();
    void refresh();
    void rebuildRows();
    Json m_offered;
    QString m_userId;
    Callbacks m_callbacks;
    QList<qint64> _selectedSongIds;
    std::optional<qint64> _selectedPlaylistId;
    bool _createNew = false;
    bool _newPlaylistPublic = false;
    Json _playlists = Json::array();
    bool _loadingPlaylists = true;
    bool _allAlreadyInPlaylist = false;
    bool m_compact = false;
    bool m_filling = false;
    bool m_busy = false;
    QStackedWidget* m_body = nullptr;
    QLabel* m_title = nullptr;
    QListWidget* m_songs = nullptr;
    QComboBox* m_box = nullptr;
    QLabel* m_warning = nullptr;
    QPushButton* m_mode = nullptr;
    QWidget* m_newBox = nullptr;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_public = nullptr;
    QPushButton* m_confirm = nullptr;
};

// Opens the picker over `songs` with the service's calls: the user's own
// playlists, creating one that holds the songs, and adding them one after
// another to a chosen playlist, then saying how many were added.
void showAlbumSongPicker(QWidget* context, Json songs, QString userId);
SeleccionarCancionesAlbumModal::Callbacks albumPickerServiceCallbacks(QWidget* context, QString userId);

// Opens the picker over `songs` and answers what the user chose: the songs
// and the existing playlist they go into, or no playlist when the picker
// made a new one holding them; none when it was dismissed. Songs for an
// existing playlist are left for the caller to add. This is the picker the
// album menu is given at start-up.
QCoro::Task<std::optional<AlbumContextMenuWrapper::Choice>> chooseAlbumSongs(QPointer<QWidget> context, Json songs,
                                                                             QString userId);
