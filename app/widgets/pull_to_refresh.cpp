#include "widgets/pull_to_refresh.h"
#include "theme/app_icons.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace {
// Every pull of the application, in the order they were made.
QList<PullToRefresh*>& livePulls() {
    static QList<PullToRefresh*> pulls;
    return pulls;
}

// The round mark over the list's top edge: a dark disc with the refresh
// sign turned by the pull, ringed in white once a release would refresh.
class PullMark : public QWidget {
public:
    explicit PullMark(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(PullToRefresh::kMarkSize, PullToRefresh::kMarkSize);
        hide();
    }
    void setProgress(double progress) {
        m_progress = progress;
        const QString name = progress >= 1.0 ? QStringLiteral("Suelta para actualizar") : QStringLiteral("Desliza para actualizar");
        if (accessibleName() != name) setAccessibleName(name);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(m_progress >= 1.0 ? QPen(Qt::white, 2) : QPen(QColor(255, 255, 255, 60), 1));
        p.setBrush(QColor(0x16, 0x1B, 0x2B, 235));
        p.drawEllipse(disc);
        const int icon = 20;
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(300.0 * std::min(1.0, m_progress));
        p.setOpacity(0.45 + 0.55 * std::min(1.0, m_progress));
        p.drawPixmap(QPointF(-icon / 2.0, -icon / 2.0),
                     AppIcons::pixmap(QStringLiteral("refresh"), Qt::white, icon, devicePixelRatioF()));
    }

private:
    double m_progress = 0;
};
}  // namespace

// F5 anywhere in a window: seen by one watcher of the application before
// the focused control, and handed to the pull that belongs there.
class PullKeyWatcher : public QObject {
public:
    static void ensure() {
        static QPointer<PullKeyWatcher> watcher;
        if (watcher) return;
        watcher = new PullKeyWatcher;
        watcher->setParent(qApp);
        qApp->installEventFilter(watcher);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F5 || key->modifiers() != Qt::NoModifier) return false;
        PullToRefresh* pull = pullFor(static_cast<QWidget*>(watched));
        if (!pull) return false;
        pull->request();
        return true;
    }

private:
    static PullToRefresh* pullFor(QWidget* target) {
        // The list the key was sent to, or the one holding it.
        for (PullToRefresh* p : livePulls())
            if (p->m_enabled && (p->m_area == target || p->m_area->isAncestorOf(target))) return p;
        // Else the largest list on show in the same window.
        PullToRefresh* best = nullptr;
        qint64 bestArea = 0;
        for (PullToRefresh* p : livePulls()) {
            if (!p->m_enabled || !p->m_area->isVisible() || p->m_area->window() != target->window()) continue;
            const qint64 area = qint64(p->m_area->width()) * p->m_area->height();
            if (area > bestArea) {
                best = p;
                bestArea = area;
            }
        }
        return best;
    }
};

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, std::function<void()> onRefresh)
    : QObject(area), m_area(area), m_viewport(area->viewport()), m_onRefresh(std::move(onRefresh)) {
    area->installEventFilter(this);
    m_viewport->installEventFilter(this);
    // A child of the area, not of its viewport: the viewport's children
    // move with the rows when it scrolls.
    m_mark = new PullMark(area);
    m_wheelPause.setSingleShot(true);
    m_wheelPause.setInterval(kWheelPauseMs);
    connect(&m_wheelPause, &QTimer::timeout, this, [this] { setPulled(0); });
    livePulls().append(this);
    PullKeyWatcher::ensure();
}

PullToRefresh::~PullToRefresh() { livePulls().removeAll(this); }

void PullToRefresh::setEnabled(bool enabled) {
    m_enabled = enabled;
    m_pressedAtTop = false;
    setPulled(0);
}

bool PullToRefresh::atTop() const {
    const QScrollBar* bar = m_area->verticalScrollBar();
    return !bar || bar->value() <= bar->minimum();
}

void PullToRefresh::setPulled(int pulled) {
    m_pulled = std::max(0, pulled);
    if (!m_mark) return;
    auto* mark = static_cast<PullMark*>(m_mark.data());
    if (m_pulled <= 0) {
        mark->hide();
        return;
    }
    // The mark comes down with the pull, at half its speed, from just
    // above the list's top edge, and stops a little past the threshold.
    const QRect view = m_viewport ? static_cast<QWidget*>(m_viewport.data())->geometry() : m_area->rect();
    const int travel = std::min(m_pulled, kThresholdPx * 3 / 2) / 2;
    mark->move(view.center().x() - kMarkSize / 2, view.top() - kMarkSize / 2 + travel);
    mark->setProgress(double(m_pulled) / kThresholdPx);
    if (mark->isHidden()) {
        mark->show();
        mark->raise();
    }
}

void PullToRefresh::request() {
    m_pressedAtTop = false;
    m_wheelPause.stop();
    setPulled(0);
    Q_EMIT refreshRequested();
    if (m_onRefresh) m_onRefresh();
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    if (!m_enabled) return false;
    const bool onViewport = m_viewport && watched == m_viewport.data();
    switch (event->type()) {
    case QEvent::Wheel: {
        if (!onViewport) break;
        auto* we = static_cast<QWheelEvent*>(event);
        const int up = we->pixelDelta().y() != 0 ? we->pixelDelta().y() : we->angleDelta().y() * kPixelsPerNotch / 120;
        // Turns upwards while already at the top are the pull; anything else
        // ends it.
        if (up > 0 && atTop()) {
            setPulled(m_pulled + up);
            if (m_pulled >= kThresholdPx) request();
            else m_wheelPause.start();
        } else {
            m_wheelPause.stop();
            setPulled(0);
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        if (!onViewport) break;
        auto* me = static_cast<QMouseEvent*>(event);
        m_pressedAtTop = me->button() == Qt::LeftButton && atTop();
        m_pressPos = me->position().toPoint();
        setPulled(0);
        break;
    }
    case QEvent::MouseMove: {
        if (!onViewport || !m_pressedAtTop) break;
        auto* me = static_cast<QMouseEvent*>(event);
        if (!(me->buttons() & Qt::LeftButton) || !atTop()) {
            m_pressedAtTop = false;
            setPulled(0);
            break;
        }
        setPulled(int(me->position().y()) - m_pressPos.y());
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!onViewport || !m_pressedAtTop) break;
        const bool far = m_pulled >= kThresholdPx;
        m_pressedAtTop = false;
        setPulled(0);
        if (far) request();
        break;
    }
    case QEvent::Resize:
        if (watched == m_area && m_pulled > 0) setPulled(m_pulled);
        break;
    default: break;
    }
    return false;
}
