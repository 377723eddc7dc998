// The offline library's settings after a real sign-in: the page
// "Canciones / Verificacion" (desktop and phone sizes), the verification of
// three downloaded songs, the downloads diagnostics, the deletion progress
// and the import check of an outside playlist while it runs.
#include "core/navigator.h"
#include "platform/detach.h"
#include "real_window.h"
#include "screens/offline_library_settings.h"
#include "services/downloads_index.h"
#include "standin_catalogue.h"
#include "utils/app_directories.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Looks only at the route on top, so a page covered by a dialog is not found. The answer is null
// without a navigator, without a route, or when the content is of another type, which lets the
// callers also use it to ask which page is in front.
template <class T>
T* topContent() {
    Route* r = rootNavigatorKey() ? rootNavigatorKey()->top() : nullptr;
    return r ? qobject_cast<T*>(r->content()) : nullptr;
}

// Lays out a downloads folder by hand instead of downloading: songs 1 to 3 are copied as 1.mp3,
// 2.mp3 and 3.mp3, and the index is written last, when the files it lists are in place. Each
// record's id is text and matches its file's name.
void placeDownloads(shots::SignedInWindow& w) {
    const QString music = AppDirectories::musicDirectory().value();
    QDir().mkpath(music + "/covers");
    Json index = Json::array();
    for (qint64 id = 1; id <= 3; ++id) {
        const auto song = w.server().catalogue().song(id);
        QFile::copy(w.server().catalogue().songMediaPath(id), music + QString("/%1.mp3").arg(id));
        Json rec = {{"id", std::to_string(id)}, {"title", song->value("titulo", std::string())},
                    {"artist", (*song)["artistas"][0].value("nombre", std::string())}};
        index.push_back(rec);
    }
    // Only song 1 gets a cover file; songs 2 and 3 have none in the folder.
    QImage cover(256, 256, QImage::Format_RGB32);
    cover.fill(QColor(0xD0, 0x60, 0x40));
    cover.save(music + "/covers/1.jpg", "JPG");
    DownloadsIndex::write(index);
}
}  // namespace

// The order matters: the songs are placed once, after the sign-in, and the deletion comes last
// because the earlier steps need them.
int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    placeDownloads(w);

    for (AppDisplayMode mode : {AppDisplayMode::pc, AppDisplayMode::mobile}) {
        if (!w.setMode(mode)) return 1;
        openOfflineLibrary(w.shell());
        w.save(QStringLiteral("offline_library_") + shots::modeName(mode));
        shots::clearRoutes();
    }
    if (!w.setMode(AppDisplayMode::pc)) return 1;

    openOfflineLibrary(w.shell());
    shots::settle(300);
    // From the page on top, as its row opens it.
    openDownloadVerification(topContent<SongsSettingsScreen>());
    // The dialog is looked up again on each check, so one that is not on top yet counts as not
    // done. A wait that fails is printed as "no" and the picture is still taken.
    const bool verified = shots::waitFor([] { auto* d = topContent<VerificationDialog>(); return d && d->isDone(); });
    std::printf("verification done: %s, routes: %d, top: %s\n", verified ? "yes" : "no", rootNavigatorKey()->depth(),
                rootNavigatorKey()->top()->content() ? rootNavigatorKey()->top()->content()->metaObject()->className() : "-");
    w.save(QStringLiteral("offline_library_verification"));
    shots::clearRoutes();

    openLocalDownloadsTools(w.shell());
    w.save(QStringLiteral("offline_library_diagnostics"));
    shots::clearRoutes();

    // The import check while the server is still working on it.
    w.server().on("GET", QStringLiteral("/api/v3/spotify/catalogo/auditorias/{id}"), [](StandinRequest& r) {
        // The same answer goes to each request, so the check stays in progress for the picture.
        // Its figures agree: 18 of 40 is 45 percent, and 12 available plus 6 missing make the 18.
        Json audit = {{"id", toStd(r.params.value("id"))}, {"estado", "en_proceso"}, {"progreso", 45},
                      {"etapa", "Buscando coincidencias"}, {"elementosExtraidos", 18}, {"elementosTotales", 40},
                      {"artistas", Json::array({"a", "b", "c"})}, {"albumes", Json::array({"x", "y"})},
                      {"cancionesDisponibles", 12}, {"cancionesFaltantes", 6}};
        return StandinReply::json(Json{{"auditoria", audit}});
    });
    openOfflineLibrary(w.shell());
    shots::settle(300);
    if (auto* page = topContent<SongsSettingsScreen>()) page->openImport();
    shots::settle(300);
    if (auto* import = topContent<PlaylistImportPage>()) {
        w.save(QStringLiteral("offline_library_import_input"), 300);
        import->setPollingForTests(200, 50);
        import->urlField()->setText(QStringLiteral("https://open.spotify.com/playlist/37i9dQZF1DX"));
        import->analyseButton()->click();
        // 45 is the progress the handler above reports, so the picture waits until the page shows
        // the served figures.
        shots::waitFor([import] { return import->shownProgress() >= 45; });
        w.save(QStringLiteral("offline_library_import_progress"));
    }
    shots::clearRoutes();

    // The deletion, slowed down so its dialog can be seen half-way.
    openOfflineLibrary(w.shell());
    shots::settle(300);
    if (auto* page = topContent<SongsSettingsScreen>()) {
        detach(offline_library::deleteAllWithProgress(page, 700));
        shots::settle(1600);
        w.save(QStringLiteral("offline_library_deleting"), 0);
    }
    // While the progress dialog is on top the lookup gives null; the settings page is found again
    // once the dialog has gone.
    shots::waitFor([] { return topContent<SongsSettingsScreen>() != nullptr; }, 20000);
    w.save(QStringLiteral("offline_library_deleted"), 300);
    return 0;
}
