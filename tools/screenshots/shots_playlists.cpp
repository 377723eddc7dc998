// The playlists section, a playlist page as its owner and as another user,
// the page's metadata and collaboration sheets, and the album song picker,
// from a real window after a real sign-in.
#include "real_window.h"

#include "presentation/playlist_page_data.h"
#include "screens/playlist_collaboration_sheet.h"
#include "screens/playlist_detail_screen.h"
#include "screens/playlist_metadata_editor.h"
#include "screens/playlists_screen.h"
#include "services/host_lookup.h"
#include "standin_catalogue.h"
#include "widgets/seleccionar_canciones_album_modal.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// Answers at once: the offline page needs a lookup that fails.
class FailingLookup : public HostLookup {
public:
    // There is no co_await inside, so the task is already finished when the call returns.
    QCoro::Task<HostLookupAnswer> lookup(QString) override {
        HostLookupAnswer a;
        a.failed = true;
        co_return a;
    }
};

// The sandbox has no outside network: the section's probe is told it has one.
class ReachableLookup : public HostLookup {
public:
    QCoro::Task<HostLookupAnswer> lookup(QString) override {
        HostLookupAnswer a;
        // The host name asked for is ignored. The address comes from a range reserved for
        // documentation, so no real host is named.
        a.addresses = {QStringLiteral("192.0.2.1")};
        co_return a;
    }
};

// The parse result is dereferenced unchecked, so the text must be valid JSON. It is meant for
// literals written in this code.
std::shared_ptr<Json> mapOf(const char* text) { return std::make_shared<Json>(*json::parse(QByteArray(text))); }

