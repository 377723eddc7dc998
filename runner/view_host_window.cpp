#include "view_host_window.h"
#include "host_plugins.h"
#include "host_window_geometry.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>

#ifdef Q_OS_WIN
#include <dwmapi.h>
#include <windows.h>
#endif

namespace host {
namespace {
using AppEntry = int (*)(int, const char* const*);

QScreen* screenNearest(QPoint point) {
    if (QScreen* s = QGuiApplication::screenAt(point)) return s;
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestDistance = -1;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const int dx = std::max({g.left() - point.x(), 0, point.x() - g.right()});
        const int dy = std::max({g.top() - point.y(), 0, point.y() - g.bottom()});
        const qint64 d = qint64(dx) * dx + qint64(dy) * dy;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best;
}
}  // namespace

ViewHostWindow::ViewHostWindow(EngineProject project) : m_project(std::move(project)) {
    setObjectName(QString::fromLatin1(kObjectName));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

ViewHostWindow::~ViewHostWindow() {
    // The app's widgets live in this window and their code in the module:
    // they go first, the module last.
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) delete child;
}

bool ViewHostWindow::createTopLevelWindow(const QString& title, QPoint origin, QSize size) {
    setWindowTitle(title);
    // Qt places windows in logical pixels and scales them to the monitor
    // itself; the monitor is the one nearest the origin.
    if (QScreen* screen = screenNearest(origin)) setScreen(screen);
    setGeometry(QRect(origin, size));
    applySystemTheme(this);
    return createContent();
}

bool ViewHostWindow::createContent() {
    // The platform services first: the app module finds them when it loads.
    registerWindowPlugins();
    m_module = std::make_unique<QLibrary>(m_project.appModulePath);
    auto entry = reinterpret_cast<AppEntry>(m_module->resolve("vexaAppMain"));
    if (!entry) {
        std::fprintf(stderr, "Failed to create view controller.\n%s\n",
                     m_module->errorString().toLocal8Bit().constData());
        return false;
    }
    std::vector<const char*> pointers;
    for (const auto& s : m_project.entryArguments) pointers.push_back(s.c_str());
    if (entry(static_cast<int>(pointers.size()), pointers.data()) != 0) {
        std::fprintf(stderr, "Failed to create view controller.\n");
        return false;
    }
    // The first frame: the app's content is laid out and the window shown
    // now; its first expose, once the event loop runs, draws it. (Drawing it
    // off screen first cost a whole second paint of the first screen on the
    // way to the first frame; showing it only from the loop's first turn
    // put that turn's posted work before the display server's round trip
    // for the expose instead of beside it.)
    onFirstFrame();
    return true;
}

void ViewHostWindow::onFirstFrame() {
    if (layout()) layout()->activate();
    // Always the normal state: a start asking for minimised or maximised
    // has no effect.
    winId();
    if (windowHandle()) windowHandle()->installEventFilter(this);
    showNormal();
}

void ViewHostWindow::reportFirstFrame() {
    if (m_reportedFrame) return;
    m_reportedFrame = true;
    if (qEnvironmentVariableIsSet("VEXA_REPORT_FIRST_FRAME")) {
        std::printf("FIRST_FRAME\n");
        std::fflush(stdout);
    }
    Q_EMIT firstFrameShown();
    runPluginWorkAfterFirstFrame();
}

bool ViewHostWindow::eventFilter(QObject* watched, QEvent* event) {
    // The native window's first expose paints and flushes the content at
    // once; by the next turn of the event loop the frame is on screen.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed())
        QTimer::singleShot(0, this, &ViewHostWindow::reportFirstFrame);
    return QWidget::eventFilter(watched, event);
}

bool ViewHostWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Only a window on screen has drawn: shown before the loop runs, it may
    // get an update request before its first expose.
    if (event->type() == QEvent::UpdateRequest && isVisible() && windowHandle() && windowHandle()->isExposed())
        reportFirstFrame();
    return handled;
}

#ifdef Q_OS_WIN
void applySystemTheme(QWidget* window) {
    DWORD light = 1;
    DWORD size = sizeof(light);
    const LSTATUS status =
        ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (status != ERROR_SUCCESS) return;
    const BOOL dark = light == 0 ? TRUE : FALSE;
    ::DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), 20 /* DWMWA_USE_IMMERSIVE_DARK_MODE */, &dark,
                            sizeof(dark));
}

bool ViewHostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    auto* msg = static_cast<MSG*>(message);
    if (msg && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED) applySystemTheme(this);
    return QWidget::nativeEvent(eventType, message, result);
}
#else
void applySystemTheme(QWidget*) {}
#endif
}  // namespace host
