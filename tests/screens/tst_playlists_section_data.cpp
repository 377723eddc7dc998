/*
 * Tests PlaylistsSectionData without a screen: where its three lists come from online and offline,
 * and what a tap on a star does to the favourites. init() signs user "1" in and writes a set of
 * offline playlist files, good and bad. Each test then builds the data object around the shared
 * lookup, awaits a load or a toggle to its end, and compares the lists with the requests the test
 * server recorded. A lookup mode must be set before the load that is meant to use it.
 */
#include "platform/await_signal.h"
#include "platform/http.h"
#include "screens/playlists_section_data.h"
#include "services/network_health_service.h"
#include "standin_catalogue.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/text_files.h"
#include "utils/app_directories.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {
// Answers as told: an address, a failure, or never.
class ScriptedLookup : public HostLookup {
public:
    enum Mode { Reachable, Fails, Hangs } mode = Reachable;
    // Each host asked for, in order, so a test can see what was looked up.
    QStringList hosts;
    QCoro::Task<HostLookupAnswer> lookup(QString host) override {
        hosts << host;
        HostLookupAnswer a;
        if (mode == Hangs) {
            // The timer is not started and no time limit is given, so the coroutine stays
            // suspended here. Only a limit on the caller's side can end the wait.
            QTimer never;
            co_await signalOrTimeout(&never, &QTimer::timeout, std::nullopt);
        } else if (mode == Fails) {
            a.failed = true;
            a.error = QStringLiteral("Host not found");
        } else {
            a.addresses = {QStringLiteral("93.184.216.34")};
        }
        co_return a;
    }
};

QStringList titles(const Json& list) {
    QStringList out;
    // An entry without a name becomes "?", so the result is as long as the list and a nameless
    // playlist shows in a comparison.
    for (const Json& p : list) out << json::textOf(p, "nombre").value_or(QStringLiteral("?"));
    return out;
}

int playlistRequests() {
    int n = 0;
    for (const StandinRequest& r : TestEnv::server().requests())
        if (r.path.startsWith(QLatin1String("/api/v3/playlists")) ||
            r.path.startsWith(QLatin1String("/api/v3/usuario/playlists-favoritas")))
            ++n;
    return n;
}
}  // namespace

