#include "platform/clock.h"
#include "widgets/own_song_records.h"
#include "presentation/playlist_page_data.h"
#include "reproductores/playback_controller.h"
#include "screens/playlist_collaboration_sheet.h"
#include "screens/playlist_detail_screen.h"
#include "screens/playlist_metadata_editor.h"
#include "platform/user_notices.h"
#include "platform/whole_file.h"
#include "services/download_service.h"
#include "services/media_source_resolver.h"
#include "services/network_health_service.h"
#include "services/offline_playlist_copy.h"
#include "standin_catalogue.h"
#include "standin_media_size.h"
#include "support/library_frame.h"
#include "support/list_rows.h"
#include "support/playback_rig.h"
#include "support/test_env.h"
#include "utils/app_directories.h"
#include "widgets/app_dialog_card.h"
#include "widgets/cached_image.h"
#include "widgets/library_parts.h"
#include "widgets/playlist_song_delegate.h"
#include "widgets/song_list_model.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The parse result is dereferenced without a check, so the text has to be valid JSON.
std::shared_ptr<Json> mapOf(const char* text) { return std::make_shared<Json>(*json::parse(QByteArray(text))); }

// A debounce the test fires by hand.
class ManualDebounce : public DebounceTimer {
public:
    // An empty function means that no timer is running; isActive() reads exactly that.
    std::function<void()> pending;
    int starts = 0;
    // Ignores the delay and replaces the callback already waiting, as restarting a real timer
    // would, so that only the latest request fires.
    void start(int, std::function<void()> fire) override {
        ++starts;
        pending = std::move(fire);
    }
    void cancel() override { pending = nullptr; }
    bool isActive() const override { return bool(pending); }
    void fire() {
        // The callback is moved out before it runs, so it may call start() again without
        // destroying the function being executed. With nothing pending, the call does nothing.
        if (auto f = std::move(pending)) f();
    }
};

// Returns entries such as "GET /api/v3/playlists/1" in the order the server recorded them, so a
// test can filter by path or count them.
QStringList paths(const QString& prefix) {
    QStringList out;
    for (const StandinRequest& r : TestEnv::server().requests())
        if (r.path.startsWith(prefix)) out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
    return out;
}

// A file that is missing or does not parse gives a null value, so the caller's next check fails
// instead of the read.
Json readJson(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Json();
    return json::parse(f.readAll()).value_or(Json());
}

// The QPointer turns null when the page is deleted, and that is tested first, so the navigator is
// never asked about a page that is gone.
bool pageOpen(LibraryFrame& frame, const QPointer<PlaylistDetailScreen>& page) {
    return page && frame.nav()->routeOf(page) != nullptr;
}
// The page is always opened for user "1", so a map naming that id as owner shows the owner's
// controls. onChanged is the callback through which the page tells its opener about a change.
PlaylistDetailScreen* openPage(LibraryFrame& frame, std::shared_ptr<Json> map,
                               std::function<void()> onChanged = std::function<void()>()) {
    auto* page = new PlaylistDetailScreen(std::move(map), QStringLiteral("1"), std::move(onChanged));
    frame.nav()->push(page);
    return page;
}
}  // namespace

class TestPlaylistDetailScreen : public QObject {
    Q_OBJECT
    QString music;


private Q_SLOTS:
    // The media sizes are set after the reset, so that the reset cannot undo them. The covers
    // folder is created up front along with the music folder.
    void init() {
        TestEnv::resetAll();
        // Songs and covers the size a real download has.
        setStandinMinimumMediaBytes(TestEnv::server(), 400 * 1024, 80 * 1024);
        const QString root = TestEnv::dir() + QStringLiteral("/datos");
        AppDirectories::setMusicDirectory(root);
        music = root + QStringLiteral("/vexa_music");
        QDir().mkpath(music + QStringLiteral("/covers"));
    }

    void openingSequenceAsksOnceForEachPart() {
        LibraryFrame frame;
        // Drops the requests made while the frame was built, so the counts below belong to the
        // page alone.
        TestEnv::server().clearRequests();
        auto* page = openPage(frame, mapOf(R"({"id":1,"nombre":"Favoritas de Ana","userId":"1","canciones_count":5})"));
        // Read directly after the push: loading must have begun before the event loop turns, since
        // this map has a song count but no songs.
        QVERIFY(page->data()->loadingSongs());
        // The line takes its 5 from the map's canciones_count, before a single song has arrived.
        QCOMPARE(page->ownerLineText(), QStringLiteral("Creado por @Usuario - 5 canciones"));
        QVERIFY(waitUntil([&] { return !page->data()->loadingSongs() && page->data()->songs().size() == 5; }));
        // The reaction is a request of its own and may arrive after the songs, so it gets its own
        // wait.
        QVERIFY(waitUntil([&] { return TestEnv::server().countRequests("/api/v3/playlists/1/reaccion") == 1; }));
        QCOMPARE(TestEnv::server().countRequests("/api/v3/reproduccion/progreso"), 1);
        // Counts this exact path; the reaction request below the same playlist is not included.
        QCOMPARE(TestEnv::server().countRequests("/api/v3/playlists/1"), 1);
        QCOMPARE(page->songModel()->rowCount(), 5);
        // The detail was merged into the opener's map.
        QVERIFY(page->data()->playlist()->contains("canciones"));
    }

    // On a phone the header's chips keep their whole labels.
    void theHeaderChipsKeepTheirLabelsOnAPhone() {
        LibraryFrame frame(QSize(430, 932));
        auto* page = openPage(frame, mapOf(R"({"id":1,"nombre":"Favoritas de Ana","userId":"1","canciones_count":5})"));
        QVERIFY(waitUntil([&] { return page->isVisible() && !page->data()->loadingSongs(); }));
        QCoreApplication::processEvents();
        for (const char* text : {"Reproducir", "Aleatorio", "Descargar todo"}) {
            QPushButton* b = page->button(QString::fromUtf8(text));
            QVERIFY2(b && b->isVisible(), text);
            // A button narrower than its size hint would have to cut its label.
            QVERIFY2(b->width() >= b->sizeHint().width(), text);
            // Maps the button's right edge into the page's coordinates, so a chip pushed past the
            // screen's edge fails even at full width.
            QVERIFY2(b->mapTo(page, QPoint(b->width(), 0)).x() <= page->width(), text);
        }
    }

