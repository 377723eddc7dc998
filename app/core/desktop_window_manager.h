#pragma once
#include <QColor>
#include <QSize>
#include <functional>

// Window events that listeners of the desktop window manager receive.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void onWindowResize() {}
    virtual void onWindowMaximize() {}
    virtual void onWindowUnmaximize() {}
    virtual void onWindowClose() {}
    virtual void onWindowMove() {}
};

enum class WindowAlignment { Center, BottomRight, BottomCenter };

struct WindowOptions {
    bool center = true;
    QColor backgroundColor = QColor(0, 0, 0, 0);
    bool skipTaskbar = false;
    bool titleBarHidden = true;
};

// Management of the one main window (frameless look, size limits, position,
// always-on-top, maximise state, drag and window events). The app reaches it
// through the service registry; QtWindowManager drives the real window,
// tests use a recording fake. Calls take effect at once.
class DesktopWindowManager {
public:
    virtual ~DesktopWindowManager() = default;
    virtual void ensureInitialized() = 0;
    // Runs `onReady` once the window can be shown (at once when it already
    // is), after applying the options: title bar hidden, out of full screen,
    // un-maximised, restored, centred, background, taskbar. A window already
    // on screen keeps the state its user gave it (maximised, full screen,
    // minimised) and its place: the start-up never undoes what the user did
    // with the first screen in use.
    virtual void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> onReady) = 0;
    virtual void setFrameless() = 0;
    virtual void setAlwaysOnTop(bool on) = 0;
    // Keeps the window out of the taskbar and pager where the window system
    // allows it (on X11 through _NET_WM_STATE_SKIP_TASKBAR).
    virtual void setSkipTaskbar(bool on) = 0;
    virtual void setResizable(bool on) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void setMaximumSize(QSize size) = 0;
    // Shows (restoring a minimised window) and activates it.
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void setSize(QSize size, bool animate) = 0;
    // Within the work area of the display under the pointer (else the
    // primary display).
    virtual void align(WindowAlignment alignment) = 0;
    virtual bool isMaximized() const = 0;
    // The window is on screen (mapped, minimised counts), so its user may
    // already have moved, sized, maximised or left it.
    virtual bool isShown() const = 0;
    virtual QSize size() const = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void minimize() = 0;
    virtual void close() = 0;
    // Starts a native move of the window with the pointer.
    virtual void startDragging() = 0;
    virtual void addListener(WindowListener* listener) = 0;
    virtual void removeListener(WindowListener* listener) = 0;
};
