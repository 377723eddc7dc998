#pragma once
#include "platform/json.h"
#include "widgets/accent_followers.h"
#include "widgets/song.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class ExploreData;
#include "screens/home_strips.h"
class QLabel;
class QVBoxLayout;
class SongListModel;

// The explore page: a strip of popular artists, a hero banner and a strip
// of trending songs. One scrolling column below a told width of 980; from
// 980 the desktop page frame with the two panels side by side when its body
// is at least 1040 wide.
class ExplorarScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 1040;
    explicit ExplorarScreen(QString userId, QWidget* parent = nullptr);
    ~ExplorarScreen() override;
    QString userId() const { return m_userId; }
    ExploreData* data() const { return m_data; }
    bool isWideLayout() const { return m_wide; }
    HorizontalStripView* artistsView() const { return m_artistsView; }
    HorizontalStripView* trendsView() const { return m_trendsView; }
    // The songs a tap plays from: the strip's songs that have an id.
    SongList trendsQueue() const;
    void _openArtist(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QScrollArea* pullToRefresh(QScrollArea* scroll);
    void refresh();
    QColor accent() const;
    QWidget* buildColumns();
    void playAt(int row);
    // What the strips were built from: a refresh with the same key only
    // updates their marks.
    QString shownKey() const;

    QString m_userId;
    ExploreData* m_data;
    bool m_wide = false;
    bool m_built = false;
    int m_sideBySide = -1;
    QWidget* m_root = nullptr;
    QPointer<QVBoxLayout> m_artistsHost;
    QPointer<QVBoxLayout> m_exploreHost;
    QPointer<HorizontalStripView> m_artistsView;
    QPointer<HorizontalStripView> m_trendsView;
    QPointer<SongListModel> m_trendsModel;
    SongList m_stripSongs;
    QString m_shownKey;
    std::pair<QVBoxLayout*, QVBoxLayout*> m_builtHosts{nullptr, nullptr};
    // What is drawn in the accent, recoloured when it changes.
    AccentFollowers m_followers;
};