template <class T>
T* top() {
    // Gives null when there is no route or its content is of another type, which lets the waits
    // below poll it until the expected sheet is on top. The navigator itself must already exist,
    // so call it only after signing in.
    Route* r = rootNavigatorKey()->top();
    return r ? qobject_cast<T*>(r->content()) : nullptr;
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    // Must be the same user as the usuario_id 5 of the playlists created below, or they would not
    // be his own.
    const QString me = QStringLiteral("5");  // pedro
    // Pedro's own playlists, so the own tab and the owner's page have content.
    const qint64 mine = w.server().catalogue().createPlaylist(
        Json{{"nombre", "Mañanas de domingo"}, {"descripcion", "Café, sol y guitarras."}, {"usuario_id", 5},
             {"publica", true}, {"portada_url", "/media/covers/3.jpg"}, {"hashtags", Json{"acustico", "domingo"}},
             {"canciones", Json{2, 4, 9, 11, 14, 20}}});
    w.server().catalogue().createPlaylist(Json{{"nombre", "Para correr"}, {"usuario_id", 5}, {"publica", false},
                                               {"canciones", Json{5, 6, 7}}});

    w.saveAtModeSizes(QStringLiteral("playlists_section"), [&](AppDisplayMode) {
        Route* r = w.openPage(new PlaylistsScreen(me, std::make_shared<ReachableLookup>()));
        shots::settle(1500);
        return r;
    });

    // Organise mode of the own tab, narrow.
    w.setMode(AppDisplayMode::mobile);
    {
        auto* s = new PlaylistsScreen(me, std::make_shared<ReachableLookup>());
        Route* r = w.openPage(s);
        // The button's presence shows that the own tab is built, so organise mode is switched on
        // only after that.
        shots::waitFor([&] { return s->organiseButton(false) != nullptr; });
        s->setReorderMode(false, true);
        w.save(QStringLiteral("playlists_organise_mobile"));
        w.closePage(r);
    }
    {
        auto* s = new PlaylistsScreen(me, std::make_shared<FailingLookup>());
        Route* r = w.openPage(s);
        // There is no condition to wait for here, so a longer fixed delay gives the failed lookup
        // time to show.
        w.save(QStringLiteral("playlists_offline_mobile"), 1500);
        w.closePage(r);
    }

    for (AppDisplayMode mode : {AppDisplayMode::pc, AppDisplayMode::mobile}) {
        w.setMode(mode);
        const QString suffix = QLatin1Char('_') + shots::modeName(mode);
        {
            // Only the id and the owner are passed in, so the wait for songs also shows that the
            // page has loaded its data. The userId equals me, which makes this the owner's view.
            auto* page = new PlaylistDetailScreen(std::make_shared<Json>(Json{{"id", mine}, {"userId", "5"}}), me);
            Route* r = w.openPage(page);
            shots::waitFor([&] { return !page->data()->songs().isEmpty(); });
            w.save(QStringLiteral("playlist_page_owner") + suffix, 1500);

            QTest::mouseClick(page->button(QStringLiteral("Editar nombre, descripción y hashtags")), Qt::LeftButton);
            shots::waitFor([&] { return top<PlaylistMetadataEditor>() != nullptr; });
            w.save(QStringLiteral("playlist_metadata_sheet") + suffix);
            rootNavigatorKey()->maybePop();
            // Lets the sheet finish closing, so that the next click reaches the page beneath it.
            shots::settle(300);

            QTest::mouseClick(page->collaborationTile(), Qt::LeftButton);
            shots::waitFor([&] { return top<PlaylistCollaborationSheet>() != nullptr; });
            if (auto* sheet = top<PlaylistCollaborationSheet>()) {
                // The invitation option is chosen before typing in the users field. The search
                // gets at most 4000 to find someone, and the picture is taken either way.
                sheet->radio(QStringLiteral("invitacion"))->click();
                QTest::keyClicks(sheet->usersField(), QStringLiteral("lu"));
                shots::waitFor([&] { return !sheet->results().empty(); }, 4000);
            }
            w.save(QStringLiteral("playlist_collaboration_sheet") + suffix);
            rootNavigatorKey()->maybePop();
            shots::settle(300);

            QTest::mouseClick(page->button(QStringLiteral("Descargar todo")), Qt::LeftButton);
            // Short on purpose: 250 here and 100 in save, to picture the download under way. The
            // wait after it allows up to 30000 for the finished state.
            shots::settle(250);
            w.save(QStringLiteral("playlist_page_downloading") + suffix, 100);
            shots::waitFor([&] { return !page->data()->downloadingAll(); }, 30000);
            w.save(QStringLiteral("playlist_page_downloaded") + suffix, 600);
            w.closePage(r);
        }
        {
            // The owner is user 2 and the viewer is still user 5, so the page shows what another
            // user sees.
            auto* page = new PlaylistDetailScreen(mapOf(R"({"id":2,"userId":"2","username":"carlos"})"), me);
            Route* r = w.openPage(page);
            shots::waitFor([&] { return !page->data()->songs().isEmpty(); });
            w.save(QStringLiteral("playlist_page_other") + suffix, 1500);
            w.closePage(r);
        }
        {
            const SongList songs = w.catalogueSongs(QStringLiteral("a"), 6);
            Json maps = Json::array();
            // The picker gets plain maps with just an id and a title, not the song objects.
            for (const SongPtr& s : songs) maps.push_back(Json{{"id", s->id.toStdString()}, {"title", s->title.toStdString()}});
            showAlbumSongPicker(rootNavigatorKey(), maps, me);
            auto* picker = top<SeleccionarCancionesAlbumModal>();
            // Without a picker on top the condition stays false, the wait runs to its limit, and
            // the steps below are skipped by their own null checks.
            shots::waitFor([&] { return picker && !picker->loadingPlaylists(); });
            if (picker && !picker->playlists().empty())
                picker->choosePlaylist(SeleccionarCancionesAlbumModal::idOf(picker->playlists()[0]));
            w.save(QStringLiteral("album_picker") + suffix);
            if (picker) {
                // Leaves the choice of an existing playlist for the naming of a new one, so the
                // name is filled in after the switch.
                picker->toggleMode();
                picker->nameField()->setText(QStringLiteral("Lo nuevo"));
            }
            w.save(QStringLiteral("album_picker_new") + suffix, 300);
            rootNavigatorKey()->maybePop();
            shots::settle(300);
        }
    }
    return 0;
}