class TestPlaylistsSectionData : public QObject {
    Q_OBJECT
    QString music;
    // Made anew for each test and shared with the data object, so the test can still change the
    // mode and read the hosts afterwards.
    std::shared_ptr<ScriptedLookup> lookup;

private Q_SLOTS:
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        NetworkHealthService::instance().initializeState();
        const QString root = TestEnv::dir() + QStringLiteral("/datos");
        AppDirectories::setMusicDirectory(root);
        music = root + QStringLiteral("/vexa_music");
        lookup = std::make_shared<ScriptedLookup>();
        auto api = VexaService::create();
        // The api object is local to init(), so the sign-in has to outlast it: the tests create
        // their own service or data object and do not sign in again.
        signInAs(api, QStringLiteral("1"));
        // Offline copies: only non-empty song lists count, only playlist files are read.
        writeText(music + "/playlist_7.json", R"({"id":7,"nombre":"Vacía","canciones":[],"songs":[{"id":"1"}]})");
        // This file has no "canciones", so its songs come from "songs". In file 7 "canciones" is
        // present but empty, and the filled "songs" beside it does not rescue the playlist.
        writeText(music + "/playlist_8.json", R"({"id":8,"nombre":"Con songs","songs":[{"id":"2","thumbOffline":"x.jpg"}]})");
        writeText(music + "/playlist_9.json", R"({"id":9,"nombre":"Viaje","canciones":[{"id":"3"}]})");
        writeText(music + "/playlist_10.json", "   \n");
        // The blank file and this broken one must be passed over without losing the good ones:
        // only 8 and 9 are expected.
        writeText(music + "/playlist_11.json", "{rota");
        writeText(music + "/canciones.json", R"([{"id":"1","nombre":"No es playlist","canciones":[{"id":"1"}]}])");
    }

    void offlineTheOwnAndFavouriteTabsShowTheOfflineCopies_data() {
        QTest::addColumn<bool>("offlineOnly");
        QTest::addColumn<int>("lookupMode");
        QTest::newRow("offline-only mode with a connection") << true << int(ScriptedLookup::Reachable);
        QTest::newRow("the lookup fails") << false << int(ScriptedLookup::Fails);
        QTest::newRow("the lookup never answers") << false << int(ScriptedLookup::Hangs);
    }
    void offlineTheOwnAndFavouriteTabsShowTheOfflineCopies() {
        QFETCH(bool, offlineOnly);
        QFETCH(int, lookupMode);
        if (offlineOnly) QVERIFY(NetworkHealthService::instance().setManualOfflineOnly(true));
        lookup->mode = ScriptedLookup::Mode(lookupMode);
        // Shrinks the time limits to a fiftieth, so that the lookup that never answers is given up
        // quickly; a limit of 5 seconds would take 0.1.
        Http::setTimeScaleForTests(0.02);
        PlaylistsSectionData data(QStringLiteral("1"), lookup);
        await(data.refreshAll());
        // Put back before the first check, because a failing QCOMPARE leaves the function at once
        // and the short limits would stay on for later tests.
        Http::setTimeScaleForTests(1.0);
        // hasInternet() follows the lookup alone. In the offline-only row it is true, and the
        // offline copies are shown all the same.
        QCOMPARE(data.hasInternet(), !(lookupMode != ScriptedLookup::Reachable));
        QCOMPARE(titles(data.own().value), (QStringList{"Con songs", "Viaje"}));
        QCOMPARE(data.favorites().value, data.own().value);
        QVERIFY(!data.own().pending && !data.favorites().pending && !data.community().pending);
        QCOMPARE(data.community().value, Json::array());
        QCOMPARE(playlistRequests(), 0);
        // With no setting the test looks up the service's own host, which
        // resolves wherever the service can be reached.
        QCOMPARE(lookup->hosts.value(0), QUrl(TestEnv::server().baseUrl()).host());
    }

    void onlineTheThreeListsComeFromTheServer() {
        auto& c = TestEnv::server().catalogue();
        QVERIFY(TestEnv::server().catalogue().playlist(2).has_value());
        auto api = VexaService::create();
        // The favourite is added through the service before the load, so the data object can only
        // learn of it from the server. valueOr(false) turns a failed call into a failed check.
        QVERIFY(await(api->updateFavoritePlaylist(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("agregar"))).valueOr(false));
        Q_UNUSED(c);
        PlaylistsSectionData data(QStringLiteral("1"), lookup);
        await(data.loadAllData());
        QCOMPARE(titles(data.own().value), (QStringList{"Favoritas de Ana", "Noche tranquila"}));
        QVERIFY(!data.community().value.empty());
        QCOMPARE(data.favoriteIds(), (QList<qint64>{2}));
        // The star shows the state its tap acts on, also for an id in text.
        QVERIFY(data.isFavorite(Json{{"id", 2}}));
        QVERIFY(data.isFavorite(Json{{"id", "2"}}));
        QVERIFY(!data.isFavorite(Json{{"id", "4"}}));
    }

    void aRefusedStarIsUndone() {
        PlaylistsSectionData data(QStringLiteral("1"), lookup);
        await(data.loadAllData());
        StandinBehaviour refuse;
        refuse.status = 500;
        // Only POST is refused, so reading the favourites still works on the same path.
        TestEnv::server().setBehaviour(QStringLiteral("/api/v3/usuario/playlists-favoritas"), refuse, "POST");
        QSignalSpy messages(&data, &PlaylistsSectionData::message);
        QList<QList<qint64>> seen;
        // Keeps a copy of the ids at each signal. The final list alone would not show that the
        // star had been marked for a moment.
        connect(&data, &PlaylistsSectionData::favoriteIdsChanged, this, [&] { seen << data.favoriteIds(); });
        await(data.toggleFavorite(4, QStringLiteral("agregar"), Json{{"id", 4}, {"nombre", "Demo variada"}}));
        // Marked at once, then undone. (Qt's list comparison hands memcmp a
        // null pointer for an empty list, which the sanitizer build refuses.)
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0], (QList<qint64>{4}));
        QVERIFY(seen[1].isEmpty());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0][0].toString(), QStringLiteral("No se pudo actualizar favorito"));
        // Accepted: the favourites are asked for again and the id stays.
        TestEnv::server().clearBehaviours();
        await(data.toggleFavorite(4, QStringLiteral("agregar"), Json{{"id", 4}}));
        QCOMPARE(data.favoriteIds(), (QList<qint64>{4}));
        // Still the one message from the refusal: a star that is accepted reports nothing.
        QCOMPARE(messages.size(), 1);
    }

    void aGenrePlaylistsStarCreatesACopy() {
        PlaylistsSectionData data(QStringLiteral("1"), lookup);
        await(data.loadAllData());
        // Taken after the first load. The check at the end wants more than one request above this,
        // since the POST that creates the copy is itself one on this path and the reload must add
        // another.
        const int before = int(TestEnv::server().requestsTo(QStringLiteral("/api/v3/playlists")).size());
        const Json genre = {{"id", 900}, {"nombre", "Lo mejor del Rock"}, {"tipo", "genero"},
                            {"canciones", Json::array({Json{{"id", "5"}}, Json{{"id", "x"}}, 7, Json{{"id", 6}}})}};
        await(data.toggleFavorite(900, QStringLiteral("agregar"), genre));
        QList<StandinRequest> posts;
        for (const auto& r : TestEnv::server().requestsTo(QStringLiteral("/api/v3/playlists")))
            if (r.method == "POST") posts << r;
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].json()->value("titulo", Json()), Json("Lo mejor del Rock"));
        QCOMPARE(posts[0].json()->value("publica", Json()), Json(true));
        // Of the four entries two survive: "5" in text becomes 5 and the number 6 stays, while "x"
        // is not a number and the bare 7 is not a song object.
        QCOMPARE(posts[0].json()->value("canciones", Json()), Json::array({5, 6}));
        // The genre's own id must not end up among the favourites, since the star made a new
        // playlist instead.
        QVERIFY(!data.favoriteIds().contains(900));
        // Reloaded: the own list is asked for again and holds the copy.
        QVERIFY(int(TestEnv::server().requestsTo(QStringLiteral("/api/v3/playlists")).size()) > before + 1);
        QVERIFY(titles(data.own().value).contains(QStringLiteral("Lo mejor del Rock")));
    }
};

QTEST_MAIN(TestPlaylistsSectionData)
#include "tst_playlists_section_data.moc"
