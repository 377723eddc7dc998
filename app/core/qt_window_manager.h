#pragma once
#include "core/desktop_window_manager.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

// The desktop window manager on a Qt top-level widget. A frameless window
// keeps resizable edges: presses within a few pixels of an edge start a
// native resize, and the pointer shows the resize shape there.
class QtWindowManager : public QObject, public DesktopWindowManager {
    Q_OBJECT
public:
    explicit QtWindowManager(QWidget* window, QObject* parent = nullptr);
    ~QtWindowManager() override;

    QWidget* window() const { return m_window; }
    static constexpr int kResizeBorder = 6;
    // Which edges a point (in window coordinates) of a window of `size`
    // grabs for resizing; none in the inner area.
    static Qt::Edges edgesAt(QPoint pos, QSize size, int border = kResizeBorder);

    void ensureInitialized() override {}
    void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> onReady) override;
    void setFrameless() override;
    void setAlwaysOnTop(bool on) override;
    void setSkipTaskbar(bool on) override;
    void setResizable(bool on) override;
    void setMinimumSize(QSize size) override;
    void setMaximumSize(QSize size) override;
    void show() override;
    void focus() override;
    void setSize(QSize size, bool animate) override;
    void align(WindowAlignment alignment) override;
    bool isMaximized() const override;
    bool isShown() const override;
    QSize size() const override;
    void maximize() override;
    void unmaximize() override;
    void minimize() override;
    void close() override;
    void startDragging() override;
    void addListener(WindowListener* listener) override;
    void removeListener(WindowListener* listener) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFlag(Qt::WindowType flag, bool on);
    void applySkipTaskbar();
    void fitInto(const QRect& area);
    template <class F>
    void notify(F f) {
        auto copy = m_listeners;
        for (auto* l : copy) f(l);
    }
    bool handleEdgeMouse(QEvent* event);
    QPointer<QWidget> m_window;
    std::vector<WindowListener*> m_listeners;
    bool m_resizable = true;
    bool m_frameless = false;
    bool m_skipTaskbar = false;
    bool m_wasMaximized = false;
    bool m_cursorOverridden = false;
};
