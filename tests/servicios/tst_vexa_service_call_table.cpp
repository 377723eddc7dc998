// Every catalogue call with its three easily flattened properties, each run
// through its failure paths over real HTTP: a dropped connection, a body
// that is valid only in its declared charset, a time-out (compared with a
// real 408 answer for the calls that substitute one).
#include "platform/await_signal.h"
#include "platform/clock.h"
#include "platform/secure_store.h"
#include "servicios/vexa_services.h"
#include "support/log_capture.h"
#include "support/signed_in.h"
#include "support/test_env.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryFile>
#include <QWidget>

namespace {
// Drives the service's calls one at a time against a local test server and checks how each reports
// success, a lost connection, a foreign charset and a slow answer. callTable pairs every probe, a
// small coroutine making one call, with the traits expected of it; the probe folds whatever the
// call returns into one of three outcomes. Each data-driven test passes only the row's name
// through QTest, finds the row again with rowNamed, sets one behaviour for the whole API and
// compares outcomes. init must run first, because it resets the shared server and signs in before
// any behaviour is set.
enum class Outcome { Failed, Default, Value };
// How a call reacts when its time limit passes. Substitute408 rows must end like a real 408
// answer, Error rows must end like a dropped connection, and NoTimeout rows are left out of the
// timeout test altogether.
enum class OnTimeout { Substitute408, Error, NoTimeout };

using Probe = std::function<QCoro::Task<Outcome>(VexaServicePtr)>;

// One call and what is expected of it. callTable fills the fields by position, so a new or moved
// field means touching every row there.
struct CallRow {
    const char* name;
    // Must agree with the helper the probe uses: true goes with classify, false with
    // classifyValue. classifyValue cannot produce Failed, so a row marked true that used it would
    // fail droppedConnection even if the call behaved well.
    bool throws;      // failures reach the caller (Result error)
    bool forcesUtf8;  // body decoded as UTF-8 whatever the declared charset
    OnTimeout timeout;
    // The lambdas stored here capture nothing and take the service pointer by value. A coroutine
    // copies its parameters into its own frame but not its lambda's captures, so a capturing
    // lambda could leave the coroutine reading destroyed data after its first suspension.
    Probe probe;
    // The "ñ" is what makes declaredCharset meaningful. A body of plain ASCII has the same bytes
    // in Latin-1 and UTF-8, so a call that forces UTF-8 would still read it and give Value where
    // the test expects a failure.
    const char* goodBody;  // a successful answer holding an "ñ"
};

// For calls that return a Result, so an error and an empty success stay apart. With nonEmptyList
// as the test, an error gives Failed, a successful [] gives Default and a successful
// [{"nombre":"ñ"}] gives Value. isValue runs only on a Result that holds something.
template <class T, class F>
Outcome classify(const Result<T>& r, F isValue) {
    if (!r) return Outcome::Failed;
    return isValue(*r) ? Outcome::Value : Outcome::Default;
}
// For calls that return a plain value and so have no way to report an error: whatever went wrong
// inside them shows up here as Default, the same as an honest empty answer.
inline Outcome classifyValue(bool value) { return value ? Outcome::Value : Outcome::Default; }

bool nonEmptyList(const Json& j) { return j.is_array() && !j.empty(); }
bool someValue(const std::optional<Json>& j) { return j.has_value(); }
bool isTrueValue(const bool& b) { return b; }
// The key is checked first because map is const: a const lookup cannot insert a missing key, so
// map[key] may only be reached when the key exists. A missing key, a value that is no array and an
// empty array all count as no value.
bool listUnder(const Json& map, const char* key) { return map.contains(key) && nonEmptyList(map[key]); }

// The one song from which the list bodies in callTable are built. Its id is 1, which radioSeed
// relies on being different from its own 99.
const char* kSong = R"({"id":1,"titulo":"Añoranza","audio_url":"/media/canciones/1.mp3"})";

// In a folder of this program's own, removed when it ends.
QString coverFile() {
    // Created on the first call and destroyed with the program's other static objects, so the path
    // stays valid for every probe of the run. leavesNothingInTheSharedTemporaryFolder has to look
    // from outside, after a process has ended, because the folder still exists while tests run.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("portada.png"));
    // The picture is written once and reused by later rows; the upload probe and both audio probes
    // share it.
    if (!QFileInfo::exists(path)) {
        // A real picture: uploads refuse anything that does not decode.
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::green);
        picture.save(path, "PNG");
    }
    return path;
}

