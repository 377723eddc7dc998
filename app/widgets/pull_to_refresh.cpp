#include "widgets/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, std::function<void()> onRefresh)
    : QObject(area), m_area(area), m_viewport(area->viewport()), m_onRefresh(std::move(onRefresh)) {
    area->installEventFilter(this);
    m_viewport->installEventFilter(this);
}

void PullToRefresh::setEnabled(bool enabled) {
    m_enabled = enabled;
    m_pulled = 0;
    m_pressedAtTop = false;
}

bool PullToRefresh::atTop() const {
    const QScrollBar* bar = m_area->verticalScrollBar();
    return !bar || bar->value() <= bar->minimum();
}

void PullToRefresh::request() {
    m_pulled = 0;
    m_pressedAtTop = false;
    Q_EMIT refreshRequested();
    if (m_onRefresh) m_onRefresh();
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    if (!m_enabled) return false;
    const bool onViewport = m_viewport && watched == m_viewport.data();
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == m_area && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5) {
            request();
            return true;
        }
        break;
    case QEvent::Wheel: {
        if (!onViewport) break;
        auto* we = static_cast<QWheelEvent*>(event);
        const int up = we->pixelDelta().y() != 0 ? we->pixelDelta().y() : we->angleDelta().y() * kPixelsPerNotch / 120;
        // Turns upwards while already at the top are the pull; anything else
        // ends it.
        if (up > 0 && atTop()) {
            m_pulled += up;
            if (m_pulled >= kThresholdPx) request();
        } else {
            m_pulled = 0;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        if (!onViewport) break;
        auto* me = static_cast<QMouseEvent*>(event);
        m_pressedAtTop = me->button() == Qt::LeftButton && atTop();
        m_pressPos = me->position().toPoint();
        m_pulled = 0;
        break;
    }
    case QEvent::MouseMove: {
        if (!onViewport || !m_pressedAtTop) break;
        auto* me = static_cast<QMouseEvent*>(event);
        if (!(me->buttons() & Qt::LeftButton) || !atTop()) {
            m_pressedAtTop = false;
            m_pulled = 0;
            break;
        }
        m_pulled = std::max(0, int(me->position().y()) - m_pressPos.y());
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!onViewport || !m_pressedAtTop) break;
        const bool far = m_pulled >= kThresholdPx;
        m_pressedAtTop = false;
        m_pulled = 0;
        if (far) request();
        break;
    }
    default: break;
    }
    return false;
}
