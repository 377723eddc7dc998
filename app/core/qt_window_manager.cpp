#include "core/qt_window_manager.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>
#if QT_CONFIG(xcb)
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

QtWindowManager::QtWindowManager(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {
    // One application-wide filter sees the window's own events as well as
    // the pointer events of its children (for the resize edges).
    m_wasMaximized = m_window->isMaximized();
    qApp->installEventFilter(this);
}

QtWindowManager::~QtWindowManager() {
    if (qApp) qApp->removeEventFilter(this);
    if (m_cursorOverridden) QApplication::restoreOverrideCursor();
}

Qt::Edges QtWindowManager::edgesAt(QPoint pos, QSize size, int border) {
    Qt::Edges edges;
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height()) return edges;
    if (pos.x() < border) edges |= Qt::LeftEdge;
    if (pos.x() >= size.width() - border) edges |= Qt::RightEdge;
    if (pos.y() < border) edges |= Qt::TopEdge;
    if (pos.y() >= size.height() - border) edges |= Qt::BottomEdge;
    return edges;
}

void QtWindowManager::waitUntilReadyToShow(const WindowOptions& options, std::function<void()> onReady) {
    auto apply = [this, options, onReady = std::move(onReady)] {
        if (!m_window) return;
        if (options.titleBarHidden) setFrameless();
        // A window not yet shown gets the normal state without being shown
        // by it; one on screen keeps the state and place its user gave it.
        const Qt::WindowStates userStates = Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized;
        if (!isShown() && (m_window->windowState() & userStates))
            m_window->setWindowState(m_window->windowState() & ~userStates);
        if (options.center && !(isShown() && (m_window->windowState() & userStates))) align(WindowAlignment::Center);
        setFlag(Qt::Tool, options.skipTaskbar);
        if (onReady) onReady();
    };
    // The window is ready once the event loop runs again after the host
    // showed it (its first frame is on screen by then).
    QTimer::singleShot(0, this, apply);
}

void QtWindowManager::setFlag(Qt::WindowType flag, bool on) {
    if (!m_window || m_window->windowFlags().testFlag(flag) == on) return;
    const bool visible = m_window->isVisible();
    const bool active = m_window->isActiveWindow();
    const QRect geometry = m_window->geometry();
    // Qt drops "quit on close" from a window that becomes a tool window and
    // never gives it back: the main window keeps its own setting.
    const bool quitOnClose = m_window->testAttribute(Qt::WA_QuitOnClose);
    m_window->setWindowFlag(flag, on);
    m_window->setAttribute(Qt::WA_QuitOnClose, quitOnClose);
    // Changing flags re-creates the native window hidden: put it back, and
    // active again when it was.
    m_window->setGeometry(geometry);
    if (visible) m_window->show();
    if (visible && active) m_window->activateWindow();
    // The new native window starts without the taskbar state.
    if (m_skipTaskbar) {
        applySkipTaskbar();
        QTimer::singleShot(0, this, [this] { applySkipTaskbar(); });
    }
}

void QtWindowManager::setSkipTaskbar(bool on) {
    if (m_skipTaskbar == on) return;
    m_skipTaskbar = on;
    // Qt rewrites the window's _NET_WM_STATE whenever it maps the window, so
    // a state written by hand does not last. A tool window is one Qt itself
    // marks as a utility window standing for the application (transient for
    // its client leader), which taskbars leave out: that flag goes in first.
    setFlag(Qt::Tool, on);
    applySkipTaskbar();
    // Qt writes the window's state again once it has mapped the window:
    // the taskbar state goes in after that as well.
    QTimer::singleShot(0, this, [this] { applySkipTaskbar(); });
}

void QtWindowManager::applySkipTaskbar() {
#if QT_CONFIG(xcb)
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!m_window || !x11 || !x11->connection()) return;
    xcb_connection_t* conn = x11->connection();
    const auto atom = [conn](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        free(r);
        return a;
    };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom("_NET_WM_STATE_SKIP_PAGER");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) return;
    const auto id = xcb_window_t(m_window->winId());
    // The property itself, which the window manager reads when the window
    // is mapped (and Qt keeps when it maps the window)...
    QList<xcb_atom_t> atoms;
    xcb_get_property_reply_t* current =
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (current && current->format == 32) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(current));
        for (int i = 0; i < xcb_get_property_value_length(current) / 4; ++i)
            if (data[i] != skipTaskbar && data[i] != skipPager) atoms << data[i];
    }
    free(current);
    if (m_skipTaskbar) atoms << skipTaskbar << skipPager;
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()), atoms.constData());
    // ...and the request a running window manager answers for a mapped one.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = id;
    ev.type = state;
    ev.data.data32[0] = m_skipTaskbar ? 1 : 0;  // add : remove
    ev.data.data32[1] = skipTaskbar;
    ev.data.data32[2] = skipPager;
    ev.data.data32[3] = 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    xcb_send_event(conn, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(conn);
#endif
}

void QtWindowManager::setFrameless() {
    m_frameless = true;
    // The app's own title bar stands in for the system's, whose tooltips
    // show whether or not the window is the active one: so do its buttons'.
    if (m_window) m_window->setAttribute(Qt::WA_AlwaysShowToolTips, true);
    setFlag(Qt::FramelessWindowHint, true);
}

void QtWindowManager::setAlwaysOnTop(bool on) { setFlag(Qt::WindowStaysOnTopHint, on); }