    void aMapWithSongsFetchesNothingAndAMapWithoutIdAsksNothing() {
        LibraryFrame frame;
        TestEnv::server().clearRequests();
        // The songs come under "songs" here, while the server's detail uses "canciones"; the page
        // has to read both.
        auto* withSongs = openPage(frame, mapOf(R"({"id":1,"songs":[{"id":"1","title":"Uno"}]})"));
        QCOMPARE(withSongs->data()->songs().size(), 1);
        auto* noId = openPage(frame, mapOf(R"({"nombre":"Sin id"})"));
        // The reaction request shows that the first page has sent its opening requests; only after
        // it does a count of 0 for the detail mean anything.
        QVERIFY(waitUntil([&] { return TestEnv::server().countRequests("/api/v3/playlists/1/reaccion") == 1; }));
        QCOMPARE(TestEnv::server().countRequests("/api/v3/playlists/1"), 0);
        QVERIFY(!noId->data()->loadingSongs());
        // Looks across all playlists, so a reaction asked for by the page without an id would show
        // up as a second entry.
        QCOMPARE(paths("/api/v3/playlists/").filter("reaccion").size(), 1);
    }

    void publicFlag_data() {
        QTest::addColumn<QString>("map");
        QTest::addColumn<bool>("shownPublic");
        QTest::newRow("text 1") << R"({"publica":"1"})" << true;
        QTest::newRow("number 1") << R"({"publica":1})" << true;
        QTest::newRow("true") << R"({"publica":true})" << true;
        QTest::newRow("number 0") << R"({"publica":0})" << false;
        QTest::newRow("false") << R"({"publica":false})" << false;
        QTest::newRow("absent") << R"({})" << false;
        // Among texts only "1" counts as public; the word "true" is read as private, unlike the
        // JSON value true.
        QTest::newRow("text true") << R"({"publica":"true"})" << false;
    }
    void publicFlag() {
        QFETCH(QString, map);
        QFETCH(bool, shownPublic);
        LibraryFrame frame;
        auto* page = openPage(frame, std::make_shared<Json>(*json::parse(map.toUtf8())));
        QCOMPARE(page->data()->isPublic(), shownPublic);
        QCOMPARE(page->visibilitySubtitle()->text(), shownPublic ? QStringLiteral("Pública") : QStringLiteral("Privada"));
    }

    void ownerControls_data() {
        QTest::addColumn<QString>("map");
        QTest::addColumn<bool>("owner");
        // A map that names no owner is treated as the user's own playlist. Several tests below
        // rely on this to get the owner's controls on a playlist the server will not let them
        // change.
        QTest::newRow("no owner id") << R"({"nombre":"x"})" << true;
        // The owner may come as user_id or userId, and as a number or a text: the number 1 has to
        // match the page's user "1".
        QTest::newRow("own user id") << R"({"user_id":1})" << true;
        QTest::newRow("another user") << R"({"userId":"2","username":"carlos"})" << false;
    }
    void ownerControls() {
        QFETCH(QString, map);
        QFETCH(bool, owner);
        LibraryFrame frame;
        auto* page = openPage(frame, std::make_shared<Json>(*json::parse(map.toUtf8())));
        QCOMPARE(page->data()->isOwner(), owner);
        // isVisibleTo(page) tells whether the button would be visible once the page is, so the
        // check does not depend on the page having been shown yet.
        QCOMPARE(page->button("Eliminar playlist")->isVisibleTo(page), owner);
        QCOMPARE(page->button("Cambiar portada")->isVisibleTo(page), owner);
        QVERIFY(page->button("Compartir playlist")->isVisibleTo(page));
        QCOMPARE(page->visibilitySwitch()->isVisibleTo(page), owner);
        QCOMPARE(page->collaborationTile()->isVisibleTo(page), owner);
        QCOMPARE(page->songDelegate()->owner(), owner);
        // Without description and hashtags only the owner sees the card, with its hint.
        QCOMPARE(page->metadataCard() != nullptr, owner);
    }

    void visibilitySwitch_data() {
        QTest::addColumn<QString>("map");
        QTest::addColumn<bool>("kept");
        QTest::newRow("accepted") << R"({"id":3,"userId":"1","publica":false,"songs":[{"id":"18","title":"a"}]})" << true;
        // Playlist 2 belongs to someone else, but the map does not say so and the switch is
        // offered. The song in the map matters: without it the page would fetch the detail, learn
        // the real owner and hide the switch.
        QTest::newRow("refused by the server") << R"({"id":2,"publica":false,"songs":[{"id":"5","title":"a"}]})" << false;
        QTest::newRow("no id to send") << R"({"nombre":"x","publica":false})" << false;
    }
    void visibilitySwitch() {
        QFETCH(QString, map);
        QFETCH(bool, kept);
        LibraryFrame frame;
        int changed = 0;
        auto* page = openPage(frame, std::make_shared<Json>(*json::parse(map.toUtf8())), [&] { ++changed; });
        page->visibilitySwitch()->click();
        // At once, before the answer (without an id there is nothing to wait for).
        if (QByteArray(QTest::currentDataTag()) != "no id to send") QVERIFY(page->data()->isPublic());
        if (kept) {
            // onChanged comes only with the server's agreement, so it marks the end of the
            // accepted case.
            QVERIFY(waitUntil([&] { return changed == 1; }));
            QCOMPARE((*page->data()->playlist())["publica"], Json(true));
            QCOMPARE(page->visibilitySubtitle()->text(), QStringLiteral("Pública"));
        } else {
            // After a refusal the value set in advance must be taken back in the data and in the
            // switch, and the opener must not be told of a change.
            QVERIFY(frame.waitForSnack(QStringLiteral("No se pudo cambiar visibilidad")));
            QVERIFY(!page->data()->isPublic());
            QVERIFY(!page->visibilitySwitch()->isChecked());
            QCOMPARE(changed, 0);
        }
    }

