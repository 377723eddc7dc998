#pragma once
#include "platform/json.h"
#include "platform/result.h"
#include "widgets/app_dialog_card.h"
#include "widgets/repeat_mode.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <optional>

class AppNavigator;
class CachedImage;
class QListView;
class QScrollArea;
class QToolButton;
class SongListMenus;
class SongListModel;
class SongPreviewCard;

// What someone shared with the user (the server's share map "enlace": a
// song, a playlist, a yearly review or anything else): who shared it, the
// cover, title, artist and message, and what can be done with it.
//
// A song can be tried in the main player ("Probar"): the listener's playback
// state is saved once, the shared song plays alone, and "Volver a mi
// musica", "Cerrar" or the back action bring the saved queue back exactly
// (songs, index, position, shuffle, repeat, volume, playing or paused) and
// write the queue file without the user-data report. While this device
// controls another one, a try-out plays on this device only and undoing it
// just pauses it here: the other device's music is never touched.
//
// A playlist can be added to the library as a copy, marked as a favourite or
// downloaded (the download goes on after the dialog closes), and each of its
// songs can be tried the same way.
class SharedContentDialog : public AppDialogCard {
    Q_OBJECT
public:
    static inline const QString kPageFailed = QStringLiteral("No se pudo abrir la página compartida.");
    static inline const QString kNoPlaylistId =
        QStringLiteral("Esta playlist compartida no incluye un identificador válido");
    static constexpr int kSnackMs = 4000;

    explicit SharedContentDialog(const Json& link, QWidget* parent = nullptr);
    ~SharedContentDialog() override;

    QString kind() const { return m_kind; }
    QString itemTitle() const { return m_title; }
    QString itemArtist() const { return m_artist; }
    QString coverUrl() const;
    // The shared song as the link describes it (a song share only).
    SongPtr song() const { return m_song; }
    // The songs of a shared playlist, in order.
    const Json& playlistSongs() const { return m_songs; }
    QPushButton* playButton() const { return m_play; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* closeButton() const { return m_closeButton; }
    QToolButton* pageButton() const { return m_page; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* favoriteButton() const { return m_favorite; }
    QPushButton* downloadButton() const { return m_download; }
    QListView* songList() const { return m_list; }
    // The shared song's card, heard in place (a song with an id, once the
    // user's id is known).
    SongPreviewCard* songCard() const { return m_card; }

    QString userId() const { return m_userId; }
    bool isBusy() const { return m_busy; }
    bool isPlaylistBusy() const { return m_playlistBusy; }
    bool isTried() const { return m_tried; }
    bool hasSnapshot() const { return m_savedQueue.has_value(); }

    // Plays one shared song map alone as the main queue (the snapshot is
    // taken before the first try-out only).
    QCoro::Task<void> _play(Json songMap);
    // Puts the snapshot back; a failure reaches the caller and keeps the
    // snapshot and the tried state, so it can be asked again.
    QCoro::Task<Result<Unit>> _restoreQueue();
    // Restores when a try-out is owed, then closes; stays open when the
    // restore failed.
    QCoro::Task<void> _close();
    QCoro::Task<void> _favoritePlaylist();
    QCoro::Task<void> _copyPlaylist();
    QCoro::Task<void> _downloadPlaylist();
    // Opens the share's web page when it is an https address with a host;
    // anything else shows kPageFailed.
    void openSharedPage();

Q_SIGNALS:
    // The signed-in user's id has arrived.
    void userIdLoaded();
    // A try-out, restore or playlist action has finished.
    void actionFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void fitScrollToContent();
    void tell(const QString& text);
    QCoro::Task<void> loadUser();
    QPushButton* makeButton(const QString& text, const QString& icon, int style);

    QString m_kind, m_title, m_artist, m_url;
    Json m_content;
    Json m_songs = Json::array();
    SongPtr m_song;
    CachedImage* m_cover = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_closeButton = nullptr;
    QToolButton* m_page = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_favorite = nullptr;
    QPushButton* m_download = nullptr;
    QListView* m_list = nullptr;
    SongListModel* m_model = nullptr;
    SongListMenus* m_menus = nullptr;
    QWidget* m_cardSlot = nullptr;
    SongPreviewCard* m_card = nullptr;
    QScrollArea* m_scroll = nullptr;
    bool m_fitLater = false;

    QString m_userId;
    bool m_busy = false;
    bool m_playlistBusy = false;
    bool m_tried = false;
    // The try-out played here while another device was under control: undoing
    // it pauses this device only.
    bool m_triedBesideRemote = false;
    std::optional<SongList> m_savedQueue;
    int m_savedIndex = 0;
    qint64 m_savedPositionMs = 0;
    bool m_savedPlaying = false;
    bool m_savedShuffle = false;
    std::optional<RepeatMode> m_savedRepeatMode;
    double m_savedVolume = 1.0;
};

// Opens the dialog on `navigator` (not dismissed by a tap outside it) and
// completes when it closes.
QCoro::Task<void> showSharedContentDialog(AppNavigator* navigator, Json link);
