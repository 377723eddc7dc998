// The offline library's settings pages as the signed-in app opens them:
// built with the window's own services after a stand-in sign-in, driven
// with keys and clicks.
#include "core/app_frame.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/whole_file.h"
#include "reproductores/playback_controller.h"
#include "screens/downloaded_songs_table_screen.h"
#include "screens/offline_library_settings.h"
#include "screens/screen_manager.h"
#include "screens/settings/settings_blocks.h"
#include "screens/spotify_playlist_screen.h"
#include "services/connectivity_service.h"
#include "services/downloads_index.h"
#include "services/favorites_service.h"
#include "services/liquid_glass_controller.h"
#include "services/network_health_service.h"
#include "services/offline_metadata_cache.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "standin_catalogue.h"
#include "support/recording_window_manager.h"
#include "support/signed_in.h"
#include "support/focus_box.h"
#include "support/test_env.h"
#include "theme/app_color_notifier.h"
#include "utils/app_directories.h"
#include "widgets/app_dialog_card.h"
#include "widgets/snack_bar_host.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Stands in for the folder dialog, so no native window opens during a test. It is registered under
// the MusicFolderPicker interface, and the Rig keeps its own pointer to script the answer and read
// the count.
class ScriptedFolderPicker : public MusicFolderPicker {
public:
    // A null string plays the part of a cancelled dialog, as in the "cancelled" row of
    // choosingTheFolder.
    QString answer;
    // Lets a test wait until the key press has reached the picker, which matters when a cancelled
    // choice leaves no other trace.
    int asked = 0;
    // Awaits nothing, so the answer is ready as soon as the coroutine runs.
    QCoro::Task<QString> pickFolder(QWidget*) override {
        ++asked;
        co_return answer;
    }
};

// A window like the app's after a sign-in: the frame with its services and
// the signed-in shell as its first route.
struct Rig {
    // Declared before the frame, so the services in it outlive the widgets that were built with
    // them.
    ServiceRegistry registry;
    // The same object goes into the registry, so a test reads here what a page changed there.
    std::shared_ptr<SettingsNotifier> settings = std::make_shared<SettingsNotifier>();
    std::shared_ptr<AppColorNotifier> colors = std::make_shared<AppColorNotifier>();
    std::shared_ptr<ScriptedFolderPicker> picker = std::make_shared<ScriptedFolderPicker>();
    std::unique_ptr<AppFrame> frame;
    // Handed to the navigator as the first route's content; the Rig only keeps the address and
    // does not delete it.
    ScreenManager* manager = nullptr;
    // Every snack text since the window opened, oldest first.
    QStringList snacks;

    // The order matters: layout mode and sign-in first, then the services, then the frame, and the
    // ScreenManager only once the registry is attached, so that the shell and the pages it opens
    // find their services from the start.
    Rig() {
        WindowLayoutModeController::setMode(AppDisplayMode::pc);
        auto api = VexaService::create();
        // The same user id is given to the ScreenManager below; the two must agree for the shell
        // to belong to the signed-in user.
        signInAs(api, QStringLiteral("2"));
        registry.addInstance(std::make_shared<ConnectivityService>(new ManualConnectivitySource()));
        registry.addInstance(settings);
        // The glass look starts switched off; thePanelFollowsTheGlassLook turns it on before it
        // opens the page.
        registry.addInstance(std::make_shared<LiquidGlassController>(false));
        registry.addInstance(colors);
        registry.addInstance(api);
        // The interface is named explicitly because deduction from the pointer would give
        // ScriptedFolderPicker as the type instead of the one the app asks for.
        registry.addInstance<MusicFolderPicker>(picker);
        registry.addInstance<DesktopWindowManager>(std::make_shared<RecordingWindowManager>());
        frame = std::make_unique<AppFrame>();
        registry.attachTo(frame.get());
        frame->resize(1100, 760);
        manager = new ScreenManager(QStringLiteral("2"));
        // The shell becomes the first route, which is why tests read a navigator depth of 1 as
        // "everything above it has closed".
        frame->navigator()->replaceFirst(manager);
        frame->show();
        frame->activateWindow();
        // Widgets only get keyboard focus in an active window, and the tests depend on hasFocus()
        // and QApplication::focusWidget().
        QTest::qWaitForWindowActive(frame.get());
        QCoreApplication::processEvents();
        // The frame is the connection's context object, so the lambda, which writes to this Rig,
        // is disconnected when the frame goes.
        if (auto* host = frame->findChild<SnackBarHost*>())
            QObject::connect(host, &SnackBarHost::shown, frame.get(), [this](const QString& t) { snacks << t; });
    }
    // The frame is destroyed here, while every other member is still alive. Left to the implicit
    // order, snacks would go first, being declared last, although the frame's connection still
    // writes to it.
    ~Rig() { frame.reset(); }
    AppNavigator* nav() const { return frame->navigator(); }
    template <class T>
    T* top() const {
        // Gives null both when there is no route and when the top route holds another type, so a
        // test can poll it until the expected page is on top.
        Route* r = nav()->top();
        return r ? qobject_cast<T*>(r->content()) : nullptr;
    }
    // Opens the page through the same function the app calls and waits until it is shown. If the
    // wait runs out, the result is whatever the last poll saw, null when another route was on top,
    // so callers check it.
    SongsSettingsScreen* openLibrary() {
        openOfflineLibrary(manager);
        SongsSettingsScreen* page = nullptr;
        // The pointer is assigned again on each poll, so it ends up as the page the last check
        // looked at.
        waitUntil([&] { return (page = top<SongsSettingsScreen>()) && page->isVisible(); });
        return page;
    }
};

