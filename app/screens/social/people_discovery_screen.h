#pragma once
#include "platform/json.h"
#include "widgets/deferred_rebuild.h"

#include <QWidget>

class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QTimer;
class PersonCard;

// Public profiles as a grid of cards with a debounced search: open a
// profile, write to the person, change the friendship and follow or
// unfollow, each from the card.
class PeopleDiscoveryScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, Empty, Grid };
    static constexpr int kSearchDelayMs = 320;
    static constexpr int kMaxColumnWidth = 420;
    static constexpr int kGap = 12;
    static constexpr int kCardHeight = 214;
    static inline const QString kLoadFailed = QStringLiteral("No pudimos cargar las personas disponibles.");

    explicit PeopleDiscoveryScreen(QString userId, QWidget* parent = nullptr);

    View view() const { return m_view; }
    const Json& profiles() const { return m_profiles; }
    QLineEdit* searchField() const { return m_search; }
    QTimer* searchTimer() const { return m_debounce; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QList<PersonCard*> cards() const { return m_cards; }
    int columns() const { return m_columns; }
    // As many columns as fit `width` with none wider than kMaxColumnWidth.
    static int columnsFor(int width);
    void load(const QString& query = QString());
    void toggleFollow(int index);
    void toggleFriend(int index);

Q_SIGNALS:
    void loadFinished();
    // Every answer of a load, also one dropped for a newer load (`applied` false).
    void answerArrived(bool applied);
    void actionFinished(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showView(View view);
    void rebuildGrid();
    int gridWidth() const;
    QString m_userId;
    Json m_profiles = Json::array();
    View m_view = View::Loading;
    int m_generation = 0;
    int m_columns = 1;
    QLineEdit* m_search = nullptr;
    QTimer* m_debounce = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorText = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_gridHost = nullptr;
    QGridLayout* m_grid = nullptr;
    QScrollArea* m_scroll = nullptr;
    QList<PersonCard*> m_cards;
    DeferredRebuild m_rebuild;
};

// One person's card: cover, avatar, name, handle, identity song and the
// message, friendship and follow buttons; the buttons share the name's row
// from kWideFrom wide up, and get a row of their own below that.
class PersonCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 390;
    PersonCard(const Json& profile, QWidget* parent = nullptr);
    void setProfile(const Json& profile);
    bool isWide() const { return m_wide; }
    QWidget* messageButton() const { return m_message; }
    QWidget* friendButton() const { return m_friend; }
    QWidget* followButton() const { return m_follow; }
    QString nameText() const;
    QString handleText() const;

    // Tooltip, symbol and action of the friendship button for a map.
    struct FriendState {
        QString toolTip, icon, action;
    };
    static FriendState friendState(const Json& amistad);

Q_SIGNALS:
    void openRequested();
    void messageRequested();
    void friendRequested();
    void followRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void arrange(bool wide);
    bool m_wide = false;
    bool m_arranged = false;
    QWidget* m_cover = nullptr;
    QWidget* m_identity = nullptr;
    QWidget* m_song = nullptr;
    QLabel* m_songTitle = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_handle = nullptr;
    QWidget* m_message = nullptr;
    QWidget* m_friend = nullptr;
    QWidget* m_follow = nullptr;
    QWidget* m_block = nullptr;
};
