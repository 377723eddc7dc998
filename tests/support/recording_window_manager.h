/*
 * Stands in for the desktop window: requests to the window are logged as texts in calls, and
 * several also set plain fields that the getters and the test read. Maximizing, unmaximizing,
 * closing and resizing then call the registered listeners, synchronously and after the field has
 * changed. A test can also hold back the ready callback and release it with runReady.
 */
#pragma once
// A desktop window manager that records every call (as short texts such as
// "setSize 1100x750") and keeps a window state of its own, so start-up and
// title-bar tests can check what the app asked of the window.
#include "core/desktop_window_manager.h"

#include <QStringList>
#include <algorithm>
#include <vector>

class RecordingWindowManager : public DesktopWindowManager {
public:
    QStringList calls;
    bool maximized = false;
    bool minimized = false;
    bool frameless = false;
    bool closed = false;
    // On screen: shown by the host (or by the set-up's own show).
    bool shown = false;
    QSize currentSize{1280, 720};
    // Both start as invalid sizes (-1 x -1), which tells a limit never set from one set to zero.
    // They are only stored: setSize does not clamp to them.
    QSize minimumSize, maximumSize;
    // When false, waitUntilReadyToShow keeps the callback until runReady().
    bool readyAtOnce = true;
    std::function<void()> pendingReady;

    void ensureInitialized() override { calls << QStringLiteral("ensureInitialized"); }
    void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> onReady) override {
        calls << QStringLiteral("waitUntilReadyToShow center=%1 titleBarHidden=%2")
                     .arg(options.center)
                     .arg(options.titleBarHidden);
        // Runs inside this call, after the entry is logged, so whatever the callback asks of the
        // window follows it in calls.
        if (readyAtOnce) onReady();
        else pendingReady = std::move(onReady);
    }
    void runReady() {
        // The callback is moved out before it runs, so it may wait again and store a new one
        // without destroying the function being run. With nothing pending this does nothing.
        if (auto f = std::move(pendingReady)) f();
    }
    void setFrameless() override {
        frameless = true;
        calls << QStringLiteral("setFrameless");
    }
    void setAlwaysOnTop(bool on) override { calls << QStringLiteral("setAlwaysOnTop %1").arg(on); }
    void setSkipTaskbar(bool on) override { calls << QStringLiteral("setSkipTaskbar %1").arg(on); }
    void setResizable(bool on) override { calls << QStringLiteral("setResizable %1").arg(on); }
    void setMinimumSize(QSize s) override {
        minimumSize = s;
        calls << QStringLiteral("setMinimumSize %1x%2").arg(s.width()).arg(s.height());
    }
    void setMaximumSize(QSize s) override {
        maximumSize = s;
        calls << QStringLiteral("setMaximumSize %1x%2").arg(s.width()).arg(s.height());
    }
    void show() override {
        shown = true;
        calls << QStringLiteral("show");
    }
    void focus() override { calls << QStringLiteral("focus"); }
    void setSize(QSize s, bool animate) override {
        // Set before the listeners run, so one that asks for size() gets the new value. They are
        // told even when the size is unchanged.
        currentSize = s;
        calls << QStringLiteral("setSize %1x%2%3").arg(s.width()).arg(s.height()).arg(animate ? " animated" : "");
        resizeEvent();
    }
    void align(WindowAlignment a) override {
        calls << (a == WindowAlignment::Center        ? QStringLiteral("align center")
                  : a == WindowAlignment::BottomCenter ? QStringLiteral("align bottomCenter")
                                                       : QStringLiteral("align bottomRight"));
    }
    bool isMaximized() const override { return maximized; }
    bool isShown() const override { return shown; }
    QSize size() const override { return currentSize; }
    void maximize() override {
        calls << QStringLiteral("maximize");
        maximized = true;
        for (auto* l : copy()) l->onWindowMaximize();
    }
    void unmaximize() override {
        calls << QStringLiteral("unmaximize");
        maximized = false;
        for (auto* l : copy()) l->onWindowUnmaximize();
    }
    void minimize() override {
        calls << QStringLiteral("minimize");
        minimized = true;
    }
    void close() override {
        calls << QStringLiteral("close");
        closed = true;
        for (auto* l : copy()) l->onWindowClose();
    }
    void startDragging() override { calls << QStringLiteral("startDragging"); }
    void addListener(WindowListener* l) override { listeners.push_back(l); }
    void removeListener(WindowListener* l) override {
        // Drops every entry equal to the pointer, so one call undoes repeated adds; an unknown
        // pointer changes nothing.
        listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
    }

    // The user resizes the window.
    void userResize(QSize s) {
        // Not logged, so calls holds only what the app asked for.
        currentSize = s;
        resizeEvent();
    }
    void resizeEvent() {
        for (auto* l : copy()) l->onWindowResize();
    }
    // The calls recorded after the first one that starts with `prefix`.
    bool called(const QString& call) const { return calls.contains(call); }

    std::vector<WindowListener*> listeners;

private:
    // Each round walks a snapshot, because a listener may add or remove listeners while it is
    // called, which would invalidate iterators of the live vector. Such changes take effect from
    // the next round.
    std::vector<WindowListener*> copy() const { return listeners; }
};
