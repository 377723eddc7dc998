#pragma once
// The pull-to-refresh gesture of a scrolling list: pulling past its top
// (a drag downwards that starts at the top, or wheel turns upwards there)
// by at least `kThresholdPx` asks for one refresh; F5 over the list asks too.
// A shorter pull asks nothing. It lives as long as the scroll area.
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <functional>

class QAbstractScrollArea;

class PullToRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr int kThresholdPx = 80;
    // One wheel notch (120 eighths of a degree) pulls this far.
    static constexpr int kPixelsPerNotch = 40;

    PullToRefresh(QAbstractScrollArea* area, std::function<void()> onRefresh);
    // How far the current pull has gone (0 when none is under way).
    int pulled() const { return m_pulled; }
    // Stops asking (a list that shows nothing to refresh), or asks again.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

Q_SIGNALS:
    void refreshRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool atTop() const;
    void request();
    QAbstractScrollArea* m_area;
    // Taken at install: the area may be in its destructor when an event
    // reaches the filter, and asking it for its viewport then is undefined.
    QPointer<QObject> m_viewport;
    std::function<void()> m_onRefresh;
    bool m_enabled = true;
    bool m_pressedAtTop = false;
    QPoint m_pressPos;
    int m_pulled = 0;
};