// A radio seed the answers above do not hold, without artist (its fallback
// mix is the seed alone, so a value means the radio came).
SongPtr radioSeed() {
    Song::Init init;
    // With seed 99 and an answer holding song 1, a radio that arrived has at least two songs,
    // while the fallback has one. The startRadioCancion probe tells them apart by size() > 1; a
    // seed with id 1 could be mistaken for the answered song and blur that difference.
    init.id = QStringLiteral("99");
    init.mediaKey = QStringLiteral("http://127.0.0.1/media/canciones/1.mp3");
    return Song::make(init);
}

// Builds the whole table anew on each call. To add a row, give it a body that yields Value on a
// plain 200 answer and contains an "ñ", choose the classify helper that fits the return type, and
// write a probe whose verdict depends on the answer, not merely on the call having finished.
QList<CallRow> callTable() {
    // These strings are static because the rows keep only the raw pointers from c_str(). The
    // returned list outlives this function, so ordinary locals would leave goodBody dangling in
    // rowNamed's table and in addRows.
    static const std::string song = kSong;
    static const std::string songList = "[" + song + "]";
    // The pieces join into one JSON object: songList is [{"id":1,...}], so this becomes
    // {"success":true,"canciones":[{"id":1,...}]}. The bodies below differ in the key that holds
    // the list.
    static const std::string songsBody = R"({"success":true,"canciones":)" + songList + "}";
    static const std::string exploreBody =
        R"({"success":true,"recientes":)" + songList + R"(,"populares":)" + songList + "}";
    static const std::string searchBody = R"({"success":true,"canciones":)" + songList + "}";
    static const std::string popularBody = R"({"success":true,"populares":)" + songList + "}";
    static const std::string alternativesBody = R"({"success":true,"alternativas":)" + songList + "}";
    using O = OnTimeout;
    return {
        {"login", true, false, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // A completed login that says false is Default and not Failed; only an error in the
             // Result counts as a failure.
             co_return classify(co_await a->login(QStringLiteral("ana"), QStringLiteral("x")), isTrueValue);
         },
         R"({"success":true,"token":"tñ","userId":"1","usuario":{"username":"ñu"}})"},
        {"registerUser", true, false, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(
                 co_await a->registerUser(QStringLiteral("ñu"), QStringLiteral("secreto1"), QStringLiteral("600")),
                 isTrueValue);
         },
         R"({"success":true,"token":"tñ","userId":"1"})"},
        {"solicitarCodigoRecuperacion", true, false, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // Needs its own test because the optional holds a QString, whereas someValue takes an
             // optional Json.
             co_return classify(co_await a->solicitarCodigoRecuperacion(QStringLiteral("600")),
                                [](const std::optional<QString>& v) { return v.has_value(); });
         },
         R"({"resetToken":"ñ123"})"},
        {"fetchUserProfile", true, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(co_await a->fetchUserProfile(QStringLiteral("1")), someValue);
         },
         R"({"usuario":{"nombre":"ñu"}})"},
        {"fetchPlaylistsAleatorias", true, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(co_await a->fetchPlaylistsAleatorias(), nonEmptyList);
         },
         R"({"playlists":[{"nombre":"ñ"}]})"},
        {"fetchPlaylistsByUser", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // The list comes back without a Result around it, so a lost connection can only be
             // seen as the absence of entries.
             co_return classifyValue(nonEmptyList(co_await a->fetchPlaylistsByUser(QStringLiteral("1"))));
         },
         R"({"playlists":[{"nombre":"ñ"}]})"},
        {"fetchFavoritePlaylistsComplete", true, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(co_await a->fetchFavoritePlaylistsComplete(QStringLiteral("1")), nonEmptyList);
         },
         R"({"playlists":[{"nombre":"ñ"}]})"},
        {"fetchPlaylistDetail", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // Judged by whether a detail came back at all. The good body has an empty "canciones"
             // array, so counting songs would turn a successful answer into Default.
             co_return classifyValue((co_await a->fetchPlaylistDetail(QStringLiteral("1"))).has_value());
         },
         R"({"playlist":{"nombre":"ñ"},"canciones":[]})"},
        {"getSongAlternatives", false, true, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(!(co_await a->getSongAlternatives(QStringLiteral("1"))).isEmpty());
         },
         R"({"success":true,"alternativas":[{"id":1,"titulo":"Añoranza","audio_url":"/media/canciones/1.mp3"}]})"},
        {"reportSong", false, false, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(co_await a->reportSong(QString(), QStringLiteral("Otro motivo"), QStringLiteral("1"),
                                                            QStringLiteral("1")));
         },
         R"({"success":true,"m":"ñ"})"},
        {"crearPlaylistPropiaDesdeExplorarDetallada", true, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // Only the title and the user are filled in; the remaining fields keep their
             // defaults.
             VexaService::NewPlaylist p;
             p.titulo = QStringLiteral("Nueva");
             p.userId = QStringLiteral("1");
             co_return classify(co_await a->crearPlaylistPropiaDesdeExplorarDetallada(p), someValue);
         },
         R"({"success":true,"playlistId":5,"m":"ñ"})"},
        {"crearPlaylistPropiaDesdeExplorar", true, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(co_await a->crearPlaylistPropiaDesdeExplorar(Json::array(), QString(), true,
                                                                             QStringLiteral("Nueva"), QStringLiteral("1")),
                                isTrueValue);
         },
         R"({"success":true,"playlistId":5,"m":"ñ"})"},
        {"actualizarPlaylistOpciones", true, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             VexaService::PlaylistOptions o;
             o.titulo = QStringLiteral("Otra");
             co_return classify(co_await a->actualizarPlaylistOpciones(QStringLiteral("1"), QStringLiteral("1"), o),
                                isTrueValue);
         },
         R"({"success":true,"m":"ñ"})"},
        {"actualizarPlaylistPublica", true, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(co_await a->actualizarPlaylistPublica(QStringLiteral("1"), false, QStringLiteral("1")),
                                isTrueValue);
         },
         R"({"success":true,"m":"ñ"})"},
        {"actualizarPlaylistCanciones", false, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(co_await a->actualizarPlaylistCanciones(
                 QStringLiteral("agregar"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1")));
         },
         R"({"success":true,"m":"ñ"})"},
        {"reorderPlaylist", false, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(co_await a->reorderPlaylist(QStringLiteral("1"), {}));
         },
         R"({"success":true,"m":"ñ"})"},
        {"eliminarPlaylist", true, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(co_await a->eliminarPlaylist(QStringLiteral("3"), QStringLiteral("1")), isTrueValue);
         },
         R"({"success":true,"m":"ñ"})"},
        {"subirPortadaPlaylist", false, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // The cover must exist on disk before the call, which coverFile sees to; its path is
             // produced while the arguments are evaluated.
             co_return classifyValue(
                 (co_await a->subirPortadaPlaylist(coverFile(), QStringLiteral("1"), QStringLiteral("1"))).has_value());
         },
         R"({"success":true,"portada_url":"/media/covers/ñ.jpg"})"},
        {"setPlaylistReaction", true, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // A missing "success" reads as false, so an answer without that key is Default.
             co_return classify(co_await a->setPlaylistReaction(QStringLiteral("1"), QStringLiteral("1"), 1),
                                [](const Json& m) { return m.value("success", false); });
         },
         R"({"success":true,"arriba":1,"m":"ñ"})"},
        {"fetchPlaylistReaction", true, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // The fallback 0 differs from the expected 1, so an answer without "arriba" cannot
             // pass for a value.
             co_return classify(co_await a->fetchPlaylistReaction(QStringLiteral("1"), QStringLiteral("1")),
                                [](const Json& m) { return m.value("arriba", 0) == 1; });
         },
         R"({"arriba":1,"abajo":0,"mio":1,"m":"ñ"})"},
        {"registrarReproduccionPlaylist", true, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(co_await a->registrarReproduccionPlaylist(QStringLiteral("1")), isTrueValue);
         },
         R"({"success":true,"m":"ñ"})"},
        {"updateFavoritePlaylist", true, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(co_await a->updateFavoritePlaylist(QStringLiteral("1"), QStringLiteral("2"),
                                                                   QStringLiteral("agregar")),
                                isTrueValue);
         },
         R"({"success":true,"m":"ñ"})"},
        {"getFavorites", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(nonEmptyList(co_await a->getFavorites(QStringLiteral("1"))));
         },
         songsBody.c_str()},
        {"importarPlaylistSpotify", false, false, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // The answer is a bare Json in which success is just another field, so a failure is
             // recognised by that field being absent or false.
             const Json r = co_await a->importarPlaylistSpotify(QStringLiteral("https://open.spotify.com/playlist/x"));
             co_return classifyValue(r.value("success", false) == true);
         },
         R"({"success":true,"id":"ñ"})"},
        {"obtenerAuditoriaSpotify", false, false, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue((co_await a->obtenerAuditoriaSpotify(QStringLiteral("aud-1"))).has_value());
         },
         R"({"auditoria":{"id":"ñ"}})"},
        {"getMusicTasteProfile", true, true, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // The taste profile counts as a value through its artist ids: "artistasIds":[1] gives
             // a list of one, while a profile with no artists is Default.
             co_return classify(co_await a->getMusicTasteProfile(QStringLiteral("1")),
                                [](const MusicTasteProfile& p) { return !p.artistIds.isEmpty(); });
         },
         R"({"artistasIds":[1],"m":"ñ"})"},
        {"saveMusicTasteProfile", true, true, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // Named locals live in the coroutine's frame until the awaited call has finished, so
             // the lists stay valid even if the call only refers to them.
             const QList<qint64> artists{1}, genres{2};
             co_return classify(co_await a->saveMusicTasteProfile(artists, genres, QStringLiteral("1"), Json::object()),
                                [](const MusicTasteProfile& p) { return !p.artistIds.isEmpty(); });
         },
         R"({"artistasIds":[1],"m":"ñ"})"},
        {"searchMusicTasteCatalog", true, true, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(co_await a->searchMusicTasteCatalog(QStringLiteral("luc"), QStringLiteral("artistas")),
                                nonEmptyList);
         },
         R"({"resultados":[{"nombre":"ñ"}]})"},
        {"setArtistPreferenceFavorite", true, true, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(co_await a->setArtistPreferenceFavorite(1, true, QStringLiteral("1")), isTrueValue);
         },
         R"({"success":true,"favorito":true,"m":"ñ"})"},
        {"getBlockedSongIds", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // The blocked id in the good body is itself "ñ", so a value here also shows that ids
             // need not be numbers.
             co_return classifyValue(!(co_await a->getBlockedSongIds(QStringLiteral("1"))).isEmpty());
         },
         R"({"success":true,"blocked_song_ids":["ñ"]})"},
        {"buscarConPlaylists", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(listUnder(co_await a->buscarConPlaylists(QStringLiteral("luc")), "canciones"));
         },
         searchBody.c_str()},
        {"buscarCancionesPagina", true, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(co_await a->buscarCancionesPagina(10, QStringLiteral("luc")),
                                [](const Json& m) { return listUnder(m, "canciones"); });
         },
         searchBody.c_str()},
        {"guardarBusqueda", false, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(co_await a->guardarBusqueda(QStringLiteral("1"), QStringLiteral("jazz")));
         },
         R"({"success":true,"m":"ñ"})"},
        {"getBusquedaHistorial", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(nonEmptyList(co_await a->getBusquedaHistorial(QStringLiteral("1"))));
         },
         R"({"historial":[{"termino":"ñ","fecha":"2025-01-01"}]})"},
        {"getBusquedasPopulares", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // The server sends the list under "ranking_global" but the probe reads "ranking", so
             // a value proves that the service reshaped the answer and did not simply hand it
             // through.
             co_return classifyValue(listUnder(co_await a->getBusquedasPopulares(), "ranking"));
         },
         R"({"ranking_global":[{"termino":"ñ","total":1}]})"},
        {"getExploreData", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // Checks "recientes", while the two explore highlights probes check "populares" from
             // the same body; between them both lists are covered.
             co_return classifyValue(listUnder(co_await a->getExploreData(), "recientes"));
         },
         exploreBody.c_str()},
        {"startRadioCancion", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // The widget pointer is null: the program runs without a GUI, so no widget can exist
             // to pass here.
             const SongList radio = co_await a->startRadioCancion(radioSeed(), QPointer<QWidget>());
             // Its found-song records run on after the call: let them reach
             // the stand-in while this row is current.
             const QString found = QStringLiteral("/api/v3/usuario/canciones-encontradas");
             // Waits only if the radio came and no record has been seen yet. A failed radio holds
             // the seed alone, so the failure rows skip the wait, and a record that already
             // arrived would otherwise cost up to 2000 ms waiting for another signal. The limit
             // keeps a record that never comes from hanging the row.
             if (radio.size() > 1 && TestEnv::server().countRequests(found) == 0)
                 co_await signalOrTimeout(&TestEnv::server(), &StandinServer::requestReceived, 2000);
             co_return classifyValue(radio.size() > 1);
         },
         songsBody.c_str()},
        {"getRadioContinuation", false, true, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(!(co_await a->getRadioContinuation(radioSeed(), {"1"})).isEmpty());
         },
         songsBody.c_str()},
        {"getRelationRadio", false, true, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(!(co_await a->getRelationRadio(QStringLiteral("1"), QStringLiteral("genero"))).isEmpty());
         },
         songsBody.c_str()},
        {"getHomeRadioSeeds", false, true, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // Artists alone decide the outcome, which is why the good body may leave "generos"
             // empty.
             co_return classifyValue(listUnder(co_await a->getHomeRadioSeeds(QStringLiteral("1")), "artistas"));
         },
         R"({"artistas":[{"id":1,"nombre":"ñ"}],"generos":[]})"},
        {"sendRadioFeedback", false, false, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(co_await a->sendRadioFeedback(true, QStringLiteral("1")));
         },
         R"({"success":true,"m":"ñ"})"},
        {"obtenerArtistaDetalle", true, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(co_await a->obtenerArtistaDetalle(QStringLiteral("Ñu")),
                                [](const Json& m) { return m.value("success", false) == true; });
         },
         R"({"success":true,"artista":{"id":1,"nombre":"ñu"}})"},
        {"masreproducidasartista", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // The server wraps this list in "populares"; the service returns the bare list, so
             // the test is nonEmptyList and not listUnder.
             co_return classifyValue(nonEmptyList(co_await a->masreproducidasartista(QStringLiteral("Ñu"))));
         },
         popularBody.c_str()},
        {"obtenerCancionesArtistaPaginadas", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(nonEmptyList(co_await a->obtenerCancionesArtistaPaginadas(1, 10)));
         },
         songsBody.c_str()},
        {"obtenerTodasCancionesArtista", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(nonEmptyList(co_await a->obtenerTodasCancionesArtista(1)));
         },
         songsBody.c_str()},
        {"obtenerTop10Artista", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(nonEmptyList(co_await a->obtenerTop10Artista(1)));
         },
         songsBody.c_str()},
        {"getMejoresArtistas", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(nonEmptyList(co_await a->getMejoresArtistas()));
         },
         R"({"artistas":[{"nombre":"ñu","reproducciones":3}]})"},
        {"getSongAlternatives", false, true, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(!(co_await a->getSongAlternatives(QStringLiteral("1"))).isEmpty());
         },
         alternativesBody.c_str()},
        {"getLyrics", false, true, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue((co_await a->getLyrics(QStringLiteral("1"))).has_value());
         },
         R"({"letra":"ñ","sincronizada":false})"},
        {"getPersonalizedRandomSongs", true, true, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // The process-wide copy would answer every row after the first.
             VexaService::_personalizedMemorySongs.reset();
             // The songs and their time are cleared together, so neither half of the kept copy
             // survives into this row. It happens inside the probe, and therefore before every run
             // in every test, including the second run in timeout.
             VexaService::_personalizedMemoryTime.reset();
             co_return classify(co_await a->getPersonalizedRandomSongs(),
                                [](const SongList& l) { return !l.isEmpty(); });
         },
         songsBody.c_str()},
        {"getRandomSongs", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(nonEmptyList(co_await a->getRandomSongs(120)));
         },
         songsBody.c_str()},
        {"getSurpriseSongs", false, true, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(!(co_await a->getSurpriseSongs()).isEmpty());
         },
         songsBody.c_str()},
        {"getRecommendedTracks", true, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(co_await a->getRecommendedTracks(QStringLiteral("1")), nonEmptyList);
         },
         songsBody.c_str()},
        {"getMostPlayedTracks", true, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classify(co_await a->getMostPlayedTracks(QStringLiteral("1")), nonEmptyList);
         },
         songsBody.c_str()},
        {"obtenerRecientesServidor", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(!(co_await a->obtenerRecientesServidor(QStringLiteral("1"), 50)).isEmpty());
         },
         songsBody.c_str()},
        {"reportarInicioReproduccion", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(co_await a->reportarInicioReproduccion(QStringLiteral("1"), QStringLiteral("1"), 1000, 0));
         },
         R"({"success":true,"m":"ñ"})"},
        {"reportarProgresoReproduccion", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(
                 co_await a->reportarProgresoReproduccion(QStringLiteral("1"), QStringLiteral("1"), 1000, 500));
         },
         R"({"success":true,"m":"ñ"})"},
        {"reportarReproduccion", false, false, O::Substitute408,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(co_await a->reportarReproduccion(QStringLiteral("1"), QStringLiteral("1"), 1000, 1000));
         },
         R"({"success":true,"m":"ñ"})"},
        {"reportSong", false, false, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(co_await a->reportSong(QStringLiteral("mal"), QStringLiteral("audio"),
                                                            QStringLiteral("1"), QStringLiteral("1")));
         },
         R"({"success":true,"m":"ñ"})"},
        {"getMyReports", false, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(nonEmptyList(co_await a->getMyReports()));
         },
         R"({"reportes":[{"id":1,"titulo":"ñ"}]})"},
        {"identificarAudio", false, false, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // The PNG takes the place of a recording. The test server's answer is fixed and
             // goodAnswerGivesValue expects a value, so the call has to accept the file by its
             // path whatever it contains.
             const auto r = co_await a->identificarAudio(coverFile());
             // r is tested before it is read, so a call that returned nothing is Default and is
             // never dereferenced.
             co_return classifyValue(r && r->value("success", false) == true);
         },
         R"({"success":true,"found":true,"m":"ñ"})"},
        {"identificarAudioBeta", false, false, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             const auto r = co_await a->identificarAudioBeta(coverFile());
             co_return classifyValue(r && r->value("success", false) == true);
         },
         R"({"success":true,"found":true,"m":"ñ"})"},
        {"recordFoundSong", false, false, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // The smallest song that serves here, an id and nothing else, together with an empty
             // payload.
             const SongPtr song = Song::fromJson(Json{{"id", "1"}});
             const Json payload = Json::object();
             co_return classifyValue(co_await a->recordFoundSong(payload, QStringLiteral("elegida"), song,
                                                                 QStringLiteral("reconocimiento_audio")));
         },
         R"({"success":true,"m":"ñ"})"},
        {"getFoundSongsHistory", false, true, O::NoTimeout,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(!(co_await a->getFoundSongsHistory()).isEmpty());
         },
         R"({"historial":[{"origen":"ñ"}]})"},
        {"getExploreHighlights", false, true, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             co_return classifyValue(listUnder(co_await a->getExploreHighlights(), "populares"));
         },
         exploreBody.c_str()},
        {"fetchExploreHighlights", true, true, O::Error,
         [](VexaServicePtr a) -> QCoro::Task<Outcome> {
             // Takes the same body and the same check as getExploreHighlights but returns a
             // Result. A lost connection is therefore Failed here and Default there, which is the
             // difference between the two calls that this pair of rows pins down.
             co_return classify(co_await a->fetchExploreHighlights(),
                                [](const Json& j) { return listUnder(j, "populares"); });
         },
         exploreBody.c_str()},
    };
}

