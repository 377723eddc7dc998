// Host program: creates the Qt application and the main window, loads the
// app module from the program's own folder, hands it the command-line
// arguments and runs the event loop until the main window closes.
#include "app_module_preload.h"
#include "build_settings.h"
#include "command_line.h"
#include "host_window_geometry.h"
#include "view_host_window.h"
#include "widget_locator.h"
#include "windows_host.h"
#include "platform/instance_channel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#ifdef VEXA_HOST_FONTCONFIG
#include <fontconfig/fontconfig.h>
#include <thread>
#endif

int main(int argc, char** argv) {
    host::attachDiagnosticConsole();
    host::initializeCom();
    // The app module loads while the toolkit starts and connects to the
    // display (see AppModulePreload); the window waits for it only when it
    // needs the module's entry.
    host::AppModulePreload appModule(host::appModulePathBesideProgram());
#ifdef VEXA_HOST_FONTCONFIG
    // The system's font configuration (its files and font cache) is read on
    // a thread of its own while the toolkit connects to the display: the
    // first screen's text needs it, and read on the window's thread it was
    // one more step on the way to the first frame. The toolkit's own start
    // of it then finds it done.
    std::thread fonts([] { FcInit(); });
#endif
    int exitCode = 0;
    {
        QApplication application(argc, argv);
#ifdef VEXA_HOST_FONTCONFIG
        fonts.join();
#endif
        // The version block names the app and its per-user data folder.
        const auto names = host::dataFolderNames(QStringLiteral(VEXA_COMPANY_NAME), QStringLiteral(VEXA_PRODUCT_NAME),
                                                 QFileInfo(QCoreApplication::applicationFilePath()).baseName());
        QCoreApplication::setOrganizationName(names.company);
        QCoreApplication::setApplicationName(names.product);
        QCoreApplication::setApplicationVersion(QStringLiteral(VEXA_PRODUCT_VERSION));
        QGuiApplication::setApplicationDisplayName(QStringLiteral(VEXA_PRODUCT_NAME));

        host::EngineProject project;
        project.appModulePath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("app"));
        project.entryArguments = host::readCommandLineArguments(argc, argv);
        // A start that carries a link while the client already runs for this
        // user hands the link over and ends; the running client opens it.
        // A link too long for the channel is refused outright: opening it
        // here would start a second client on the same profile.
        bool carriesLink = false;
        for (const std::string& argument : project.entryArguments) {
            const QString text = QString::fromStdString(argument);
            if (!instance_channel::isLink(text)) continue;
            carriesLink = true;
            const instance_channel::HandOver sent = instance_channel::handOver(text);
            if (sent == instance_channel::HandOver::Delivered) return 0;
            if (sent == instance_channel::HandOver::TooLong) {
                std::fprintf(stderr, "%s\n",
                             QStringLiteral("❌ Enlace demasiado largo (más de %1 bytes): no se abre")
                                 .arg(instance_channel::kMaxMessageBytes)
                                 .toLocal8Bit()
                                 .constData());
                return 2;
            }
            if (sent == instance_channel::HandOver::ForeignListener)
                std::fprintf(stderr, "%s\n",
                             QStringLiteral("⚠️ El canal de enlaces pertenece a otro usuario: no se le entrega el enlace")
                                 .toLocal8Bit()
                                 .constData());
            break;
        }
        // A start without a link while a client runs for this user: that
        // client shows its window and this start ends, so two clients never
        // write the same profile.
        if (!carriesLink && instance_channel::raiseRunning() == instance_channel::HandOver::Delivered) return 0;

        appModule.wait();
        auto window = std::make_unique<host::ViewHostWindow>(std::move(project));
        if (!window->createTopLevelWindow(QStringLiteral(VEXA_PRODUCT_NAME), QPoint(10, 10), QSize(1280, 720))) {
            exitCode = 1;
        } else {
            // Closing the main window ends the loop with code 0.
            window->setAttribute(Qt::WA_QuitOnClose, true);
            host::startWidgetLocator(window.get());
            exitCode = application.exec();
        }
        window.reset();
    }
    host::uninitializeCom();
    return exitCode;
}
