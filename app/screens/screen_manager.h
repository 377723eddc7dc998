#pragma once
#include "domain/app_preference_enums.h"
#include "services/network_health_service.h"
#include "widgets/deferred_rebuild.h"
#include "widgets/song.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

class FullPlayer;
class PlaybackController;
class MiniPlayer;
class PlaybackBuilder;
class PhoneShellView;
class VexaMobileBackground;

// One place of the phone-style shell in the bar or the rail.
class ShellNavItem : public QAbstractButton {
    Q_OBJECT
public:
    ShellNavItem(QString icon, QString label, int index, bool vertical, double scale, QWidget* parent = nullptr);
    int index() const { return m_index; }
    bool isVertical() const { return m_vertical; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected, const QColor& accent, bool animate);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    int m_index;
    bool m_vertical;
    double m_scale;
    bool m_selected = false;
    QColor m_accent;
    double m_t = 0;  // highlight, 0..1
    QVariantAnimation m_anim;
};

// What a signed-in user sees below the title bar. Chooses the shell from the
// display mode and the real window's width (the full desktop shell, the
// economy shell, or its own phone-style shell, framed on a wide window in
// mobile mode), is that phone-style shell (six places, the rail or the
// bottom bar, the mini player and the full player over the place), and does
// the work that follows the first frame after sign-in.
class ScreenManager : public QWidget {
    Q_OBJECT
public:
    enum class Shell { Phone, PhoneFramed, Desktop, Economy };
    static constexpr int kDesktopWidth = 900;
    static constexpr int kFramedWidth = 430;
    static constexpr int kFramedToldHeight = 932;
    static constexpr int kFrameMaxHeight = 940;
    static constexpr int kOfflineNoticeMs = 5000;

    static Shell chooseShell(AppDisplayMode mode, int windowWidth);
    // The text of the automatic offline notice for the latest probe result.
    static QString forcedOfflineNotice(const std::optional<NetworkHealthResult>& result);

    explicit ScreenManager(QString userId, QWidget* parent = nullptr);
    ~ScreenManager() override;

    QString userId() const { return m_userId; }
    Shell shell() const { return m_shell; }
    QWidget* shellWidget() const { return m_shellWidget; }
    PhoneShellView* phoneShell() const { return m_phone; }

    int selectedIndex() const { return _selectedIndex; }
    bool isFullPlayerOpen() const { return _isFullPlayerOpen; }
    bool isRailExpanded() const { return _isRailExpanded; }
    bool persistentQueueStarted() const { return _persistentQueueStarted; }

    // Derived at every build.
    bool onlineMode() const;
    bool exploreAvailable() const;
    // The real window is at least 900 wide (false when its size is unknown).
    bool _isDesktopPlatform() const;
    bool _isWideScreen() const;
    double _getScaleFactor() const;
    // The places offered in the bar or the rail, in index order.
    QList<int> shownPlaces() const;
    static QString barLabel(int index, bool online);
    static QString railLabel(int index, bool online);
    static QString placeIcon(int index, bool online);

    QCoro::Task<void> _onTabChanged(int index);
    // Flips the song's favourite state and republishes the favourites list;
    // a song whose id is not a plain number sends nothing and says so.
    QCoro::Task<void> _toggleFavorite(SongPtr song);
    static QString invalidFavoriteIdMessage();
    QCoro::Task<void> _updateIsFavorite(SongPtr song);
    void _handleForcedOfflineMode();
    void setRailExpanded(bool expanded);
    void openFullPlayer();
    void closeFullPlayer();
    // The current song is among the favourites (by id).
    static bool isFavoriteNow(const SongPtr& song);

Q_SIGNALS:
    void shellChanged(ScreenManager::Shell shell);
    void placeChanged(int index);
    void lookAheadChecked(const QString& songId, bool playable);
    // The restore of the saved queue after sign-in has ended (any outcome).
    void persistentQueueRestored();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PhoneShellView;
    void chooseAndBuild();
    void refresh();
    // The selected place, corrected to what is offered (no widget changes).
    void correctPlace();
    void scheduleCorrections();
    void onPlaybackChanged();
    void lookAhead(const SongPtr& current, const SongList& queue);
    void afterFirstFrame();
    QCoro::Task<void> _initializePersistentQueue(PlaybackController& controller);
    QCoro::Task<void> _restoreMiniPlayerIfNeeded();
    QSize windowSize() const;

    QString m_userId;
    int _selectedIndex = 0;
    bool _isFullPlayerOpen = false;
    SongPtr _lastSong;
    bool _isRailExpanded = false;
    bool _persistentQueueStarted = false;
    bool _queueRestoreDone = false;

    Shell m_shell = Shell::Phone;
    bool m_built = false;
    QPointer<QWidget> m_shellWidget;
    QPointer<PhoneShellView> m_phone;
    bool m_correctionsPending = false;
    // A display-mode change replaces the shell after the current event: the
    // change may come from a control inside the shell (the economy rail's
    // "Modo completo", the settings switch).
    DeferredRebuild m_shellLater{this, [this] { chooseAndBuild(); }};
};

// The phone-style shell's view: background, rail or bar, the page of the
// current place above the drag strip, and the player layer.
class PhoneShellView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDragStripHeight = 28;
    PhoneShellView(ScreenManager* manager, QWidget* parent = nullptr);
    QList<ShellNavItem*> navItems() const { return m_items; }
    ShellNavItem* navItem(int index) const;
    bool hasRail() const { return m_rail != nullptr; }
    bool hasBottomBar() const { return m_bar != nullptr; }
    QWidget* rail() const { return m_rail; }
    QWidget* bottomBar() const { return m_bar; }
    QAbstractButton* railMenuButton() const { return m_menu; }
    QWidget* page() const { return m_page; }
    QWidget* pageHolder() const { return m_pageHolder; }
    QWidget* dragStrip() const { return m_dragStrip; }
    MiniPlayer* miniPlayer() const;
    FullPlayer* fullPlayer() const;
    int reservedBottom() const;
    VexaMobileBackground* background() const { return m_background; }

    void refresh();
    void refreshPlayer();
    // Moves the bottom bar's items after the last control of the page and
    // the player in the window's Tab order (reading order: the page, then
    // the bar). Pages and players are made after the bar, so every Tab
    // press puts it back at the end first.
    void putBarLastInTabOrder();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildNavigation();
    ShellNavItem* _buildNavItem(const QString& icon, const QString& label, int index, bool vertical = false,
                                double scale = 1.0, QWidget* parent = nullptr);
    void layoutContent();
    QWidget* buildPage(int index) const;
    ScreenManager* m_manager;
    VexaMobileBackground* m_background;
    QWidget* m_rail = nullptr;
    QAbstractButton* m_menu = nullptr;
    QWidget* m_bar = nullptr;
    QWidget* m_content;
    QWidget* m_dragStrip;
    QWidget* m_pageHolder;
    QPointer<QWidget> m_page;
    QString m_pageKey;
    QList<ShellNavItem*> m_items;
    QString m_navKey;
    QPointer<MiniPlayer> m_mini;
    QPointer<FullPlayer> m_full;
    PlaybackBuilder* m_playback = nullptr;
    QVariantAnimation m_railAnim;
    int m_railWidth = 0;
    // The connectivity, the settings and the accent rebuild the navigation
    // and the page after the current event: a switch on the page itself
    // (offline only, explore) can be what changed them.
    DeferredRebuild m_refreshLater;
};