// Lets the tests compare words and not enum values: QCOMPARE on two C strings compares their text,
// and a failing row prints "failed" or "default" and not a bare number.
const char* name(Outcome o) {
    switch (o) {
        case Outcome::Failed: return "failed";
        case Outcome::Default: return "default";
        case Outcome::Value: return "value";
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler that warns about unhandled enumerators can point out a newly added one.
    return "?";
}
}  // namespace

Q_DECLARE_METATYPE(Outcome)

class TestVexaServiceCallTable : public QObject {
    Q_OBJECT
    StandinServer& server() { return TestEnv::server(); }
    // Set by init before each test and row; everyRequestCarriesTheSession compares it with the
    // token on each logged request.
    QString sessionToken;

    // Every run gets a new service, so nothing held in one instance carries over to the next. The
    // local api keeps it alive until await has driven the probe's coroutine to its end and
    // returned the outcome.
    Outcome run(const CallRow& row) {
        auto api = VexaService::create();
        return await(row.probe(api));
    }
    const CallRow& rowNamed(const QByteArray& n) {
        // Built once and kept for the life of the program, which makes it sound to return a
        // reference to a row and hold it through a test.
        static const QList<CallRow> table = callTable();
        for (const CallRow& r : table)
            if (n == r.name) return r;
        // Ends the program, so no return value is needed after it. Names come from addRows, which
        // reads the same table, so landing here means a test asked for a call that has no row.
        qFatal("no such call");
    }
    // Fills a test's data table with the rows that keep accepts. A plain function pointer is
    // enough because the filters capture nothing.
    void addRows(bool (*keep)(const CallRow&)) {
        // Only the name travels through QTest, since a CallRow with its std::function is not a
        // type QTest knows. The column type and name must match the QFETCH(QByteArray, call) in
        // each test.
        QTest::addColumn<QByteArray>("call");
        for (const CallRow& r : callTable())
            if (keep(r)) QTest::newRow(r.name) << QByteArray(r.name);
    }
    // Applies one behaviour to every path under the API prefix, so a probe that makes several
    // requests meets the same condition on each of them.
    void behaveEverywhere(StandinBehaviour b) { server().setBehaviour("/api/v3/*", b); }

private Q_SLOTS:
    void initTestCase() { server(); }
    // Runs before every test function and every data row. The order matters: the reset comes
    // before the sign-in so that the new session is not wiped, and the sign-in happens while no
    // test behaviour is in force.
    void init() {
        TestEnv::resetAll();
        // timeout shrinks this scale and leaves early on several paths, so the scale is restored
        // here and not at the end of that test.
        Http::setTimeScaleForTests(1.0);
        sessionToken = signInAs(VexaService::create(), "1");
    }

