#pragma once
#include "core/app_frame.h"
#include "domain/app_preference_enums.h"

#include <QPointer>
#include <QWidget>

class AuthWrapper;
class CustomTitleBar;

// The first route's content: the title bar over the session gate. Its key
// ("windows-" and the display mode) is its object name; a new mode builds a
// new one, so the gate and the shell start again for that mode.
class MainWithCustomBar : public QWidget {
    Q_OBJECT
public:
    explicit MainWithCustomBar(AppDisplayMode mode, QWidget* parent = nullptr);
    static QString keyFor(AppDisplayMode mode);
    CustomTitleBar* titleBar() const { return m_titleBar; }
    AuthWrapper* authWrapper() const { return m_auth; }
    // While a page lies above this frame only the title bar still shows:
    // the gate and its shell are hidden, as a covered page is.
    void setCovered(bool covered);
    // Room kept empty under the title bar for a banner lying there, so the
    // banner never covers the shell's titles or controls.
    void setBannerRoom(int height);

private:
    CustomTitleBar* m_titleBar;
    QWidget* m_bannerRoom;
    AuthWrapper* m_auth;
};

// The application: the navigator with the dark theme (following the accent
// colour and the glass switch), its first route rebuilt when the display
// mode changes, and the overlays above it.
class TessuMusicApp : public AppFrame {
    Q_OBJECT
public:
    // The overlays that stay above every screen and dialog. The offline
    // banner lies above the update banner where they overlap; the deep-link
    // and pairing handlers draw nothing and open their dialogs on the root
    // navigator.
    enum class Overlay { OfflineBanner, UpdateBanner, DeepLink, RemotePairing };
    static constexpr int kOfflineBannerTop = 40;
    static constexpr int kUpdateBannerTop = 42;

    explicit TessuMusicApp(QWidget* parent = nullptr);
    ~TessuMusicApp() override;
    // Places an overlay's widget in its slot.
    void setOverlay(Overlay overlay, QWidget* widget);
    MainWithCustomBar* mainFrame() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTheme();
    void rebuildFirstRoute();
    // The pages and the first route start below the offline banner while it
    // shows: it takes its own row instead of lying over a title or a back
    // control.
    void updateBannerRoom();
    QPointer<QWidget> m_offlineBanner;
};

// The root element of the UI: follows the application's life cycle (a
// downloads check after the first frame; downloads, connectivity and remote
// control refreshed at every return to the foreground) and holds the app.
class TessuMusicAppWrapper : public QWidget {
    Q_OBJECT
public:
    explicit TessuMusicAppWrapper(QWidget* parent = nullptr);
    TessuMusicApp* app() const { return m_app; }

private:
    void onResumed();
    TessuMusicApp* m_app;
};

// Signing out: saves an empty session and replaces every route with a new
// main frame, whose session gate then shows the sign-in screen.
void signOut(QWidget* context);
