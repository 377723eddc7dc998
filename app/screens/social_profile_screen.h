#pragma once
// A person's public music profile: the signed-in user's own or somebody
// else's, told apart by the server's `esMio`. It loads the header in one
// light request, starts the identity song quietly, and fills each content
// tab the first time the tab settles.
#include "platform/json.h"
#include "widgets/accent_followers.h"
#include "widgets/deferred_rebuild.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <optional>

class AchievementPanel;
class IdentitySongPlayer;
class SocialAvatar;
class ProfileContentPage;
class LineLimitedLabel;
class ProfileCount;
class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

class SocialProfileScreen : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, error, content };
    static constexpr int kToolbarHeight = 56;
    static constexpr int kWideHeaderHeight = 240;
    static constexpr int kNarrowHeaderHeight = 190;
    static constexpr int kWideFromWidth = 600;
    // A tab counts as settled this long after the last change of the strip
    // (arrow keys held down pass tabs without loading them).
    static constexpr int kSettleMs = 250;
    static constexpr int kMaxFollowers = 1 << 30;

    explicit SocialProfileScreen(QString userId, std::optional<QString> targetUserId = std::nullopt,
                                 QWidget* parent = nullptr);
    ~SocialProfileScreen() override;

    QString userId() const { return m_userId; }
    std::optional<QString> targetUserId() const { return m_target; }
    // The profile every request names.
    QString target() const { return m_target.value_or(m_userId); }

    // The way to the settings hub: in the loading and error bar, and on the
    // user's own profile.
    QToolButton* settingsButton() const { return m_settings; }
    // "Volver", on a profile pushed as a page (one opened for a person).
    QToolButton* backButton() const { return m_back; }
    // "Editar perfil", on the user's own loaded profile only.
    QAbstractButton* editProfileButton() const { return m_edit; }

    State state() const;
    const Json& profile() const { return m_profile; }
    const Json& rewards() const { return m_rewards; }
    bool ownProfile() const;
    QString displayName() const;
    QString handle() const;
    int headerHeight() const;
    const QList<Json>& section(int index) const;
    const QSet<int>& loadedSections() const { return m_loadedSections; }
    const QSet<int>& loadingSections() const { return m_loadingSections; }

    // Widgets of the content state (null in the other states).
    QTabBar* tabBar() const { return m_tabs; }
    ProfileContentPage* page(int index) const;
    SocialAvatar* avatar() const { return m_avatar; }
    AchievementPanel* achievementPanel() const { return m_achievements; }
    LineLimitedLabel* nameLabel() const { return m_name; }
    QLabel* handleLabel() const { return m_handle; }
    QPushButton* followButton() const { return m_follow; }
    QPushButton* messageButton() const { return m_message; }
    QPushButton* friendButton() const { return m_friend; }
    QPushButton* retryButton() const { return m_retry; }
    QAbstractButton* identityButton() const { return m_identityButton; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* header() const { return m_cover; }
    QList<ProfileCount*> counts() const;
    ProfileCount* count(const QString& label) const;
    QStringList accessoryChips() const;
    IdentitySongPlayer* identitySong() const { return m_identity; }
    const QTimer& settleTimer() const { return m_settle; }
    bool followBusy() const { return m_followBusy; }

    // The friendship button's text, icon and action for `amistad`.
    struct FriendButton {
        QString label, icon, action;
    };
    static FriendButton friendButtonFor(const Json& amistad);
    // The follower count after the server answered `following` (the state
    // before was `wasFollowing`): one more or one less only on a real change.
    static int followersAfter(const Json& profile, bool wasFollowing, bool following);

    QCoro::Task<void> _load();
    QCoro::Task<void> _loadSection(int index, bool refresh = false);
    QCoro::Task<void> _toggleFollow();
    QCoro::Task<void> _friendAction(QString action);
    QCoro::Task<void> _openConnections(QString kind);
    QCoro::Task<void> _deletePost(Json item);
    QCoro::Task<void> _showComments(Json item);
    QCoro::Task<void> _openProfilePlaylist(Json content);
    QCoro::Task<void> _toggleIdentitySong();
    // "Editar perfil": the full editor, started from the profile as the
    // server holds it now; when that read fails, the compact editor sheet
    // with what this screen shows.
    QCoro::Task<void> _openEditor();
    void _openConversation();
    void _openSettings();

Q_SIGNALS:
    void loadFinished();
    // A load that a newer one overtook ended without touching the screen.
    void loadDropped();
    void sectionFinished(int index);
    void followFinished();
    void friendshipFinished();
    void commentsShown();
    // "Editar perfil" has opened the full editor (true) or the compact
    // sheet (false).
    void editorOpened(bool full);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void buildBar(bool contentState);
    QWidget* buildContent();
    QWidget* buildCard();
    QWidget* buildIdentityCard(const Json& song);
    void refreshPage(int index);
    void layoutBar();
    void onPageActivated(int index, int row, int part);

    QString m_userId;
    std::optional<QString> m_target;
    IdentitySongPlayer* m_identity = nullptr;
    Json m_profile = Json::object();
    Json m_rewards = Json::object();
    QList<Json> m_sections[3];
    bool m_loading = true;
    std::optional<QString> m_error;
    QSet<int> m_loadedSections, m_loadingSections;
    int m_loadGeneration = 0;
    int m_currentTab = 0;
    bool m_followBusy = false;
    bool m_editorOpening = false;
    bool m_followingAccent = false;
    // What is drawn in the accent: recoloured in place on a new accent, so
    // the page keeps its scroll, tab and focus.
    AccentFollowers m_followers;
    QTimer m_settle;
    DeferredRebuild m_rebuild;

    QWidget* m_bar = nullptr;
    QLabel* m_barTitle = nullptr;
    QToolButton* m_settings = nullptr;
    QToolButton* m_back = nullptr;
    QWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_cover = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    ProfileContentPage* m_pageWidgets[3] = {nullptr, nullptr, nullptr};
    SocialAvatar* m_avatar = nullptr;
    AchievementPanel* m_achievements = nullptr;
    LineLimitedLabel* m_name = nullptr;
    QLabel* m_handle = nullptr;
    QPushButton* m_follow = nullptr;
    QPushButton* m_message = nullptr;
    QPushButton* m_friend = nullptr;
    QPushButton* m_retry = nullptr;
    QAbstractButton* m_edit = nullptr;
    QAbstractButton* m_identityButton = nullptr;
    QWidget* m_chips = nullptr;
};
