#pragma once
#include <QWidget>

class QStackedLayout;
class VexaMobileSegmentedControl;
class FollowingMusicFeed;
class ExplorarScreen;
class PeopleDiscoveryScreen;

// The social place: the following feed, explore and people, switched by a
// segmented control. All three pages are built (and start loading) at once
// and stay alive while another one shows, keeping their scroll positions,
// search text and lists. The place itself paints nothing behind them.
class SocialExploreScreen : public QWidget {
    Q_OBJECT
public:
    explicit SocialExploreScreen(QString userId, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }
    int segment() const { return m_segment; }
    // The segmented control's choice; choosing the shown segment does nothing.
    void selectSegment(int index);
    VexaMobileSegmentedControl* segments() const { return m_control; }
    FollowingMusicFeed* feed() const { return m_feed; }
    ExplorarScreen* explore() const { return m_explore; }
    PeopleDiscoveryScreen* people() const { return m_people; }

Q_SIGNALS:
    void segmentChanged(int index);

private:
    QString m_userId;
    int m_segment = 0;
    VexaMobileSegmentedControl* m_control = nullptr;
    QStackedLayout* m_stack = nullptr;
    FollowingMusicFeed* m_feed = nullptr;
    ExplorarScreen* m_explore = nullptr;
    PeopleDiscoveryScreen* m_people = nullptr;
};
