#pragma once
#include "servicios/vexa_services.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class FoundSongsListModel;

// The songs the server recorded as found for the signed-in user, narrowed
// by origin tags and a text filter; a found song plays with the found songs
// after it as the queue. Embedded in other screens (the identification
// history tab, the library).
class FoundSongsHistoryView : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QCoro::Task<QList<FoundSongHistoryEntry>>()> load;
        std::function<QCoro::Task<void>(SongPtr song, int index, SongList queue)> play;
        // The history call and the playback controller.
        static Hooks defaults();
    };

    FoundSongsHistoryView(QMargins contentInsets, std::optional<QStringList> origins, Hooks hooks = Hooks::defaults(),
                          QWidget* parent = nullptr);
    ~FoundSongsHistoryView() override;

    // Loads the history (also the refresh action).
    QCoro::Task<void> _load();
    // The songs from the entry at `index` of the loaded list onwards,
    // leaving out entries without a song.
    SongList _playableQueueFrom(int index) const;
    // Plays the entry at `index` of the loaded list.
    QCoro::Task<void> playEntry(int index);

    bool isLoading() const { return m_loading; }
    const QList<FoundSongHistoryEntry>& entries() const { return m_entries; }
    // Positions in `entries()` of the entries the filter shows.
    QList<int> shownIndexes() const;
    void setFilterText(const QString& text);
    QString filter() const { return m_filter; }
    QMargins contentInsets() const { return m_insets; }
    std::optional<QStringList> origins() const { return m_origins; }

    static QString emptyText() { return QStringLiteral("Todavia no hay descubrimientos guardados."); }
    // Whether `entry` passes a filter already trimmed and lower-cased.
    static bool matchesFilter(const FoundSongHistoryEntry& entry, const QString& filter);
    // The entries kept by `origins` (trimmed, lower-cased; blank tags dropped;
    // none left keeps everything).
    static QList<FoundSongHistoryEntry> keepOrigins(const QList<FoundSongHistoryEntry>& entries,
                                                    const std::optional<QStringList>& origins);

Q_SIGNALS:
    void loaded();

private:
    void showState();
    void refreshShown();

    QMargins m_insets;
    std::optional<QStringList> m_origins;
    Hooks m_hooks;
    bool m_loading = true;
    QList<FoundSongHistoryEntry> m_entries;
    QString m_filter;
    int m_loadGeneration = 0;
    QStackedWidget* m_pages = nullptr;
    QLineEdit* m_filterBox = nullptr;
    QPushButton* m_clear = nullptr;
    QListView* m_list = nullptr;
    FoundSongsListModel* m_model = nullptr;
};