    // A good answer in the declared charset gives each call its value, so
    // the failure rows below are failures of the path they test.
    void goodAnswerGivesValue_data() { addRows([](const CallRow&) { return true; }); }
    void goodAnswerGivesValue() {
        QFETCH(QByteArray, call);
        const CallRow& row = rowNamed(call);
        StandinBehaviour b;
        b.status = 200;
        b.body = row.goodBody;
        behaveEverywhere(b);
        // Anything but a value means the probe or its body is wrong, and the row's results in the
        // other tests should not be trusted until this one passes.
        QCOMPARE(name(run(row)), name(Outcome::Value));
    }

    // Every request of every call goes through the request frame, so it
    // carries the session as a bearer token (the stand-in's user-scoped
    // endpoints refuse it otherwise).
    void everyRequestCarriesTheSession_data() { addRows([](const CallRow&) { return true; }); }
    void everyRequestCarriesTheSession() {
        QFETCH(QByteArray, call);
        // No behaviour is set and the outcome is ignored: only the requests that were sent matter.
        run(rowNamed(call));
        const auto log = server().requests();
        // Without this check a call that sent nothing would pass, because the loop below would
        // have nothing to compare.
        QVERIFY(!log.isEmpty());
        for (const StandinRequest& r : log) QCOMPARE(r.bearerToken(), sessionToken);
    }