void writeCover(const QString& path) {
    // QImage::save does not create folders, so the covers folder has to exist before the picture
    // is written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(QColor(0x30, 0x90, 0xE0));
    QVERIFY(img.save(path, "JPG"));
}

// Searches all descendants for the exact text and returns the first match, or null if there is
// none.
QPushButton* buttonIn(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}
}  // namespace

// The tests share only two paths, both set again by init(): root is the folder the user chose, and
// music is the vexa_music folder below it where songs, covers and the index lie.
class TestOfflineLibrarySettings : public QObject {
    Q_OBJECT
    QString root, music;

    QString clip(qint64 id) { return TestEnv::server().catalogue().songMediaPath(id); }
    // Leaves the disk as after three downloads: the audio files, one cover and the index that
    // lists them. Only song 1 gets a cover, so the diagnostics report can tell songs and covers
    // apart.
    void threeSongs() {
        Json index = Json::array();
        const QStringList titles{"Girasoles", "Café de las Siete", "Bailando"};
        for (int id = 1; id <= 3; ++id) {
            // QFile::copy refuses to overwrite, so the folder must not hold these names yet;
            // init() sets it up before each test.
            QVERIFY(QFile::copy(clip(id), music + QString("/%1.mp3").arg(id)));
            // Ids are stored as text and start at 1 while the titles start at 0, so id 2 takes
            // titles[1], "Café de las Siete". The media key is a server path, not a local one, and
            // verificationOfThreeSongs checks that it stays so.
            index.push_back(Json{{"id", std::to_string(id)}, {"title", toStd(titles[id - 1])},
                                 {"mediaKey", "/media/canciones/" + std::to_string(id) + ".mp3"}, {"genre", "Pop"},
                                 {"offlineAudioQuality", "alta"}});
        }
        writeCover(music + "/covers/1.jpg");
        QVERIFY(DownloadsIndex::write(index));
    }

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    // Puts the process-wide services back to their starting state, since one test's mode,
    // favourites or cached metadata would otherwise reach the next. The music folder is set last,
    // under the directory that TestEnv gives this test.
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        WindowLayoutModeController::resetForTests();
        PlaybackController::resetForTests();
        FavoritesNotifier::notifier().setValue({});
        OfflineMetadataCache::instance().clear();
        root = TestEnv::dir() + QStringLiteral("/datos");
        music = root + QStringLiteral("/vexa_music");
        // Takes the parent folder, not vexa_music itself; the page's folder line shows this same
        // path.
        AppDirectories::setMusicDirectory(root);
        QDir().mkpath(music);
    }

    void thePageListsItsRowsAndKeysReachThem() {
        Rig rig;
        SongsSettingsScreen* page = rig.openLibrary();
        QVERIFY(page);
        QStringList names;
        for (QWidget* row : page->rows()) names << row->accessibleName();
        // This order is relied on elsewhere: the other tests reach the rows by index, 1 for the
        // folder, 2 for the import, 4 for the verification and 5 for deleting. A new row in the
        // middle shifts them all.
        QCOMPARE(names, (QStringList{"Modo Offline", "Cambiar carpeta de canciones", "Importar playlist de Spotify",
                                     "Ver canciones descargadas", "Verificar descargas", "Borrar canciones descargadas"}));
        QCOMPARE(page->folderLine()->text(), root);
        QVERIFY(waitUntil([&] { return page->rows().first()->hasFocus(); }));
        // Space on the first row flips the offline switch through the setting.
        QVERIFY(!rig.settings->offlineOnly);
        QTest::keyClick(page->rows().first(), Qt::Key_Space);
        QVERIFY(rig.settings->offlineOnly);
        // Tab walks the rows in order; Enter on the list opens it; Escape comes back.
        for (int i = 1; i < 4; ++i) {
            // Tab is sent to whichever widget has the focus now, because each press moves it one
            // row further. After three presses the focus is on row 3, the one Enter opens next.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), page->rows()[i]);
        }
        QTest::keyClick(page->rows()[3], Qt::Key_Return);
        QVERIFY(waitUntil([&] { return rig.top<DownloadedSongsTableScreen>() != nullptr; }));
        QTest::keyClick(rig.top<DownloadedSongsTableScreen>(), Qt::Key_Escape);
        // Compares the pointer, not just the type: going back must show the page that was left,
        // not a newly built one.
        QVERIFY(waitUntil([&] { return rig.top<SongsSettingsScreen>() == page; }));
    }

    // The page's panel follows the glass look like the other settings
    // pages: it blurs what lies behind it while the look is on, and is a
    // plain tinted panel again once it is off.
    void thePanelFollowsTheGlassLook() {
        Rig rig;
        auto glass = rig.registry.get<LiquidGlassController>();
        // Switched on before the page opens, so the first check covers a page built with the look
        // on and the later one covers a live change.
        QVERIFY(glass && glass->setEnabled(true));
        SongsSettingsScreen* page = rig.openLibrary();
        QVERIFY(page);
        const QList<SettingsSurface*> surfaces = page->findChildren<SettingsSurface*>();
        // One surface only, and it holds the rows, so the blur being checked belongs to the panel
        // the user sees behind them.
        QCOMPARE(surfaces.size(), 1);
        QVERIFY(surfaces.first()->isAncestorOf(page->rows().first()));
        QVERIFY(surfaces.first()->blurring());
        QVERIFY(glass->setEnabled(false));
        QVERIFY(waitUntil([&] { return !surfaces.first()->blurring(); }));
    }

    void choosingTheFolder_data() {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("cancelled") << true;
        QTest::newRow("chosen") << false;
    }
    // Both rows press Enter on the folder row. A cancelled choice must leave the path alone and
    // show no snack; a chosen folder must be saved, announced and shown on the page, with the old
    // folder left where it was.
    void choosingTheFolder() {
        QFETCH(bool, cancelled);
        Rig rig;
        SongsSettingsScreen* page = rig.openLibrary();
        QVERIFY(page);
        const QString chosen = TestEnv::dir() + "/otra_carpeta";
        rig.picker->answer = cancelled ? QString() : chosen;
        QTest::keyClick(page->rows()[1], Qt::Key_Return);
        // For the cancelled row this count is the only sign that the picker was asked. The events
        // processed after it let the page act on the answer before the test checks that nothing
        // changed.
        QVERIFY(waitUntil([&] { return rig.picker->asked == 1; }));
        QCoreApplication::processEvents();
        if (cancelled) {
            QCOMPARE(AppDirectories::getCurrentMusicPath(), root);
            QVERIFY(rig.snacks.isEmpty());
        } else {
            // Only the snack is waited for; the path and the folder line are read straight after
            // it, so both must already be updated when it appears.
            QVERIFY(waitUntil([&] { return !rig.snacks.isEmpty(); }));
            QCOMPARE(rig.snacks.first(), "Carpeta guardada: " + chosen);
            QCOMPARE(AppDirectories::getCurrentMusicPath(), chosen);
            QCOMPARE(page->folderLine()->text(), chosen);
            QVERIFY(QFileInfo(root + "/vexa_music").isDir());  // nothing moved
        }
    }

    void deleteAllAsksFirst_data() {
        // The column holds the label of the button to click, and the test also uses it to choose
        // which outcome to check.
        QTest::addColumn<QString>("answer");
        QTest::newRow("cancelled") << "Cancelar";
        QTest::newRow("confirmed") << "Borrar";
    }
    void deleteAllAsksFirst() {
        QFETCH(QString, answer);
        // The songs are written before the window exists, so the services and the page find them
        // from the start.
        threeSongs();
        Rig rig;
        SongsSettingsScreen* page = rig.openLibrary();
        QVERIFY(page);
        QTest::keyClick(page->rows()[5], Qt::Key_Return);
        AppDialogCard* confirm = nullptr;
        QVERIFY(waitUntil([&] { return (confirm = rig.top<AppDialogCard>()) && confirm->isVisible(); }));
        QCOMPARE(confirm->titleLabel()->text(), QStringLiteral("Confirmar"));
        QStringList said;
        for (QLabel* l : confirm->findChildren<QLabel*>()) said << l->text();
        // On failure the message lists every label in the dialog, which shows at once whether the
        // wording changed or another card was on top.
        QVERIFY2(said.contains(QStringLiteral("¿Seguro que quieres borrar todas las canciones descargadas?")),
                 qPrintable(said.join(QLatin1Char('|'))));
        QTest::mouseClick(buttonIn(confirm, answer), Qt::LeftButton);
        if (answer == "Cancelar") {
            QVERIFY(waitUntil([&] { return rig.top<SongsSettingsScreen>() == page; }));
            QVERIFY(QFileInfo(music + "/1.mp3").isFile());
            return;
        }
        // Collects the progress texts while polling and skips repeats of the last one. A text that
        // comes and goes between two polls is missed, so only the last one is checked afterwards.
        QStringList lines;
        QVERIFY(waitUntil([&] {
            if (auto* card = rig.top<AppDialogCard>())
                if (auto* line = card->findChild<QLabel*>("deleteProgressLine")) {
                    if (lines.isEmpty() || lines.last() != line->text()) lines << line->text();
                }
            return rig.snacks.contains(QStringLiteral("✅ Canciones eliminadas correctamente"));
        }, 20000));
        // The back reference \1 demands the same number twice: "4 de 4 eliminados" matches, "3 de
        // 4 eliminados" does not. The total itself is left open.
        QVERIFY2(QRegularExpression("^(\\d+) de \\1 eliminados$").match(lines.last()).hasMatch(), qPrintable(lines.join('|')));
        QVERIFY(!QFileInfo::exists(music + "/1.mp3"));
        // The index has to go along with the audio, or it would still list songs whose files are
        // gone.
        QVERIFY(!QFileInfo::exists(music + "/canciones.json"));
        QVERIFY(waitUntil([&] { return rig.top<SongsSettingsScreen>() == page; }));
    }

    void verificationOfThreeSongs() {
        threeSongs();
        Rig rig;
        // Opened straight over the shell without the settings page, which is why closing it brings
        // the depth back to 1.
        openDownloadVerification(rig.manager);
        VerificationDialog* dialog = nullptr;
        QVERIFY(waitUntil([&] { return (dialog = rig.top<VerificationDialog>()) != nullptr; }));
        QVERIFY(waitUntil([&] { return dialog->isDone(); }, 20000));
        // Compares the whole list, so a missing, repeated or reordered message fails as well. The
        // counter in brackets runs in index order, from 1/3 to 3/3.
        QCOMPARE(dialog->messages(),
                 (QStringList{"Iniciando verificación...", "Cargando canciones offline...", "Verificada Girasoles (1/3)",
                              "Verificada Café de las Siete (2/3)", "Verificada Bailando (3/3)",
                              "✅ Verificación finalizada correctamente"}));
        QCOMPARE(dialog->progress(), 1.0);
        QVERIFY(dialog->closeButton()->isVisible());
        const Json index = DownloadsIndex::read().value();
        QCOMPARE(index.size(), size_t(3));
        // Verification must keep what the index already knew: genre, quality and the server's
        // media key have to come out as threeSongs wrote them.
        for (const Json& rec : index) {
            QCOMPARE(rec["genre"], Json("Pop"));
            QCOMPARE(rec["offlineAudioQuality"], Json("alta"));
            // rfind with position 0 looks only at the start of the string, so this is a "starts
            // with" test.
            QVERIFY(rec["mediaKey"].get<std::string>().rfind("/media/canciones/", 0) == 0);
        }
        QTest::keyClick(dialog, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return rig.nav()->depth() == 1; }));
    }

    void verificationOfAnEmptyFolder() {
        Rig rig;
        SongsSettingsScreen* page = rig.openLibrary();
        QTest::keyClick(page->rows()[4], Qt::Key_Return);
        VerificationDialog* dialog = nullptr;
        QVERIFY(waitUntil([&] { return (dialog = rig.top<VerificationDialog>()) && dialog->isDone(); }));
        // The opening message is skipped with mid(1); the rest must be exactly the two messages
        // for a folder without songs.
        QCOMPARE(dialog->messages().mid(1),
                 (QStringList{"Cargando canciones offline...", "No hay canciones registradas offline"}));
        // With no songs there is no fraction to compute, yet the bar must still end full.
        QCOMPARE(dialog->progress(), 1.0);
        // Its "Cerrar" keeps the whole label's room when the focus reaches it.
        QPushButton* close = dialog->closeButton();
        QVERIFY(close->isVisible());
        QCOMPARE(buttonContents(close, true), buttonContents(close, false));
        // The label is measured in the button's own font; a narrower box would cut the text.
        QVERIFY(buttonContents(close, true).width() >= close->fontMetrics().horizontalAdvance(close->text()));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return rig.top<SongsSettingsScreen>() == page; }));
    }

    void theDiagnosticsDialog() {
        threeSongs();
        Rig rig;
        openLocalDownloadsTools(rig.manager);
        AppDialogCard* card = nullptr;
        QVERIFY(waitUntil([&] { return (card = rig.top<AppDialogCard>()) != nullptr; }));
        QCOMPARE(card->titleLabel()->text(), QStringLiteral("Debug Descargas"));
        const QString report = card->findChild<QLabel*>("downloadsReport")->text();
        // The total is only required to be present. The counts of 3 and 1 come from threeSongs,
        // and Girasoles is song 1, the one with a cover, so both of its lines say "Sí".
        QVERIFY2(report.startsWith("Total archivos: ") && report.contains("\nMP3: 3\nCovers: 1\n\n🎵 Girasoles\n   MP3: Sí\n   Cover: Sí"),
                 qPrintable(report));
        QVERIFY(buttonIn(card, "Cerrar"));
        QTest::keyClick(card, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return rig.nav()->depth() == 1; }));
    }

    // Each poll is asked for after the previous answer, at most the bound,
    // and the bar never goes back.
    void importPollsAreChainedBoundedAndNeverGoBack_data() {
        QTest::addColumn<QList<int>>("answered");  // progreso of each answer; -1: a failed answer
        QTest::addColumn<bool>("finalAtLast");
        QTest::addColumn<QList<int>>("shown");
        // The answer 20 is below the 40 already shown, so 40 is shown again; the failed answer
        // adds no entry; 60 then raises the bar. Four answers with the opening 0 therefore give 0,
        // 40, 40, 60.
        QTest::newRow("never final: stops at the bound") << QList<int>{40, 20, -1, 60} << false << QList<int>{0, 40, 40, 60};
        QTest::newRow("final with songs") << QList<int>{30, 100} << true << QList<int>{0, 30, 100};
    }
    // Scripts the server's answers to one import, starts it from the page's own field and compares
    // the progress shown, the number of polls and the way it ended with the data row.
    void importPollsAreChainedBoundedAndNeverGoBack() {
        QFETCH(QList<int>, answered);
        QFETCH(bool, finalAtLast);
        QFETCH(QList<int>, shown);
        auto& server = TestEnv::server();
        server.on("POST", QStringLiteral("/api/v3/spotify/catalogo/auditorias"), [](StandinRequest&) {
            return StandinReply::json(Json{{"success", true}, {"auditId", 7}});
        });
        // The handler stays in the server and copies what it captures, so the counter is held by a
        // shared pointer: all copies count the same polls.
        auto served = std::make_shared<int>(0);
        server.on("GET", QStringLiteral("/api/v3/spotify/catalogo/auditorias/{id}"), [=](StandinRequest& r) {
            // The first poll takes index 0. A poll beyond the list repeats the last answer instead
            // of reading past its end, and the request counts below then show the excess.
            const int i = std::min(int(answered.size()) - 1, (*served)++);
            if (answered[i] < 0) return StandinReply::json(Json{{"error", "ocupado"}}, 503);
            // Only the last answer of a row marked final says "completado" and carries songs; in
            // the other row every successful answer stays "en_proceso".
            const bool last = finalAtLast && i == int(answered.size()) - 1;
            Json audit = {{"id", toStd(r.params.value("id"))}, {"progreso", answered[i]}, {"etapa", "Buscando"},
                          {"elementosExtraidos", i + 1}, {"elementosTotales", 4}, {"artistas", Json::array({"a", "b"})},
                          {"cancionesDisponibles", 3}, {"cancionesFaltantes", 1},
                          {"estado", last ? "completado" : "en_proceso"}};
            if (last) audit["canciones"] = Json::array({Json{{"titulo", "Uno"}, {"artista", "Alguien"}}});
            return StandinReply::json(Json{{"auditoria", audit}});
        });
        // Each poll's answer is held back 150 ms, so a page that did not wait for it would have
        // time to send another.
        StandinBehaviour slow;
        slow.delayMs = 150;
        server.setBehaviour(QStringLiteral("/api/v3/spotify/catalogo/auditorias/7"), slow);

        Rig rig;
        SongsSettingsScreen* page = rig.openLibrary();
        QTest::keyClick(page->rows()[2], Qt::Key_Return);
        PlaylistImportPage* import = nullptr;
        QVERIFY(waitUntil([&] { return (import = rig.top<PlaylistImportPage>()) != nullptr; }));
        import->setPollingForTests(0, int(answered.size()));
        // The spaces around the link are deliberate: the body checked further down must hold it
        // trimmed.
        QTest::keyClicks(import->urlField(), "  https://open.spotify.com/playlist/abc  ");
        QList<int> seen;
        // Connected before Enter is pressed, so that the opening 0 is recorded too.
        connect(import, &PlaylistImportPage::auditChanged, this, [&] { seen << import->shownProgress(); });
        QSignalSpy ended(import, &PlaylistImportPage::pollingEnded);
        QTest::keyClick(import->urlField(), Qt::Key_Return);
        // wait() only notices a signal emitted after it is called, so the count is looked at first
        // in case polling has already ended.
        QVERIFY(ended.count() == 1 || ended.wait(20000));
        const auto posts = server.requestsTo("/api/v3/spotify/catalogo/auditorias");
        const auto body = json::parse(posts.last().body);
        QVERIFY(body);
        QCOMPARE(json::text((*body)["url"]), QStringLiteral("https://open.spotify.com/playlist/abc"));
        // The page's count and the server's must both equal the number of answers: the failed poll
        // uses up one of the allowed polls, and none follows the final answer.
        QCOMPARE(import->pollsAsked(), int(answered.size()));
        QCOMPARE(int(server.requestsTo("/api/v3/spotify/catalogo/auditorias/7").size()), int(answered.size()));
        // The two lists are compared over the length of the shorter one; the value the bar ends on
        // is checked separately below.
        QCOMPARE(seen.mid(0, shown.size()), shown.mid(0, seen.size()));
        QCOMPARE(import->shownProgress(), shown.last());
        QCOMPARE(import->resultOpened(), finalAtLast);
        if (finalAtLast) {
            QVERIFY(waitUntil([&] { return rig.top<SpotifyPlaylistScreen>() != nullptr; }));
            QCOMPARE(import->errorText(), QString());
        } else {
            QCOMPARE(import->errorText(), QStringLiteral("El análisis no terminó a tiempo. Vuelve a intentarlo más tarde."));
        }
        // Takes the second line of the counts. The audit names two artists and has no albums, so
        // the second number falls back to 0.
        QCOMPARE(import->countsText().section('\n', 1, 1), QStringLiteral("Artistas: 2 · Álbumes: 0"));
    }

    void aRefusedImportLeavesTheFieldEditable() {
        Rig rig;
        SongsSettingsScreen* page = rig.openLibrary();
        page->openImport();
        PlaylistImportPage* import = nullptr;
        QVERIFY(waitUntil([&] { return (import = rig.top<PlaylistImportPage>()) != nullptr; }));
        // Replaces the POST handler before the button is clicked; the 422 answer carries the text
        // that the snack must repeat word for word.
        TestEnv::server().on("POST", QStringLiteral("/api/v3/spotify/catalogo/auditorias"), [](StandinRequest&) {
            return StandinReply::json(Json{{"success", false}, {"error", "URL de playlist no válida"}}, 422);
        });
        QTest::keyClicks(import->urlField(), "no es un enlace");
        QTest::mouseClick(import->analyseButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !rig.snacks.isEmpty(); }));
        QCOMPARE(rig.snacks.first(), QStringLiteral("URL de playlist no válida"));
        QVERIFY(import->urlField()->isVisible());
        QVERIFY(import->analyseButton()->isEnabled());
        // A refusal brings no audit id, so there is nothing to poll for.
        QVERIFY(!import->isPolling());
    }
};

QTEST_MAIN(TestOfflineLibrarySettings)
#include "tst_offline_library_settings.moc"
