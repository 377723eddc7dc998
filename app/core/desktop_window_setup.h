#pragma once
#include "core/desktop_window_manager.h"

#include <QObject>
#include <QSize>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// Remembers the main window's size and maximised state in the preferences
// while the app runs: a burst of window events gives one save 350 ms after
// the last one; a close saves at once. Nothing is saved while the mini
// player window is active.
class DesktopWindowPersistence : public QObject, public WindowListener {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 350;
    static constexpr const char* kMaximizedKey = "desktop_window_maximized";
    static constexpr const char* kWidthKey = "desktop_window_width";
    static constexpr const char* kHeightKey = "desktop_window_height";
    static constexpr const char* kMiniActiveKey = "desktop_mini_player_active";
    static constexpr const char* kMiniVersionKey = "desktop_mini_player_app_version";

    explicit DesktopWindowPersistence(DesktopWindowManager& manager, QObject* parent = nullptr);
    ~DesktopWindowPersistence() override;

    void attach();
    // The stored size clamped to 720..10000 x 520..10000; none when the
    // window was maximised, a dimension is missing, or reading failed.
    static std::optional<QSize> restoreSize();
    void scheduleSave();
    // Writes the bounds now (what the timer does when it fires).
    void saveNow();
    bool savePending() const { return m_timer.isActive(); }

    void onWindowResize() override { scheduleSave(); }
    void onWindowMaximize() override { scheduleSave(); }
    void onWindowUnmaximize() override { scheduleSave(); }
    void onWindowClose() override;

Q_SIGNALS:
    void saved();

private:
    DesktopWindowManager& m_manager;
    QTimer m_timer;
    bool m_attached = false;
};

struct DesktopWindowSetupOptions {
    // The application version without the build number.
    QString appVersion;
};

struct DesktopWindowSetup {
    std::shared_ptr<DesktopWindowPersistence> persistence;
    bool startInMiniPlayer = false;
};

// The smallest window: it holds the whole title bar (every button at its
// full size and the note icon) at its full height.
QSize desktopWindowMinimumSize();

// Gives the window the form it will have, before the host first shows it:
// frameless, its size limits, and the restored (or mini player) bounds
// fitted into the screen, so the first picture on screen is the final one.
void shapeDesktopWindowBeforeShow(DesktopWindowManager& manager, const QString& appVersion);

// Takes the window over after the host showed it: frameless, size limits,
// and the stored size, the default 1100 x 750 centred, or the mini player
// window's 350 x 120 at the bottom right. The reshape runs when the window
// manager reports the window ready; this returns before that.
DesktopWindowSetup setUpDesktopWindow(DesktopWindowManager& manager, const DesktopWindowSetupOptions& options);