    void droppedConnection_data() { addRows([](const CallRow&) { return true; }); }
    void droppedConnection() {
        QFETCH(QByteArray, call);
        const CallRow& row = rowNamed(call);
        StandinBehaviour b;
        b.resetConnection = true;
        behaveEverywhere(b);
        // For example, fetchUserProfile must give Failed because its Result carries the error,
        // while getFavorites must give Default because it can only return an empty answer.
        QCOMPARE(name(run(row)), name(row.throws ? Outcome::Failed : Outcome::Default));
    }

    // Latin-1 bytes declared as Latin-1: read by the calls that honour the
    // declared charset, invalid for the calls that force UTF-8.
    void declaredCharset_data() { addRows([](const CallRow&) { return true; }); }
    void declaredCharset() {
        QFETCH(QByteArray, call);
        const CallRow& row = rowNamed(call);
        StandinBehaviour b;
        b.status = 200;
        // Turns the UTF-8 source text into Latin-1: "ñ" goes from the two bytes C3 B1 to the
        // single byte F1. In UTF-8, F1 opens a four-byte sequence, and the ASCII character that
        // follows in these bodies cannot continue it, so a forced UTF-8 reading finds invalid
        // text. Bodies may use only characters that Latin-1 has.
        b.body = QString::fromUtf8(row.goodBody).toLatin1();
        b.contentType = "application/json; charset=iso-8859-1";
        behaveEverywhere(b);
        // Three cases: login honours the charset and gives Value; getMusicTasteProfile forces
        // UTF-8 and returns a Result, so Failed; getLyrics forces UTF-8 and swallows the error, so
        // Default.
        const Outcome expected =
            !row.forcesUtf8 ? Outcome::Value : (row.throws ? Outcome::Failed : Outcome::Default);
        QCOMPARE(name(run(row)), name(expected));
    }

