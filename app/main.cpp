#include "main.h"
#include "widgets/accessible_names.h"
#include "core/termination.h"
#include "core/app_bootstrap.h"
#include "platform/pure_work.h"
#include "core/app_hooks.h"
#include "core/app_wiring.h"
#include "core/desktop_window_setup.h"
#include "core/deep_link_receiver.h"
#include "core/first_frame.h"
#include "core/qt_window_manager.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "screens/tessu_music_app.h"
#include "services/connectivity_service.h"
#include "services/liquid_glass_controller.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "theme/app_color_notifier.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/app_version.h"
#include "utils/playlists_controller.h"
#include "widgets/audio_selector.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QtConcurrent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QVBoxLayout>

namespace app {
namespace {
QWidget* hostWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("VexaHostWindow")) return w;
    }
    return nullptr;
}

// The toolkit's own texts (the folder and image pickers, the standard
// buttons) in Spanish, from the catalogue the system's Qt ships. Without it
// installed the toolkit keeps its English, which is all that is lost.
void installToolkitSpanish() {
    static QTranslator* toolkit = nullptr;
    if (toolkit) return;
    toolkit = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (toolkit->load(QLocale(), QStringLiteral("qt"), QStringLiteral("_"), folder) ||
        toolkit->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(toolkit);
    else
        VWARN << "⚠️ Sin traducciones de Qt en " + folder;
}

// Work the first frame waits for when the window's thread does it, started
// on the pool from the top of the start so it is done (or under way) when
// that thread gets there:
// - the font database (every system font read from the font configuration),
//   shared by every thread, which the first screen's first text would fill.
//   Only that: the fonts themselves (their engines and faces) are kept per
//   thread, so looking the first screen's fonts up there too built engines
//   the window's thread could not use and held the database's lock while
//   that thread waited for it;
// - the session bus's connection: the accessibility bridge connects at the
//   first label's text (the title bar's) and the keyring talks over it, and
//   the connection's round trips held the window's thread about 2 ms;
// - the keyring's client library, loaded by the session read's first job in
//   the event loop's first turn, just before the first expose (2-3 ms).
void prepareFirstFrameWork() {
    (void)QtConcurrent::run(pure_work::pool(), [] {
        pure_work::reportThread("fuentes de la primera pantalla");
        (void)QFontDatabase::families();
    });
    (void)QtConcurrent::run(pure_work::pool(), [] {
        pure_work::reportThread("bus de sesión y llavero");
        (void)QDBusConnection::sessionBus().isConnected();
        SecureStore::prepareBackend();
    });
}

void applyApplicationLook() {
    AppFonts::load();
    // The profile names' display fonts are registered when a name is first
    // drawn in one (profile_parts::nameFont), not before the first frame.
    QApplication::setFont(AppFonts::font(14));
    QPalette pal;
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Base, QColor::fromRgba(0xFF17191F));
    pal.setColor(QPalette::AlternateBase, QColor::fromRgba(0xFF121212));
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::Button, QColor::fromRgba(0xFF1A1D24));
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::ToolTipBase, QColor::fromRgba(0xFF202634));
    pal.setColor(QPalette::ToolTipText, Qt::white);
    pal.setColor(QPalette::Highlight, QColor::fromRgba(0xFF2196F3));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 140));
    QApplication::setPalette(pal);
}
}  // namespace

QString loggableArguments(const QStringList& arguments) {
    QStringList shown;
    for (const QString& a : arguments) {
        const bool link = a.contains(QLatin1String("://")) || a.startsWith(QLatin1String("vexamusic:"), Qt::CaseInsensitive);
        shown << (link ? QStringLiteral("<enlace>") : a);
    }
    return QLatin1Char('[') + shown.join(QStringLiteral(", ")) + QLatin1Char(']');
}