    void theDetailBringsTheRealOwner() {
        LibraryFrame frame;
        auto* page = openPage(frame, mapOf(R"({"id":2})"));
        QVERIFY(page->data()->isOwner());  // no owner in the map yet
        // The songs come with the detail, so once they are there the owner from the same answer
        // can be checked too.
        QVERIFY(waitUntil([&] { return !page->data()->songs().isEmpty(); }));
        QVERIFY(!page->data()->isOwner());
        QVERIFY(!page->button("Eliminar playlist")->isVisibleTo(page));
    }

    void collaborativeModes_data() {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("subtitle");
        // Collaborative without a mode falls back to the open variant, and "1" as a text is enough
        // to switch it on.
        QTest::newRow("collaborative without mode") << R"({"colaborativa":"1"})" << "Publica: cualquiera puede colaborar";
        QTest::newRow("plain") << R"({"colaborativa":false})" << "Solo tu puedes modificarla";
        QTest::newRow("invitation") << R"({"colaborativa":true,"colaboracion_modo":"invitacion"})"
                                    << "Solo personas elegidas";
    }
    void collaborativeModes() {
        QFETCH(QString, map);
        QFETCH(QString, subtitle);
        LibraryFrame frame;
        auto* page = openPage(frame, std::make_shared<Json>(*json::parse(map.toUtf8())));
        QCOMPARE(page->collaborationTileSubtitle(), subtitle);
    }

    void hashtagChipsAndCard() {
        LibraryFrame frame;
        auto* page = openPage(frame, mapOf("{\"userId\":\"2\",\"hashtags\":[\"#rock\",\" pop \",\"\"],\"descripcion\":\"  Hola  \"}"));
        // "#rock" keeps its single mark, " pop " is trimmed and gains one, and the empty entry
        // disappears.
        QCOMPARE(page->hashtagChips(), (QStringList{"#rock", "#pop"}));
        // The viewer is not the owner here; the card exists because there is a description and
        // hashtags to show.
        QVERIFY(page->metadataCard());
        QCOMPARE(page->data()->description(), QStringLiteral("Hola"));
    }

    void reactions() {
        LibraryFrame frame;
        auto* page = openPage(frame, mapOf(R"({"id":2,"userId":"2","nombre":"Carretera"})"));
        // The page's own first look at the reaction must be over before the first tap, or its
        // answer could overwrite the tap's result.
        QVERIFY(waitUntil([&] { return TestEnv::server().countRequests("/api/v3/playlists/2/reaccion") == 1; }));
        QSignalSpy stored(page->data(), &PlaylistPageData::reactionStored);
        // One tap and what must follow: the thumb pressed, the value sent to the server, the
        // user's own reaction afterwards and both counts.
        struct Step {
            int tapped, sent, mine, up, down;
            const char* message;
        };
        // The steps build on each other. Tapping the active thumb again sends 0 and withdraws it,
        // while tapping the other thumb switches directly: after -1, a tap on "Me gusta" sends 1,
        // the down count falls from 1 to 0 and the up count rises to 1.
        const Step steps[] = {
            {1, 1, 1, 1, 0, "¡Valoración guardada!"},
            {1, 0, 0, 0, 0, "Valoración retirada"},
            {-1, -1, -1, 0, 1, "¡Valoración guardada!"},
            {1, 1, 1, 1, 0, "¡Valoración guardada!"},
        };
        for (const Step& s : steps) {
            // Cleared for each step, so that first() below is this step's signal and not an
            // earlier one.
            stored.clear();
            QTest::mouseClick(s.tapped == 1 ? page->button("Me gusta") : page->button("No me gusta"), Qt::LeftButton);
            QVERIFY(stored.wait(5000));
            QCOMPARE(stored.first().at(1).toInt(), s.sent);
            QCOMPARE(page->data()->ownReaction(), s.mine);
            QCOMPARE(page->thumbsUpText(), QString::number(s.up));
            QCOMPARE(page->thumbsDownText(), QString::number(s.down));
            QCOMPARE((*page->data()->playlist())["pulgares_arriba"].get<int>(), s.up);
            // The up count is kept under two keys, and they must not drift apart.
            QCOMPARE((*page->data()->playlist())["likes"].get<int>(), s.up);
            // The emoji follows the thumb that was pressed, so withdrawing a like still shows the
            // raised thumb.
            QVERIFY(frame.waitForSnack((s.tapped == 1 ? QStringLiteral("👍 ") : QStringLiteral("👎 ")) +
                                       QString::fromUtf8(s.message)));
        }
    }

    void refusedReactionChangesNothing() {
        LibraryFrame frame;
        int changed = 0;
        auto* page = openPage(frame, mapOf(R"({"id":2,"userId":"2"})"), [&] { ++changed; });
        // Only the POST fails; the reaction fetched on opening is still answered normally.
        TestEnv::server().setBehaviour("/api/v3/playlists/2/reaccion", {500}, "POST");
        QTest::mouseClick(page->button("Me gusta"), Qt::LeftButton);
        // Two requests are expected on this path: the fetch on opening and the refused tap.
        QVERIFY(waitUntil([&] {
            return TestEnv::server().requestsTo("/api/v3/playlists/2/reaccion").size() >= 2;
        }));
        // The server records a request before the page has its answer, so the refusal gets a
        // moment to arrive before the test checks that nothing changed.
        QTest::qWait(50);
        QCOMPARE(page->data()->ownReaction(), 0);
        QCOMPARE(changed, 0);
        QVERIFY(!page->data()->playlist()->contains("likes"));
    }

