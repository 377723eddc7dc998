#pragma once
#include "platform/json.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class SongCoverThumbnails;

// The results of an imported outside playlist: which of its tracks the
// catalogue has, played one at a time, marked as favourites one by one or
// all at once, with the song menu on each. Only the available items are
// listed; every index is an index into `playable()`.
class SpotifyPlaylistScreen : public QWidget {
    Q_OBJECT
public:
    // What the page calls outside itself; tests replace single calls.
    struct Calls {
        std::function<QCoro::Task<QString>()> userId;
        std::function<QCoro::Task<std::optional<SongList>>(QString userId)> loadFavorites;
        // Answer whether the change was made.
        std::function<QCoro::Task<bool>(SongPtr song, QString userId)> addFavorite;
        std::function<QCoro::Task<bool>(SongPtr song, QString userId)> removeFavorite;
        std::function<QCoro::Task<void>(SongPtr song)> play;
        static Calls forApp();
    };

    explicit SpotifyPlaylistScreen(Json canciones, QWidget* parent = nullptr);
    SpotifyPlaylistScreen(Json canciones, Calls calls, QWidget* parent = nullptr);

    QList<Json> playable() const;
    int totalCount() const;
    // The song of an available item (`forAddAll`: the title falls back to "").
    static SongPtr songOf(const Json& item, bool withDuration, bool forAddAll = false);
    static QString titleOf(const Json& item);
    static QString subtitleOf(const Json& item);

    QString headerText() const;
    std::optional<int> currentIndex() const { return m_currentIndex; }
    bool favoritesLoaded() const { return m_favoritesLoaded; }
    bool isAddingAll() const { return m_addingAll; }
    int addedCount() const { return m_addedCount; }
    const QSet<QString>& favoriteIds() const { return m_favoriteIds; }
    QPushButton* addAllButton() const { return m_addAll; }
    QProgressBar* addAllProgress() const { return m_progress; }
    QListView* list() const { return m_list; }
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* playPauseButton() const { return m_playPause; }
    QPushButton* nextButton() const { return m_next; }
    QWidget* playerBar() const { return m_bar; }

    QCoro::Task<void> _play(int index);
    QCoro::Task<void> _toggleFavorite(int index);
    QCoro::Task<void> _addAllFavorites();
    QCoro::Task<void> _openContextMenu(int index);
    QCoro::Task<void> _loadFavorites();

Q_SIGNALS:
    void favoritesReady();
    void favoriteToggled(int index);
    void addAllFinished(int added, int failed);

private:
    void refresh();
    Json m_canciones;
    Calls m_calls;
    std::optional<int> m_currentIndex;
    bool m_addingAll = false;
    int m_addedCount = 0;
    bool m_favoritesLoaded = false;
    QSet<QString> m_favoriteIds;
    QSet<int> m_pendingHearts;

    QLabel* m_header;
    QPushButton* m_addAll;
    QProgressBar* m_progress;
    QListView* m_list;
    QStandardItemModel* m_model;
    QWidget* m_bar;
    QPushButton* m_playPause;
    QLabel* m_barTitle;
    QPushButton* m_previous;
    QPushButton* m_next;
    QPushButton* m_stop;
};

// A row of the imported results: number, cover, title over subtitle, the
// heart and the "more" button.
class ImportedTrackDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, CoverRole, IdRole, FavoriteRole, CurrentRole, ReadyRole };
    ImportedTrackDelegate(QWidget* view, QColor primary);
    static QRect heartRect(const QRect& row);
    static QRect moreRect(const QRect& row);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void rowClicked(int row);
    void heartClicked(int row);
    void moreClicked(int row);

private:
    QPointer<QWidget> m_view;
    QColor m_primary;
    SongCoverThumbnails* m_covers;
};