int start(const QStringList& arguments, QWidget* window) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 1;
    installRedactingMessageHandler();
    prepareFirstFrameWork();
    // The first screen's logo decodes beside the rest of the start.
    AppIcons::prepareLogo();
    pure_work::limitPaintingPool();
    // 1-3: the binding, the arguments (only logged), the formatting locale.
    VLOG << "main args: " + loggableArguments(arguments);
    QLocale::setDefault(QLocale(QStringLiteral("es_MX")));
    installToolkitSpanish();
    applyApplicationLook();
    nameIconButtonsByTheirToolTips();

    // 4: the three notifiers, at their defaults until the bootstrap loads them.
    auto settings = std::make_shared<SettingsNotifier>();
    auto colors = std::make_shared<AppColorNotifier>();
    auto glass = std::make_shared<LiquidGlassController>(false);

    // 5: every settings change re-applies the remote receiver switch.
    AppHooks& hooks = AppHooks::instance();
    wireAppServices(hooks);
    followReceiverSetting(settings.get(), &hooks);

    // 6: the services at the root, then the UI.
    ServiceRegistry& registry = ServiceRegistry::global();
    registry.addInstance(colors);
    registry.addInstance(glass);
    registry.addInstance(settings);
    // The global audio engine lives for the whole process; the registry only
    // refers to it. Starting it takes half a second (the media framework), so
    // it is made on first use, which the bootstrap's engine start is at the
    // latest: the first frame does not wait for it.
    registry.add<AudioServiceBase>(
        [] { return std::shared_ptr<AudioServiceBase>(&audioServiceGlobal(), [](AudioServiceBase*) {}); });
    registry.add<VexaService>([] { return VexaService::create(); });
    registry.add<PlaylistsController>([] { return std::make_shared<PlaylistsController>(); });
    registry.add<ConnectivityService>([] { return std::make_shared<ConnectivityService>(); });
    registry.add<AppThemeController>([] { return std::make_shared<AppThemeController>(); });

    // The start link, and the links later starts of the program hand over.
    DeepLinkReceiver::instance().setStartArguments(arguments);
    DeepLinkReceiver::instance().listen();

    if (!window) window = hostWindow();
    const bool ownWindow = !window;
    if (!window) {
        window = new QWidget();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(1280, 720);
    }
    // The window's title names the product as the title bar does.
    window->setWindowTitle(AppVersion::productName());
    std::shared_ptr<DesktopWindowManager> windowManager = std::make_shared<QtWindowManager>(window);
    registry.addInstance(windowManager);
    // A later start without a link ends after asking for this window: it is
    // shown and brought to the front (a minimised one restored first).
    QObject::connect(&DeepLinkReceiver::instance(), &DeepLinkReceiver::raiseRequested, window,
                     [w = QPointer<QWidget>(window), m = std::weak_ptr<DesktopWindowManager>(windowManager)] {
                         const auto manager = m.lock();
                         if (!w || !manager) return;
                         if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
                         manager->show();
                         manager->focus();
                     });
    // The window gets its final form before it is first shown: frameless,
    // at its restored bounds; the bootstrap's window set-up then finds it so.
    shapeDesktopWindowBeforeShow(*windowManager, AppVersion::version());
    if (!window->layout()) {
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    window->layout()->addWidget(new TessuMusicAppWrapper(window));
    termination::closeOnTermination(window->window());
    // Without a host (tests, the stand-alone start), this start shows it.
    if (ownWindow) window->show();

    // 7: the deferred bootstrap, not waited for: it starts once the first
    // frame is on screen.
    BootstrapContext context;
    context.colors = colors.get();
    context.glass = glass.get();
    context.settings = settings.get();
    context.windowManager = windowManager.get();
    context.hooks = &hooks;
    context.appVersion = AppVersion::version();
    runAfterFirstFrame(window, [context] {
        detach([](BootstrapContext c) -> QCoro::Task<void> {
            // The bounds listener lives as long as the process.
            static auto* persistence = new std::shared_ptr<DesktopWindowPersistence>();
            const BootstrapReport report = co_await _bootstrapDeferredStartup(c);
            *persistence = report.windowPersistence;
        }(context));
    });

    // 8: the remote-control service, with the stored receiver switch (the
    // notifier still holds its defaults: the bootstrap loads it later). It
    // starts once the first frame is on screen: its identity (a write to the
    // preferences), the device's names and addresses and the stored session
    // were most of the app's own way to that frame, and nothing on it needs
    // them.
    runAfterFirstFrame(window, [hooks = &hooks] {
        if (hooks->remoteInitialize)
            hooks->remoteInitialize(
                PreferencesStore::instance().getBool(QLatin1String(SettingsNotifier::kRemoteReceiverEnabled)).value_or(false));
    });
    return 0;
}
}  // namespace app

int vexaAppMain(int argc, const char* const* argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromUtf8(argv[i]);
    return app::start(args);
}