    // A time-out is a 408 answer for the substituting calls, an error for
    // the others.
    void timeout_data() { addRows([](const CallRow& r) { return r.timeout != OnTimeout::NoTimeout; }); }
    void timeout() {
        QFETCH(QByteArray, call);
        const CallRow& row = rowNamed(call);
        Http::setTimeScaleForTests(0.002);  // 4-25 s become 8-50 ms
        StandinBehaviour slow;
        slow.status = 200;
        slow.body = row.goodBody;
        // Eight times the longest scaled limit of 50 ms, so every limit runs out well before the
        // answer is due, yet short enough to keep the test quick.
        slow.delayMs = 400;
        behaveEverywhere(slow);
        const Outcome timedOut = run(row);
        // The delayed answer is the good body, so a value would mean that the call waited past its
        // limit.
        QVERIFY(timedOut != Outcome::Value);
        if (row.timeout == OnTimeout::Error) {
            QCOMPARE(name(timedOut), name(row.throws ? Outcome::Failed : Outcome::Default));
            return;
        }
        // The second run must start from the same state as the first, without the slow behaviour
        // and whatever the first run left on the server.
        TestEnv::resetAll();
        // Signs in before the 408 behaviour is set, in the same order as init.
        signInAs(VexaService::create(), "1");
        StandinBehaviour real408;
        real408.status = 408;
        real408.body = "Timeout";
        real408.contentType = "text/plain";
        behaveEverywhere(real408);
        // The outcome is compared and not written down, because calls may treat a 408 differently.
        // For rows that do not throw, both sides can only be Default; for the others this shows
        // whether a time-out and a real 408 end alike, be it in Failed or in Default.
        QCOMPARE(name(timedOut), name(run(row)));
    }