void QtWindowManager::setResizable(bool on) { m_resizable = on; }

void QtWindowManager::setMinimumSize(QSize size) {
    if (m_window) m_window->setMinimumSize(size);
}

void QtWindowManager::setMaximumSize(QSize size) {
    if (m_window) m_window->setMaximumSize(size);
}

void QtWindowManager::show() {
    if (!m_window) return;
    if (m_window->isMinimized()) m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void QtWindowManager::focus() {
    if (!m_window) return;
    m_window->activateWindow();
    m_window->setFocus();
}

void QtWindowManager::setSize(QSize size, bool animate) {
    Q_UNUSED(animate);  // sizes change at once
    if (m_window) m_window->resize(size);
}

void QtWindowManager::align(WindowAlignment alignment) {
    if (!m_window) return;
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    fitInto(area);
    // A frameless window has no frame, but after the flag change Qt may still
    // hold the old decoration's margins until the window manager reports new
    // ones; placing by frame would then shift the window by those margins.
    // So a frameless window is placed by its own geometry.
    const QSize frame = m_frameless ? m_window->size() : m_window->frameGeometry().size();
    QPoint topLeft;
    if (alignment == WindowAlignment::Center) {
        topLeft = area.center() - QPoint(frame.width() / 2, frame.height() / 2);
    } else if (alignment == WindowAlignment::BottomCenter) {
        topLeft = QPoint(area.center().x() - frame.width() / 2, area.bottom() + 1 - frame.height());
    } else {
        topLeft = QPoint(area.right() + 1 - frame.width(), area.bottom() + 1 - frame.height());
    }
    // Never above or left of the area (the title bar stays reachable).
    topLeft.setX(std::max(topLeft.x(), area.left()));
    topLeft.setY(std::max(topLeft.y(), area.top()));
    if (m_frameless) m_window->setGeometry(QRect(topLeft, m_window->size()));
    else m_window->move(topLeft);
}

void QtWindowManager::fitInto(const QRect& area) {
    // Bounds saved on a larger display (or a size the user never had) would
    // put the window's edges and buttons off screen: the window is made no
    // larger than the area, frame included, and no smaller than its minimum.
    const QSize frameExtra = m_frameless ? QSize(0, 0) : m_window->frameGeometry().size() - m_window->size();
    const QSize room = (area.size() - frameExtra).expandedTo(QSize(1, 1));
    const QSize fitted = m_window->size().boundedTo(room).expandedTo(m_window->minimumSize());
    if (fitted != m_window->size()) m_window->resize(fitted);
}

bool QtWindowManager::isMaximized() const { return m_window && m_window->isMaximized(); }

bool QtWindowManager::isShown() const { return m_window && m_window->isVisible(); }

QSize QtWindowManager::size() const { return m_window ? m_window->size() : QSize(); }

void QtWindowManager::maximize() {
    if (m_window) m_window->showMaximized();
}

void QtWindowManager::unmaximize() {
    if (m_window) m_window->showNormal();
}

void QtWindowManager::minimize() {
    if (m_window) m_window->showMinimized();
}

void QtWindowManager::close() {
    if (m_window) m_window->close();
}

void QtWindowManager::startDragging() {
    if (m_window && m_window->windowHandle()) m_window->windowHandle()->startSystemMove();
}

void QtWindowManager::addListener(WindowListener* listener) {
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void QtWindowManager::removeListener(WindowListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

bool QtWindowManager::handleEdgeMouse(QEvent* event) {
    if (!m_window || !m_frameless || !m_resizable || m_window->isMaximized() || m_window->isFullScreen()) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint local = m_window->mapFromGlobal(me->globalPosition().toPoint());
    const Qt::Edges edges = edgesAt(local, m_window->size());
    if (event->type() == QEvent::MouseMove && me->buttons() == Qt::NoButton) {
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
            shape = Qt::SizeFDiagCursor;
        } else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge)) {
            shape = Qt::SizeBDiagCursor;
        } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
            shape = Qt::SizeHorCursor;
        } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
            shape = Qt::SizeVerCursor;
        }
        if (edges) {
            if (m_cursorOverridden) QApplication::changeOverrideCursor(shape);
            else QApplication::setOverrideCursor(shape);
            m_cursorOverridden = true;
        } else if (m_cursorOverridden) {
            QApplication::restoreOverrideCursor();
            m_cursorOverridden = false;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton && edges) {
        if (m_window->windowHandle() && m_window->windowHandle()->startSystemResize(edges)) return true;
    }
    return false;
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
            notify([](WindowListener* l) { l->onWindowResize(); });
            break;
        case QEvent::Move:
            notify([](WindowListener* l) { l->onWindowMove(); });
            break;
        case QEvent::WindowStateChange: {
            const bool now = m_window->isMaximized();
            if (now != m_wasMaximized) {
                m_wasMaximized = now;
                if (now) notify([](WindowListener* l) { l->onWindowMaximize(); });
                else notify([](WindowListener* l) { l->onWindowUnmaximize(); });
            }
            break;
        }
        case QEvent::Close:
            notify([](WindowListener* l) { l->onWindowClose(); });
            break;
        default:
            break;
        }
        return false;
    }
    if ((event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress) && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->window() == m_window) return handleEdgeMouse(event);
    }
    return false;
}
