#pragma once
// "Tu comunidad": the signed-in user's conversations (with a search that
// filters them and finds people to write to) and the activity of others
// with them. Loads when it opens, on refresh (pull, F5, the refresh
// button), after a search edit and on coming back from a conversation or a
// profile; stores nothing and polls nothing.
#include "platform/json.h"
#include "presentation/debounce_timer.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <vector>

class ChatEmptyState;
class CommunityListModel;
class PullToRefresh;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;

class MessagingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 320;
    explicit MessagingScreen(QString userId, QWidget* parent = nullptr);
    ~MessagingScreen() override;
    QString userId() const { return m_userId; }
    QToolButton* backButton() const { return m_back; }
    void setDebounce(std::unique_ptr<DebounceTimer> timer) { m_debounce = std::move(timer); }

    QLineEdit* searchField() const { return m_search; }
    QTabBar* tabs() const { return m_tabs; }
    QPushButton* refreshButton() const { return m_refresh; }
    QListView* conversationList() const { return m_conversationList; }
    QListView* activityList() const { return m_activityList; }
    QWidget* peopleStrip() const { return m_peopleBox; }
    QList<QPushButton*> personCards() const;
    ChatEmptyState* messagesState() const { return m_messagesEmpty; }
    QWidget* messagesView() const;  // the widget the "Mensajes" tab shows now
    QWidget* activityView() const;
    PullToRefresh* conversationPull() const { return m_conversationPull; }
    PullToRefresh* activityPull() const { return m_activityPull; }

    bool isLoading() const { return m_loading; }
    QString error() const { return m_error; }
    int unreadMessages() const { return m_unreadMessages; }
    int unreadActivity() const { return m_unreadActivity; }
    QString tabBadge(int tab) const;
    int visibleConversations() const;
    const Json& conversationAt(int row) const;

    QCoro::Task<void> _load(QString query);
    void _onSearch(const QString& text);
    QCoro::Task<void> _openConversation(Json entry);
    QCoro::Task<void> _openProfile(Json person);

Q_SIGNALS:
    void loadFinished();
    // A load that a newer one overtook ended without changing anything.
    void loadDropped();

private:
    void _apply();
    void _showMessagesState();
    void _showActivityState();
    void _rebuildPeople();
    void _onTab(int index);
    void _updateTabs();

    QString m_userId;
    std::unique_ptr<DebounceTimer> m_debounce = std::make_unique<QtDebounceTimer>();
    std::vector<Json> m_conversations;
    std::vector<Json> m_activity;
    std::vector<Json> m_people;
    bool m_loading = true;
    QString m_error;
    int m_unreadMessages = 0;
    int m_unreadActivity = 0;
    int m_generation = 0;

    QToolButton* m_back = nullptr;
    QPushButton* m_refresh = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_peopleBox = nullptr;
    QScrollArea* m_peopleArea = nullptr;
    QHBoxLayout* m_peopleRow = nullptr;
    QStackedWidget* m_messagesStack = nullptr;
    QLabel* m_messagesLoading = nullptr;
    ChatEmptyState* m_messagesEmpty = nullptr;
    QListView* m_conversationList = nullptr;
    CommunityListModel* m_conversationModel = nullptr;
    QStackedWidget* m_activityStack = nullptr;
    QLabel* m_activityLoading = nullptr;
    ChatEmptyState* m_activityEmpty = nullptr;
    QListView* m_activityList = nullptr;
    CommunityListModel* m_activityModel = nullptr;
    PullToRefresh* m_conversationPull = nullptr;
    PullToRefresh* m_activityPull = nullptr;
};
