#pragma once
// One playlist's page: the cover header with its buttons, reactions and
// action chips, the "Acerca de esta playlist" card, the owner's visibility
// and collaboration controls, and the songs (reorderable by the owner) with
// each row's download state. The state and the server work are
// PlaylistPageData's; this screen draws it and asks for the user's choices.
#include "platform/json.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class PlaylistPageData;
class PlaylistSongDelegate;
class RowDragReorder;
class SongListModel;
class SongListMenus;
class SwitchBox;
class CachedImage;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class PlaylistDetailScreen : public QWidget {
    Q_OBJECT
public:
    PlaylistDetailScreen(std::shared_ptr<Json> playlist, QString userId, std::function<void()> onChanged = {},
                         bool embedded = false, std::function<void()> onBack = {}, QWidget* parent = nullptr);
    ~PlaylistDetailScreen() override;

    PlaylistPageData* data() const { return m_data; }
    bool embedded() const { return m_embedded; }
    // Hands the page another playlist (the embedded page of a shell).
    void setPlaylist(std::shared_ptr<Json> playlist);

    // Parts tests and screenshots reach.
    QPushButton* button(const QString& tooltipOrText) const;
    QListView* songList() const { return m_list; }
    SongListModel* songModel() const { return m_model; }
    PlaylistSongDelegate* songDelegate() const { return m_delegate; }
    QWidget* metadataCard() const { return m_card; }
    QStringList hashtagChips() const;
    SwitchBox* visibilitySwitch() const { return m_visibility; }
    QLabel* visibilitySubtitle() const { return m_visibilitySubtitle; }
    QWidget* collaborationTile() const { return m_collabTile; }
    QString collaborationTileSubtitle() const;
    QWidget* progressRow() const { return m_progressRow; }
    QString progressText() const;
    QString titleText() const;
    QString ownerLineText() const;
    QString thumbsUpText() const;
    QString thumbsDownText() const;
    CachedImage* coverImage() const { return m_cover; }

    // The page's actions.
    void play();
    void shuffle();
    void share();
    QCoro::Task<void> _changePlaylistCover();
    QCoro::Task<void> _confirmDelete();
    QCoro::Task<void> _editPlaylistMetadata();
    QCoro::Task<void> _configureCollaboration();
    QCoro::Task<void> _showOwnerProfile();
    void openArtist(const QString& name);
    // Leaves the page the way its back button does.
    void goBack();

Q_SIGNALS:
    void refreshed();
    void left();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildHeader(QWidget* header);
    void layoutHeader();
    void refresh();
    void rebuildCard();
    void watchDownloads();
    void reacted(int tapped, int sent);

    PlaylistPageData* m_data;
    std::function<void()> m_onChanged;
    bool m_embedded;
    std::function<void()> m_onBack;

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressLabel = nullptr;
    QWidget* m_header = nullptr;
    CachedImage* m_cover = nullptr;
    QWidget* m_shade = nullptr;
    QPushButton* m_back = nullptr;
    QWidget* m_rightButtons = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_changeCover = nullptr;
    QPushButton* m_share = nullptr;
    QWidget* m_bottom = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_ownerLine = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_shuffle = nullptr;
    QPushButton* m_downloadAll = nullptr;
    QWidget* m_cardHolder = nullptr;
    QWidget* m_card = nullptr;
    QWidget* m_visibilityRow = nullptr;
    SwitchBox* m_visibility = nullptr;
    QLabel* m_visibilitySubtitle = nullptr;
    QWidget* m_collabTile = nullptr;
    QLabel* m_collabSubtitle = nullptr;
    QStackedWidget* m_songsStack = nullptr;
    QListView* m_list = nullptr;
    SongListModel* m_model = nullptr;
    PlaylistSongDelegate* m_delegate = nullptr;
    RowDragReorder* m_drag = nullptr;
    SongListMenus* m_menus = nullptr;
    QStringList m_chips;
    QString m_coverSource;
    QList<QMetaObject::Connection> m_downloadWatches;
};
