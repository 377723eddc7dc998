#pragma once
// The pull-to-refresh gesture of a scrolling list: pulling past its top
// (a drag downwards that starts at the top, or wheel turns upwards there)
// by at least `kThresholdPx` asks for one refresh; a shorter pull asks
// nothing. While pulled, a round mark comes down from the list's top edge
// with the pull and turns, and reads "Suelta para actualizar" once a
// release would refresh. F5 asks too, wherever the window's focus is: the
// list holding the focus, else the largest list of the window on show
// that refreshes on a pull. It lives as long as the scroll area.
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QTimer>
#include <functional>

class QAbstractScrollArea;
class QWidget;

class PullToRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr int kThresholdPx = 80;
    // One wheel notch (120 eighths of a degree) pulls this far.
    static constexpr int kPixelsPerNotch = 40;
    // A wheel pull ends when no turn came for this long.
    static constexpr int kWheelPauseMs = 400;
    static constexpr int kMarkSize = 36;

    PullToRefresh(QAbstractScrollArea* area, std::function<void()> onRefresh);
    ~PullToRefresh() override;
    // How far the current pull has gone (0 when none is under way).
    int pulled() const { return m_pulled; }
    // Stops asking (a list that shows nothing to refresh), or asks again.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    QAbstractScrollArea* area() const { return m_area; }
    // The mark that follows the pull (hidden while none is under way).
    QWidget* mark() const { return m_mark; }

Q_SIGNALS:
    void refreshRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PullKeyWatcher;
    bool atTop() const;
    void request();
    void setPulled(int pulled);
    QAbstractScrollArea* m_area;
    // Taken at install: the area may be in its destructor when an event
    // reaches the filter, and asking it for its viewport then is undefined.
    QPointer<QObject> m_viewport;
    std::function<void()> m_onRefresh;
    QPointer<QWidget> m_mark;
    QTimer m_wheelPause;
    bool m_enabled = true;
    bool m_pressedAtTop = false;
    QPoint m_pressPos;
    int m_pulled = 0;
};
