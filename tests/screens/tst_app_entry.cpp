#include "auth/auth_wrapper.h"
#include "platform/http.h"
#include "core/desktop_window_manager.h"
#include "core/desktop_window_setup.h"
#include "core/service_registry.h"
#include "main.h"
#include "platform/secure_store.h"
#include "screens/offline_library_settings.h"
#include "screens/tessu_music_app.h"
#include "services/connectivity_service.h"
#include "services/liquid_glass_controller.h"
#include "services/downloads_index.h"
#include "services/offline_metadata_cache.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "utils/playlists_controller.h"
#include "widgets/audio_base.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QtTest>

class TestAppEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // No case here is about the server's time limits: a machine busy on
        // every core must not turn a slow answer into a failed load.
        Http::setTimeScaleForTests(4.0);
        TestEnv::resetAll();
        // With no token stored the start ends at the sign-in view, which
        // startBuildsTheUiAndTakesTheWindowOver waits for.
        await(SecureStore::instance().remove(QStringLiteral("token")));
    }

    void argumentsAreLoggedWithoutLinks_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("logged");
        // No arguments still give the brackets, so the log line is not blank.
        QTest::newRow("none") << QStringList() << "[]";
        QTest::newRow("flags") << QStringList{"--debug", "x"} << "[--debug, x]";
        QTest::newRow("share link") << QStringList{"vexamusic://share/SECRETO"} << "[<enlace>]";
        // A link is replaced whole, whatever its scheme, while its neighbours keep their place and
        // text.
        QTest::newRow("web link") << QStringList{"https://vexa.example/s/SECRETO", "--x"} << "[<enlace>, --x]";
    }
    void argumentsAreLoggedWithoutLinks() {
        QFETCH(QStringList, args);
        QFETCH(QString, logged);
        QCOMPARE(app::loggableArguments(args), logged);
    }

    void startBuildsTheUiAndTakesTheWindowOver() {
        QWidget window;
        window.resize(1280, 720);
        window.show();
        // Written before the start, because the bootstrap reads the index from storage.
        QVERIFY(DownloadsIndex::write(Json::parse(R"([{"id":"31","title":"Guardada"}])")).ok());
        // Empties the memory copy, so that finding entry 31 later shows that the start itself
        // loaded it.
        OfflineMetadataCache::instance().clear();
        QCOMPARE(app::start({QStringLiteral("--uno")}, &window), 0);
        // A QLocale built without arguments is the process default, which the start has set by the
        // time it returns.
        QCOMPARE(QLocale().name(), QStringLiteral("es_MX"));
        ServiceRegistry& r = ServiceRegistry::global();
        QVERIFY(r.get<AppColorNotifier>());
        QVERIFY(r.get<LiquidGlassController>());
        QVERIFY(r.get<SettingsNotifier>());
        QVERIFY(r.get<VexaService>());
        QVERIFY(r.get<AudioServiceBase>());
        QVERIFY(r.get<PlaylistsController>());
        QVERIFY(r.get<ConnectivityService>());
        auto* root = window.findChild<TessuMusicAppWrapper*>();
        QVERIFY(root);
        QVERIFY(waitUntil([&] {
            // The frame can still be null on early polls, so it is tested before its wrapper is
            // asked for the view.
            auto* frame = root->app()->mainFrame();
            return frame && frame->authWrapper()->view() == AuthWrapper::View::Login;
        }));
        // The deferred bootstrap reshapes the window once it is ready.
        QVERIFY(waitUntil([&] { return window.windowFlags().testFlag(Qt::FramelessWindowHint); }, 10000));
        // 1100 x 750, fitted into the screen it lands on.
        const QSize fitted = QSize(1100, 750).boundedTo(window.screen()->availableGeometry().size());
        // boundedTo limits width and height separately: an available area of 1280 x 720 gives 1100
        // x 720, and a larger one leaves 1100 x 750. The resize may come after the frameless flag,
        // hence a wait of its own.
        QVERIFY(waitUntil([&] { return window.size() == fitted; }));
        QCOMPARE(window.minimumSize(), desktopWindowMinimumSize());
        // The bootstrap read the downloads index into memory.
        QVERIFY(waitUntil([] { return OfflineMetadataCache::instance().getOfflineData("31").has_value(); }));
        // The configuration request (and the connectivity probe, which asks
        // the same endpoint) reached the service.
        QVERIFY(waitUntil([] { return TestEnv::server().countRequests("/api/v3/app/config") >= 1; }));
    }

    // The folder picker of "Cambiar carpeta de canciones" is the toolkit's
    // own dialog: after the start its buttons and labels are in Spanish.
    void theToolkitsDialogsSpeakSpanish() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QCOMPARE(app::start({}, &window), 0);
        auto picker = MusicFolderPicker::forWidget(&window);
        QVERIFY(picker);
        // Kept and not awaited here: the task ends when the dialog closes, and it is this case
        // that closes it further down.
        auto task = picker->pickFolder(&window);
        QFileDialog* dialog = nullptr;
        QVERIFY(waitUntil([&] {
            // The dialog is a window of its own, so it is looked for among the top-level widgets
            // and not under the test's window.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
            return dialog != nullptr;
        }));
        QStringList texts;
        // The ampersand marks the shortcut letter in a button's text; with it removed, "&Cancelar"
        // matches "Cancelar".
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->isVisible() && !b->text().isEmpty()) texts << b->text().remove(QLatin1Char('&'));
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty()) texts << l->text().remove(QLatin1Char('&'));
        QVERIFY2(texts.contains(QStringLiteral("Cancelar")), qPrintable(texts.join(QLatin1Char('|'))));
        // contains compares whole entries, so "Cancelar" does not count as "Cancel".
        QVERIFY2(!texts.contains(QStringLiteral("Cancel")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(!texts.contains(QStringLiteral("Look in:")), qPrintable(texts.join(QLatin1Char('|'))));
        dialog->resize(760, 480);
        Screenshots::save(dialog, QStringLiteral("folder_picker_es"));
        // Closing the dialog lets the task finish, so this has to come before the await. A
        // dismissed picker yields an empty path.
        dialog->reject();
        QCOMPARE(await(std::move(task)), QString());
    }
};

QTEST_MAIN(TestAppEntry)
#include "tst_app_entry.moc"
