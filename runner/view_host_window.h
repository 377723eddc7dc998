#pragma once
#include <QElapsedTimer>
#include <QLibrary>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace host {
// What the host starts the app module with.
struct EngineProject {
    QString appModulePath;  // the app module in the program's folder
    std::vector<std::string> entryArguments;  // UTF-8, program name removed
};

// The main window: created hidden, it loads the app module, hands it the
// arguments, lets it build its UI inside this window, and shows itself
// (normally, whatever the start asked for) once the first frame is ready.
class ViewHostWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "VexaHostWindow";
    explicit ViewHostWindow(EngineProject project);
    ~ViewHostWindow() override;

    // Title, origin and size in logical pixels. False when the app module
    // cannot be loaded or its entry refuses to start.
    bool createTopLevelWindow(const QString& title, QPoint origin, QSize size);

Q_SIGNALS:
    void firstFrameShown();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    bool createContent();
    void onFirstFrame();
    void reportFirstFrame();
    EngineProject m_project;
    std::unique_ptr<QLibrary> m_module;
    bool m_reportedFrame = false;
};

// Applies the system's light or dark app theme to the window's title bar
// (Windows); elsewhere the toolkit follows the system palette by itself.
void applySystemTheme(QWidget* window);
}  // namespace host