    void cacheBusterIsAQueryParameter_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("busted");
        QTest::newRow("plain") << "https://h/covers/p.jpg" << "https://h/covers/p.jpg?t=77";
        QTest::newRow("with a query") << "https://h/p.jpg?size=2" << "https://h/p.jpg?size=2&t=77";
        // The old t is removed and the new one goes to the end, so "?t=1&size=2" becomes
        // "?size=2&t=77" and repeated changes do not pile up parameters.
        QTest::newRow("an older buster") << "https://h/p.jpg?t=1&size=2" << "https://h/p.jpg?size=2&t=77";
        // A path without a host must stay one.
        QTest::newRow("relative") << "/media/covers/p.jpg" << "/media/covers/p.jpg?t=77";
    }
    void cacheBusterIsAQueryParameter() {
        QFETCH(QString, url);
        QFETCH(QString, busted);
        QCOMPARE(PlaylistPageData::withCacheBuster(url, 77), busted);
    }

    void coverChangeUploadsThePickedImage() {
        LibraryFrame frame;
        int changed = 0;
        auto* page = openPage(frame, mapOf(R"({"id":1,"userId":"1","nombre":"Favoritas de Ana"})"), [&] { ++changed; });
        const QString image = TestEnv::dir() + QStringLiteral("/portada.png");
        QImage(40, 40, QImage::Format_RGB32).save(image);
        frame.picker->path = image;
        // Fixed before the click, because the time of the change becomes the cover address's t
        // parameter.
        Clock::setFixedForTests(1700000000000);
        QTest::mouseClick(page->button("Cambiar portada"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return changed == 1; }));
        QCOMPARE(frame.picker->calls, 1);
        const auto uploads = TestEnv::server().requestsTo("/api/v3/playlists/1/portada");
        QCOMPARE(uploads.size(), 1);
        QVERIFY(uploads.first().header("Content-Type").startsWith("multipart/form-data"));
        QVERIFY(uploads.first().body.contains("name=\"imagen\""));
        const QString cover = json::textOf(*page->data()->playlist(), "portada_url").value_or(QString());
        QVERIFY2(cover.endsWith(QLatin1String("playlist_1.jpg?t=1700000000000")), qPrintable(cover));
        // Both cover keys must carry the new address, or a reader of the other one would keep the
        // old picture.
        QCOMPARE(json::textOf(*page->data()->playlist(), "cover_url").value_or(QString()), cover);
        // The image widget must use the address with the new parameter; the same address as before
        // could bring the old picture from a cache.
        QVERIFY(page->coverImage()->source().contains(QLatin1String("t=1700000000000")));

        // A cancelled picker sends nothing.
        frame.picker->path.clear();
        QTest::mouseClick(page->button("Cambiar portada"), Qt::LeftButton);
        // Waits for the second question to the picker, since a cancelled choice gives no other
        // sign.
        QVERIFY(waitUntil([&] { return frame.picker->calls == 2; }));
        QCOMPARE(TestEnv::server().requestsTo("/api/v3/playlists/1/portada").size(), 1);
    }

    void deletion_data() {
        QTest::addColumn<int>("playlistId");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("refused: the page stays") << 2 << false;  // owned by another user
        QTest::newRow("accepted: the page leaves") << 3 << true;
    }
    void deletion() {
        QFETCH(int, playlistId);
        QFETCH(bool, accepted);
        LibraryFrame frame;
        int changed = 0;
        // The map names no owner, so the delete button is offered for playlist 2 as well and the
        // refusal has to come from the server.
        auto map = std::make_shared<Json>(Json{{"id", playlistId}, {"nombre", "Lista"}});
        // Held by a QPointer because an accepted delete removes the page while the test still asks
        // about it.
        QPointer<PlaylistDetailScreen> page = openPage(frame, map, [&] { ++changed; });
        QTest::mouseClick(page->button("Eliminar playlist"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return frame.top<AppDialogCard>() != nullptr; }));
        QCOMPARE(frame.top<AppDialogCard>()->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively) != nullptr, true);
        QPushButton* confirm = nullptr;
        // Matches the whole text, so the dialog's "Eliminar" is found by its exact label.
        for (QPushButton* b : frame.top<AppDialogCard>()->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Eliminar")) confirm = b;
        QVERIFY(confirm);
        QTest::mouseClick(confirm, Qt::LeftButton);
        // Opening the page asks for this same path, so the count alone does not prove that the
        // delete was answered. The accepted row also waits for the page to leave, the refused row
        // for its snack below.
        QVERIFY(waitUntil([&] { return TestEnv::server().countRequests(QStringLiteral("/api/v3/playlists/%1").arg(playlistId)) >= 1 &&
                                       (accepted ? !pageOpen(frame, page) : true); }));
        if (accepted) {
            QCOMPARE(changed, 1);
            QVERIFY(!TestEnv::server().catalogue().playlist(playlistId));
        } else {
            QVERIFY(frame.waitForSnack(QStringLiteral("No se pudo eliminar la playlist")));
            QVERIFY(pageOpen(frame, page));
            QCOMPARE(changed, 0);
        }
    }

    void cancellingTheDeleteDialogDoesNothing() {
        LibraryFrame frame;
        QPointer<PlaylistDetailScreen> page = openPage(frame, mapOf(R"({"id":3})"));
        QTest::mouseClick(page->button("Eliminar playlist"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return frame.top<AppDialogCard>() != nullptr; }));
        // Closes the dialog the way going back does, without choosing either button.
        frame.nav()->maybePop();
        // Gives a delete sent by mistake time to reach the catalogue before it is checked.
        QTest::qWait(30);
        QVERIFY(pageOpen(frame, page));
        QVERIFY(TestEnv::server().catalogue().playlist(3));
    }

    void downloadAllWritesFilesAndTheOfflineCopy() {
        LibraryFrame frame;
        auto* page = openPage(frame, mapOf(R"({"id":1,"userId":"1","nombre":"Favoritas de Ana"})"));
        QVERIFY(waitUntil([&] { return page->data()->songs().size() == 5; }));
        // One cover goes missing (songs of one album share it).
        const QString coverPath = QUrl(page->data()->songs()[1]->thumb.value_or(QString())).path();
        // The 404 is tied to the cover's path, so every song that shares the cover loses it, not
        // just the second one. The ids are collected first to know which entries must end up
        // without a cover.
        QStringList missingCover;
        for (const SongPtr& s : page->data()->songs())
            if (QUrl(s->thumb.value_or(QString())).path() == coverPath) missingCover << s->id;
        TestEnv::server().setBehaviour(coverPath, {404});
        QStringList texts;
        connect(page->data(), &PlaylistPageData::changed, this, [&] {
            if (page->data()->downloadingAll()) texts << page->progressText();
        });
        QTest::mouseClick(page->button("Descargar todo"), Qt::LeftButton);
        // The flag must be set inside the click itself, because the second tap comes before any
        // answer.
        QVERIFY(page->data()->downloadingAll());
        // A second tap during the run changes nothing.
        QTest::mouseClick(page->button("Descargar todo"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !page->data()->downloadingAll(); }, 30000));
        // The signal may come several times with the same text. Without repeats, the run from "0
        // de 5" to "5 de 5" leaves six texts.
        texts.removeDuplicates();
        // At least one song must keep its cover, or the branch with a stored cover path would go
        // unchecked.
        QVERIFY(missingCover.size() < 5);
        QCOMPARE(texts.first(), QStringLiteral("Descargando 0 de 5"));
        QCOMPARE(texts.last(), QStringLiteral("Descargando 5 de 5"));
        QCOMPARE(texts.size(), 6);
        for (const SongPtr& s : page->data()->songs()) {
            QVERIFY(QFile::exists(music + "/" + s->id + ".mp3"));
            // The page's songs get the local path as well, not only the copy on disk.
            QCOMPARE(s->mediaKeyOffline.value_or(QString()), music + "/" + s->id + ".mp3");
        }
        QVERIFY(paths(QStringLiteral("/media/canciones")).size() >= 5);
        const Json copy = readJson(music + "/playlist_1.json");
        QVERIFY(copy.is_object());
        QCOMPARE(copy["canciones"].size(), size_t(5));
        for (const Json& song : copy["canciones"]) {
            // Both keys are there for each song; a cover that could not be fetched is stored as
            // null and does not make its song fail.
            QVERIFY(song.contains("mediaKeyOffline") && song.contains("thumbOffline"));
            const QString id = json::text(song["id"]);
            QCOMPARE(song["mediaKeyOffline"].get<std::string>(), (music + "/" + id + ".mp3").toStdString());
            if (missingCover.contains(id)) QVERIFY(song["thumbOffline"].is_null());
            else QCOMPARE(song["thumbOffline"].get<std::string>(), (music + "/covers/" + id + ".jpg").toStdString());
        }
        // Written whole through a rename: no temporary file is left beside it.
        QCOMPARE(QDir(music).entryList({"playlist_1.json*"}, QDir::Files), QStringList{"playlist_1.json"});
        QVERIFY(offline_playlist_copy::isCopyFileName("playlist_1.json"));
    }

    // The stand-in's songs as they are (seconds long, tens of kilobytes):
    // every song downloads and the copy plays from its files offline. A song
    // that fails is told over the page and left out of the copy.
    void downloadAllOfTheDemoPlaylistPlaysOffline() {
        UserNotices::resetForTests();
        // Takes back the minimum sizes set by init(), so the files have their natural length.
        setStandinMinimumMediaBytes(TestEnv::server(), 0, 0);
        LibraryFrame frame;
        auto* page = openPage(frame, mapOf(R"({"id":1,"userId":"1","nombre":"Favoritas de Ana"})"));
        QVERIFY(waitUntil([&] { return page->data()->songs().size() == 5; }));
        const QString failing = page->data()->songs()[2]->id;
        // Here the audio fails, not the cover, and that is what counts as a failed song.
        TestEnv::server().setBehaviour(QUrl(page->data()->songs()[2]->mediaKey()).path(), {404});
        QTest::mouseClick(page->button("Descargar todo"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !page->data()->downloadingAll(); }, 30000));
        QVERIFY(frame.waitForSnack(DownloadService::failedBatchText(1, 5)));
        const Json copy = readJson(music + "/playlist_1.json");
        // Five songs less the failed one: the copy lists only what can be played from disk.
        QCOMPARE(copy["canciones"].size(), size_t(4));
        // The page's own map keeps every song.
        QCOMPARE(page->data()->songs().size(), 5);
        // From here on the app counts as offline, so the resolver has to come up with the local
        // files.
        QVERIFY(NetworkHealthService::instance().setOfflineOnlyState(true, true));
        for (const Json& entry : copy["canciones"]) {
            const QString id = json::text(entry["id"]);
            QVERIFY(id != failing);
            // The copy is one of our own records: its paths are kept.
            const SongPtr song = own_records::song(entry);
            QVERIFY(song);
            QCOMPARE(MediaSourceResolver::instance().resolveAudioSource(*song), music + "/" + id + ".mp3");
            // Compares the bytes with the catalogue's file, so a truncated download, or an error
            // body saved as a song, would fail.
            QCOMPARE(readWholeFile(music + "/" + id + ".mp3").value(),
                     readWholeFile(TestEnv::server().catalogue().songMediaPath(id.toLongLong())).value());
        }
        // The offline state sits in a process-wide instance, so it is put back before the next
        // test.
        NetworkHealthService::resetForTests();
    }

    void rowDownloadMarksOneRow() {
        LibraryFrame frame;
        auto* page = openPage(frame, mapOf(R"({"id":3,"userId":"1"})"));
        QVERIFY(waitUntil([&] { return page->data()->songs().size() == 4; }));
        const SongPtr song = page->data()->songs()[2];
        QVERIFY(PlaylistSongDelegate::offersDownload(*song));
        QListView* list = page->songList();
        // The delegate paints the download button, so there is no widget to click. The test takes
        // the row's rectangle, asks the delegate where the button lies in it and clicks that point
        // in the viewport.
        const QRect row = list->visualRect(page->songModel()->index(2));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, page->songDelegate()->downloadRect(row).center());
        QVERIFY(waitUntil([&] { return QFile::exists(music + "/playlist_3.json"); }, 20000));
        // Asks the same song object as before the click: the download must update it in place.
        QVERIFY(!PlaylistSongDelegate::offersDownload(*song));
        const Json copy = readJson(music + "/playlist_3.json");
        // The copy of a single download still lists the playlist's songs, but only the downloaded
        // one may carry a local path.
        int marked = 0;
        for (const Json& s : copy["canciones"]) marked += s.contains("mediaKeyOffline") ? 1 : 0;
        QCOMPARE(marked, 1);
        QVERIFY(PlaylistSongDelegate::offersDownload(*page->data()->songs()[0]));
    }

    void reorderPostsTheOrder() {
        LibraryFrame frame;
        auto* page = openPage(frame, mapOf(R"({"id":1,"userId":"1","songs":[{"id":"1","title":"a"},{"id":"3","title":"b"},{"id":"13","title":"c"}]})"));
        // The target is an insertion point counted before the row is taken out. Moving row 0 of
        // [1, 3, 13] to 3 puts it behind the last row and gives [3, 13, 1].
        await(page->data()->reorder(0, 3));
        QStringList ids;
        for (const SongPtr& s : page->data()->songs()) ids << s->id;
        QCOMPARE(ids, (QStringList{"3", "13", "1"}));
        const Json& map = *page->data()->playlist();
        // The map keeps the list under two keys, and both must show the new order.
        QCOMPARE(map["canciones"], map["songs"]);
        QCOMPARE(json::text(map["canciones"][2]["id"]), QStringLiteral("1"));
        const auto posts = TestEnv::server().requestsTo("/api/v3/playlists/1/reordenar");
        QCOMPARE(posts.size(), 1);
        // The ids are sent as numbers although the map holds them as text.
        QCOMPARE(posts.first().json()->value("orden", Json()), (Json{3, 13, 1}));
        // Only the start of the server's list is compared, because the catalogue's playlist has
        // more songs than the three in this map.
        QCOMPARE(TestEnv::server().catalogue().playlistSongIds(1).mid(0, 3), (QList<qint64>{3, 13, 1}));
        QVERIFY(QFile::exists(music + "/playlist_1.json"));
    }

    void refusedReorderKeepsTheOrderAndWritesNoCopy() {
        LibraryFrame frame;
        // Another user's playlist in a map without an owner: shown as own, refused by the server.
        auto* page = openPage(frame, mapOf(R"({"id":2,"canciones":[{"id":"5","title":"a"},{"id":"6","title":"b"}]})"));
        await(page->data()->reorder(1, 0));
        // The order chosen by the user stays on the page even though the server refused it; only
        // the offline copy is withheld.
        QCOMPARE(page->data()->songs().first()->id, QStringLiteral("6"));
        QVERIFY(frame.waitForSnack(QStringLiteral("No se pudo guardar el orden en el servidor")));
        QVERIFY(!QFile::exists(music + "/playlist_2.json"));
    }

    void offlineCopyOnlyForIntegerIds_data() {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("file");
        // The second column is the one file expected in the folder; an empty name means the write
        // must fail and leave nothing behind.
        QTest::newRow("integer") << R"({"id":42})" << "playlist_42.json";
        QTest::newRow("integer text") << R"({"id":"12"})" << "playlist_12.json";
        QTest::newRow("text") << R"({"id":"abc"})" << "";
        // The id becomes part of a file name, so a text with path parts must be refused; the last
        // check of the test looks outside the folder for a file it might have left.
        QTest::newRow("a path") << R"({"id":"../../fuera"})" << "";
        QTest::newRow("no id") << R"({"nombre":"x"})" << "";
    }
    void offlineCopyOnlyForIntegerIds() {
        QFETCH(QString, map);
        QFETCH(QString, file);
        const Json m = *json::parse(map.toUtf8());
        const Result<Unit> written = offline_playlist_copy::write(m);
        QCOMPARE(bool(written), !file.isEmpty());
        // Lists files only, so the covers folder made by init() does not count.
        QStringList all = QDir(music).entryList(QDir::Files);
        QCOMPARE(all, file.isEmpty() ? QStringList{} : QStringList{file});
        QVERIFY(!QFile::exists(TestEnv::dir() + QStringLiteral("/fuera.json")));
    }

    void metadataSaveWritesTheMap() {
        LibraryFrame frame;
        int changed = 0;
        // The map carries its name under "titulo" alone; after saving, "titulo" and "nombre" must
        // both hold the new one.
        auto* page = openPage(frame, mapOf(R"({"id":1,"userId":"1","titulo":"Vieja","hashtags":["pop","indie"]})"), [&] { ++changed; });
        QTest::mouseClick(page->button("Editar nombre, descripción y hashtags"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return frame.top<PlaylistMetadataEditor>() != nullptr; }));
        PlaylistMetadataEditor* editor = frame.top<PlaylistMetadataEditor>();
        QCOMPARE(editor->hashtagsField()->toPlainText(), QStringLiteral("#pop #indie"));
        editor->nameField()->setText(QStringLiteral("  Nueva  "));
        // Spaces and commas both separate tags, and one leading # is dropped, so "##x" becomes
        // "#x". The second "rock" is a repeat and goes, while "Rock" stays because case counts.
        // The single letters a and b are not kept either.
        editor->hashtagsField()->setPlainText(QStringLiteral("#Rock, rock  #rock ##x a,#b"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return changed == 1; }));
        const Json& map = *page->data()->playlist();
        QCOMPARE(map["titulo"].get<std::string>(), std::string("Nueva"));
        QCOMPARE(map["nombre"].get<std::string>(), std::string("Nueva"));
        QCOMPARE(map["hashtags"], (Json{"Rock", "rock", "#x"}));
        QVERIFY(frame.waitForSnack(QStringLiteral("Playlist actualizada")));
        QCOMPARE(TestEnv::server().catalogue().playlist(1)->value("nombre", std::string()), std::string("Nueva"));
    }

    void collaborationSheetSearchAndSave() {
        LibraryFrame frame;
        auto* page = openPage(frame, mapOf(R"({"id":1,"userId":"1"})"));
        QTest::mouseClick(page->collaborationTile(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return frame.top<PlaylistCollaborationSheet>() != nullptr; }));
        PlaylistCollaborationSheet* sheet = frame.top<PlaylistCollaborationSheet>();
        // The map says nothing about collaboration, so the sheet opens on the mode for none.
        QCOMPARE(sheet->mode(), QStringLiteral("ninguna"));
        // The field for users belongs to the invitation mode and appears only once that is chosen.
        QVERIFY(!sheet->usersField()->isVisibleTo(sheet));
        sheet->radio("invitacion")->click();
        QVERIFY(sheet->usersField()->isVisibleTo(sheet));
        QTest::keyClicks(sheet->usersField(), QStringLiteral("a"));
        QVERIFY(sheet->results().empty());
        // The second letter makes the text "an"; the search for it starts after the pause, so the
        // spy created next is still in time for its result.
        QTest::keyClicks(sheet->usersField(), QStringLiteral("n"));
        QSignalSpy applied(sheet, &PlaylistCollaborationSheet::searchApplied);
        QVERIFY(applied.wait(3000));  // after the 280 ms pause
        QVERIFY(!sheet->results().empty());
        QCOMPARE(PlaylistCollaborationSheet::resultKey(sheet->results()[0]), QStringLiteral("ana"));
        // Picking a result replaces the half-typed "an" with the full name, both as a chip and in
        // the field.
        sheet->pickResult(0);
        QCOMPARE(sheet->chips(), QStringList{"ana"});
        QCOMPARE(sheet->usersField()->text(), QStringLiteral("ana"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return frame.top<PlaylistCollaborationSheet>() == nullptr; }));
        QVERIFY(waitUntil([&] { return page->collaborationTileSubtitle() == QStringLiteral("Solo personas elegidas"); }));
        QCOMPARE((*page->data()->playlist())["colaborativa"], Json(true));
        const auto puts = TestEnv::server().requestsTo("/api/v3/playlists/1/colaboracion");
        // The last request on this path is the one the save button sent; the method is checked
        // right after.
        const StandinRequest& put = puts.last();
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(put.json()->value("usuarios", Json()), (Json{"ana"}));
        QCOMPARE(put.json()->value("modo", std::string()), std::string("invitacion"));

        // Reopened from the user's playlists as the library lists them: the
        // chosen mode is still the one shown.
        frame.nav()->pop();
        // Waits for the first page to leave, so the page opened below does not rest on the old one
        // or its map.
        QVERIFY(waitUntil([&] { return frame.nav()->depth() == 1; }));
        // Asks through a service of its own, so the mode can only come from what the server
        // stored.
        const Json listed = await(VexaService::create()->fetchPlaylistsByUser(QStringLiteral("1")));
        std::shared_ptr<Json> reopened;
        // The id is compared as text, whichever type the list uses for it.
        for (const Json& p : listed)
            if (p.is_object() && json::text(p.value("id", Json())) == QLatin1String("1")) reopened = std::make_shared<Json>(p);
        QVERIFY(reopened);
        QCOMPARE(reopened->value("colaboracion_modo", std::string()), std::string("invitacion"));
        auto* again = openPage(frame, reopened);
        QVERIFY(waitUntil([&] { return again->collaborationTileSubtitle() == QStringLiteral("Solo personas elegidas"); }));
        QCOMPARE(again->data()->collaborationMode(), QStringLiteral("invitacion"));
    }

    // Builds the sheet alone with scripted calls and a hand-fired timer, so typing, picking,
    // removing and a refused save are checked without the server or a real pause.
    void collaborationSheetRules() {
        LibraryFrame frame;
        auto timer = std::make_unique<ManualDebounce>();
        // The sheet takes ownership of the timer below; this plain pointer stays usable only as
        // long as the sheet lives.
        ManualDebounce* debounce = timer.get();
        int searches = 0;
        PlaylistCollaborationSheet::Calls calls;
        // Always answers with the same two users, one with userId and a name, the other with just
        // an id, and counts how often it was asked.
        calls.searchUsers = [&searches](QString, QString) -> QCoro::Task<Result<Json>> {
            ++searches;
            co_return Json::array({Json{{"userId", 7}, {"nombre", "Siete"}}, Json{{"id", 9}}});
        };
        QStringList sent;
        // Records the mode followed by the users, then always refuses.
        calls.save = [&sent](QString modo, QString, QString, QStringList users) -> QCoro::Task<Result<Unit>> {
            sent = QStringList{modo} + users;
            co_return Result<Unit>::failure(QStringLiteral("no"));
        };
        // A collaborator may be known by number or by name: the entries become "5" and "lu", and
        // the empty one is left out.
        const Json loaded = *json::parse(QByteArray(R"({"modo":"invitacion","colaboradores":[{"userId":5},{"username":"lu"},{}]})"));
        auto* sheet = new PlaylistCollaborationSheet(json::text(loaded["modo"]),
                                                     PlaylistCollaborationSheet::usersFromAnswer(loaded), "1", "1", calls,
                                                     std::move(timer));
        frame.nav()->push(sheet, RouteKind::BottomSheet);
        QCOMPARE(sheet->chips(), (QStringList{"5", "lu"}));
        QCOMPARE(sheet->usersField()->text(), QStringLiteral("5, lu"));
        QTest::keyClicks(sheet->usersField(), QStringLiteral(", x"));
        QVERIFY(debounce->isActive());
        debounce->fire();
        QVERIFY(waitUntil([&] { return sheet->results().size() == 2; }));
        // Typing ", x" takes three key presses but leads to a single search, because the pause
        // starts again with each press.
        QCOMPARE(searches, 1);
        sheet->pickResult(0);
        QTest::keyClicks(sheet->usersField(), QStringLiteral("zz"));
        debounce->fire();
        QVERIFY(waitUntil([&] { return sheet->results().size() == 2; }));
        sheet->pickResult(0);  // the same user again is added once
        // The first result has userId 7 and the name "Siete"; the chip shows the id, and the
        // second pick adds nothing.
        QCOMPARE(sheet->chips(), (QStringList{"5", "lu", "7"}));
        sheet->removeChip(QStringLiteral("lu"));
        // Removing a chip rewrites the field too, so text and chips stay the same list.
        QCOMPARE(sheet->usersField()->text(), QStringLiteral("5, 7"));
        // A refused save keeps the sheet.
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !sent.isEmpty(); }));
        QCOMPARE(sent, (QStringList{"invitacion", "5", "7"}));
        // Leaves time for the sheet to close, which it must not do after a refusal.
        QTest::qWait(20);
        QCOMPARE(frame.top<PlaylistCollaborationSheet>(), sheet);
    }

    // The now-playing mark follows the song that plays, not the one that
    // played when the page opened.
    void theNowPlayingMarkFollowsTheCurrentSong() {
        PlaybackRig rig;
        QVERIFY(rig.setUp());
        LibraryFrame frame;
        auto* page = openPage(frame, mapOf(R"({"id":1,"nombre":"Favoritas de Ana","userId":"1","canciones_count":5})"));
        QVERIFY(waitUntil([&] { return !page->data()->loadingSongs() && page->data()->songs().size() == 5; }));
        const SongList songs = page->data()->songs();
        // Reads the mark of every row through the model, so an old mark left beside the new one
        // shows up as a second id.
        auto marked = [&] {
            QStringList out;
            for (int row = 0; row < page->songModel()->rowCount(); ++row)
                if (page->songModel()->index(row, 0).data(SongListModel::CurrentRole).toBool()) out << songs[row]->id;
            return out;
        };
        auto& c = PlaybackController::instance();
        await(c.playSong(songs[0], 0, songs));
        QCOMPARE(marked(), QStringList{songs[0]->id});
        await(c.playSong(songs[2], 2, songs));
        QCOMPARE(marked(), QStringList{songs[2]->id});
        // Reports the end of the third song as the engine would, with no call from the page; the
        // mark must move on to songs[3].
        rig.engine->active()->fireCompletion();  // the engine moves on by itself
        QCOMPARE(marked(), QStringList{songs[3]->id});
        rig.tearDown();
    }

    // The songs answer the keyboard: the list taking the focus rings its
    // first row, the arrows move the ring (the page scrolls to keep it in
    // sight) and Enter plays that row with the playlist as the queue.
    void theArrowsAndEnterPlayARow() {
        PlaybackRig rig;
        QVERIFY(rig.setUp());
        // A low window, so that the last row lies below the visible part and the page has to
        // scroll to it.
        LibraryFrame frame(QSize(430, 640));
        frame.frame.activateWindow();
        // The list can only take the focus in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&frame.frame));
        auto* page = openPage(frame, mapOf(R"({"id":1,"nombre":"Favoritas de Ana","userId":"1","canciones_count":5})"));
        QVERIFY(waitUntil([&] { return !page->data()->loadingSongs() && page->data()->songs().size() == 5; }));
        QListView* list = page->songList();
        // The page has laid out what it loaded: the whole list lies in it.
        QScrollArea* scroll = nullptr;
        // Climbs from the list to the nearest scroll area around it: the page scrolls as a whole,
        // and the list lies in it at full height.
        for (QWidget* w = list->parentWidget(); w && !scroll; w = w->parentWidget()) scroll = qobject_cast<QScrollArea*>(w);
        QVERIFY(scroll && scroll->widget()->isAncestorOf(list));
        // The row positions are final only once the list's lower edge fits inside the scrolled
        // content; measured earlier, the sight check could fail by chance.
        QVERIFY(waitUntil([&] {
            return list->isVisible() && list->mapTo(scroll->widget(), QPoint(0, list->height())).y() <= scroll->widget()->height();
        }));
        const SongList songs = page->data()->songs();
        // Taken before the list has the focus, to be compared with the same row once it shows the
        // ring.
        const QImage plain = rowPicture(list, list->model()->index(0, 0));
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().row(), 0);
        QVERIFY2(rowPicture(list, list->currentIndex()) != plain, "the current row shows no ring");
        // Four steps down from row 0 reach row 4, the last of the five.
        for (int i = 0; i < 4; ++i) QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 4);
        QVERIFY2(rowInSight(list, list->currentIndex()),
                 qPrintable(QStringLiteral("row %1 in a list at %2 of a page %3 high")
                                .arg(QString::number(list->visualRect(list->currentIndex()).top()),
                                     QString::number(list->mapTo(page, QPoint(0, 0)).y()),
                                     QString::number(page->height()))));
        QTest::keyClick(list, Qt::Key_Return);
        auto& c = PlaybackController::instance();
        QVERIFY(waitUntil([&] {
            const SongPtr now = c.currentSongNotifier.value();
            return now && now->id == songs[4]->id;
        }, 10000));
        // The queue must hold the whole playlist, not just the row that was started.
        QCOMPARE(c.queueNotifier.value().size(), 5);
        rig.tearDown();
    }

    void songRowsArtistsAndHighlight() {
        LibraryFrame frame;
        auto* page = openPage(frame, mapOf(R"({"userId":"2","colaborativa":true,"canciones":[{"id":"1","title":"a","artist":"","artist_es":[]},{"id":"2","title":"b","artist_es":["A","B"],"addedBy":"lu"}]})"));
        // An empty artist text and an empty list mean no artists at all, not one blank name.
        QCOMPARE(playlistRowArtists(*page->data()->songs()[0]), QStringList{});
        QCOMPARE(playlistRowArtists(*page->data()->songs()[1]), (QStringList{"A", "B"}));
        QListView* list = page->songList();
        const QRect row = list->visualRect(page->songModel()->index(1));
        // The point lies 110 pixels from the row's left edge and 46 below its top, just inside the
        // first artist's name. It follows the delegate's row layout and must move along with it.
        const auto hit = page->songDelegate()->hitAt(row, QPoint(row.left() + 8 + 32 + 56 + 12 + 2, row.top() + 46),
                                                     *page->data()->songs()[1]);
        // Compared as numbers, so that a failure prints both values.
        QCOMPARE(int(hit.part), int(PlaylistSongDelegate::Part::Artist));
        QCOMPARE(hit.artist, QStringLiteral("A"));
    }
};

QTEST_MAIN(TestPlaylistDetailScreen)
#include "tst_playlist_detail_screen.moc"