    // Stands apart from the table because the call gives the test no result to classify; its log
    // is the only thing to observe.
    void searchActionSwallowsFailures() {
        StandinBehaviour b;
        b.resetConnection = true;
        behaveEverywhere(b);
        auto api = VexaService::create();
        // A dropped connection is swallowed: the call completes, and the
        // only trace is its one warning.
        LogCapture log;
        await(api->registrarAccionBusqueda(QStringLiteral("1"), QStringLiteral("jazz")));
        // Exactly one: zero would mean that the failure passed unseen, two or more that it was
        // reported repeatedly.
        QCOMPARE(log.startingWith(QStringLiteral("⚠️ Acción de búsqueda no registrada")).size(), 1);
    }

    // A run leaves nothing behind in the temporary folder it shares with
    // every other program.
    void leavesNothingInTheSharedTemporaryFolder() {
        QTemporaryDir shared;
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // On Unix, Qt takes its temporary folder from TMPDIR, so whatever the child process
        // creates there lands in this empty folder and can be listed afterwards.
        env.insert(QStringLiteral("TMPDIR"), shared.path());
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        // Starts this same program for a single row, the one that uploads the cover and so makes
        // coverFile create its folder. Naming the row also keeps the child from running this test
        // again and starting children without end.
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("goodAnswerGivesValue:subirPortadaPlaylist")});
        QVERIFY(run.waitForFinished(120000));
        const QByteArray output = run.readAll();
        // A QTest program exits with 0 only when nothing failed. This is checked before the
        // folder, since a child that crashed or never reached the upload would say nothing about
        // cleaning up; its merged output becomes the failure message.
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());
        // Hidden and system entries are included so that a leftover dot file or socket is found
        // too.
        QCOMPARE(QDir(shared.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

// Creates a QCoreApplication and no GUI, which is enough for the event loop and for
// applicationFilePath. The moc output is included below because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestVexaServiceCallTable)
#include "tst_vexa_service_call_table.moc"
