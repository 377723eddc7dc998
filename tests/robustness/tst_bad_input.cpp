// Hostile and pseudo-random input through every reader of outside data:
// server maps, stored files, preference values and box entries. Each case
// must end with the documented fallback, without a crash, a hang or an
// exception, and a failed load must leave the file on disk as it was.
#include <QBuffer>
#include <QtTest>
#include <QWidget>
#include <cmath>
#include <random>

#include "domain/search_ranking.h"
#include "platform/box_store.h"
#include "platform/preferences_store.h"
#include "services/remote_playback_records.h"
#include "reproductores/playback_controller.h"
#include "reproductores/playback_hooks.h"
#include "services/cola_reproduccion_service.h"
#include "presentation/search_flow_controller.h"
#include "services/downloads_index.h"
#include "services/favorites_service.h"
#include "services/network_health_service.h"
#include "services/offline_metadata_cache.h"
#include "servicios/music_taste_profile.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "support/recording_engine.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/app_colors.h"
#include "theme/palette_extractor.h"
#include "utils/app_directories.h"
#include "widgets/audio_selector.h"
#include "widgets/lyric_line.h"
#include "widgets/lyrics_panel_state.h"
#include "widgets/song.h"

namespace {

// Every key the readers look at, so random maps hit real branches.
const char* const kKeys[] = {
    "id", "key", "title", "titulo", "album", "artist", "artista", "artist_es", "artista_es", "artistas",
    "genre", "genero", "genre_es", "generos", "duration", "duracion", "duracion_ms", "thumb", "portada_url",
    "cover_url", "imagen_url", "mediaKey", "audio_url", "audioUrl", "playCount", "total_reproducciones",
    "reproducciones", "ratingCount", "userRating", "year", "anio", "isFavorite", "mediaKeyOffline",
    "thumbOffline", "offlineAudioQuality", "offlineCoverQuality", "offlineAudioBytes", "offlineCoverBytes",
    "offlineDownloadedAt", "version_recomendada", "version_recomendada_texto", "favoritos_version", "reason",
    "reasons", "format", "formato", "extension", "bitrateKbps", "bitrate_kbps", "sourceBytes", "tamano_bytes",
    "lossless", "isPlayable", "added_by", "agregadoPor", "agregado_por", "nombre", "name", "time", "start",
    "end", "end_time", "tiempo_ms", "start_ms", "inicio_ms", "inicio", "fin", "fin_ms", "end_ms", "text",
    "texto", "word", "words", "palabras", "instrumental", "artist_ids", "genre_ids", "artistas_ids",
    "generos_ids", "profile_complete", "perfil_completo", "weights", "pesos", "uiColor", "ui_color",
    "remoteReceiverEnabled", "mostrarDispositivo", "available_artists", "available_genres", "success",
    "token", "userId", "user_id", "usuario_id", "data", "canciones", "playlists", "results", "items"};

// The explicit length of 11 takes in the ten bytes written plus the literal's closing zero byte,
// so the text also ends in an embedded zero. Code that goes through c_str() loses that last byte,
// code that uses size() keeps it.
std::string invalidUtf8() { return std::string("ab\xff\xfe\xc3(\xed\xa0\x80z", 11); }

// Values of every kind that a careless reader trips over.
QList<Json> hostileValues() {
    // Each entry is built with an explicit Json constructor so that its kind is fixed: 0 stays an
    // integer, -0.0 a real and "12.5" a text. Tests walk the list in order and Gen draws from it
    // by index, so adding or moving an entry changes the random maps as well.
    QList<Json> v;
    v << Json() << Json(true) << Json(false) << Json(0) << Json(-1) << Json(-86400000)
      << Json(std::numeric_limits<qint64>::min()) << Json(std::numeric_limits<qint64>::max())
      << Json(std::numeric_limits<quint64>::max()) << Json(1e300) << Json(-1e300) << Json(0.5) << Json(-0.0)
      << Json("") << Json(" ") << Json("NaN") << Json("nan") << Json("inf") << Json("-Infinity") << Json("1e999")
      << Json("99999999999999999999999999") << Json("-5") << Json("12.5") << Json("0x10") << Json("https://")
      << Json("file:///etc/passwd") << Json("../../x") << Json(invalidUtf8()) << Json::array() << Json::object()
      << Json::array({Json(), 1, "a", Json::array({Json::object()})})
      << Json::object({{"nombre", Json::array()}, {"name", invalidUtf8()}});
    // Turning a container into text means serialising it, and a strict JSON dump throws on invalid
    // UTF-8. These two put the bad bytes inside an object and inside a list, where a check on
    // plain strings would not see them.
    Json objectWithBadText = Json::object({{"x", invalidUtf8()}});
    v << objectWithBadText << Json::array({invalidUtf8()});
    return v;
}

// Gives depth + 1 lists inside each other: depth 0 is [], depth 2 is [[[]]]. The nest is built
// from the inside out in a loop, so building it needs no recursion, and moving j avoids copying
// the whole nest at every step.
Json deepNesting(int depth) {
    Json j = Json::array();
    for (int i = 0; i < depth; ++i) j = Json::array({std::move(j)});
    return j;
}

// A seeded source of random values. Each draw advances the one generator, so adding, dropping or
// reordering a draw changes all later cases of that seed. The engine's sequence is fixed by the
// standard but the distributions are not, so the same seed can give other maps with another
// standard library.
class Gen {
public:
    explicit Gen(unsigned seed) : m_rng(seed), m_values(hostileValues()) {}
    // Gives 0 to n - 1. n must be at least 1, because a distribution whose upper bound lies under
    // its lower one is undefined.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    Json value(int depth = 0) {
        // Above depth 2 the draw is limited to the first three cases, which do not recurse, and
        // this ends the nesting. A value at depth 0 may hold a list at 1, 2 and 3, and at 3 no
        // further list or map is generated, though case 0 can still pick a small ready-made
        // container.
        switch (below(depth > 2 ? 3 : 5)) {
        case 0: return m_values[below(int(m_values.size()))];
        // A default distribution runs from 0 to the largest qint64, so this case gives no negative
        // numbers; those come from the hostile values of case 0.
        case 1: return Json(std::uniform_int_distribution<qint64>()(m_rng));
        case 2: return Json(randomText());
        case 3: {
            Json a = Json::array();
            for (int i = below(4); i > 0; --i) a.push_back(value(depth + 1));
            return a;
        }
        default: return map(depth + 1);
        }
    }
    Json map(int depth = 0) {
        Json m = Json::object();
        // Between 1 and 12 draws. A key drawn twice is overwritten, so the map can end up smaller
        // than the number of draws. The right side of an assignment is evaluated first, so the
        // value is drawn before its key and the sequence stays the same from run to run.
        for (int i = below(12) + 1; i > 0; --i) m[kKeys[below(int(std::size(kKeys)))]] = value(depth);
        return m;
    }
    // Up to 23 bytes of any value, zero included, so the result is often not valid UTF-8. Whatever
    // serialises a generated map has to cope with that.
    std::string randomText() {
        std::string s;
        for (int i = below(24); i > 0; --i) s.push_back(char(below(256)));
        return s;
    }
    QByteArray bytes() {
        QByteArray b;
        for (int i = below(200); i > 0; --i) b.append(char(below(256)));
        return b;
    }

private:
    std::mt19937 m_rng;
    QList<Json> m_values;
};

// The base seed. Tests add a small offset to it to get a different stream, while allMaps() uses it
// unchanged, so each test that calls allMaps() sees the same maps and a failure there can be
// repeated in another reader.
constexpr unsigned kSeed = 20261231;
constexpr int kCases = 300;

// Hand-picked maps: each key the readers use with each hostile value.
QList<Json> handPickedMaps() {
    QList<Json> out;
    // One key per map, so a reader cannot give up on an earlier field before it reaches the one
    // under trial, and a failure points at a single pair of key and value.
    const QList<Json> values = hostileValues();
    for (const char* key : kKeys)
        for (const Json& v : values) out << Json::object({{key, v}});
    // Two texts of 1 << 20, that is 1,048,576, characters each. The id consists of digits alone,
    // so it also looks like a number far too long for any integer.
    out << Json::object({{"title", std::string(1 << 20, 'x')}, {"id", std::string(1 << 20, '7')}});
    // These nests are made in memory and never pass through json::parse(), so its depth limit does
    // not shield the readers: they meet 2000 levels where a list of artists or words is expected.
    out << Json::object({{"artistas", deepNesting(2000)}, {"words", deepNesting(2000)}});
    return out;
}

QList<Json> allMaps() {
    QList<Json> maps = handPickedMaps();
    Gen g(kSeed);
    for (int i = 0; i < kCases; ++i) maps << g.map();
    return maps;
}

// A file that cannot be opened reads as no bytes, the same as an empty one. A caller that must
// tell the two apart has to ask QFile::exists() as well.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folder first, since a test may have removed it or never had it. The file is closed
// when f goes out of scope, so the bytes are written out before the caller starts a reader. A
// failed QVERIFY here records the failure and returns from this helper alone.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Garbage index files: empty, binary, truncated, wrong kinds, huge numbers,
// deep nesting, records of every wrong shape.
QList<QPair<QString, QByteArray>> garbageFiles() {
    QList<QPair<QString, QByteArray>> files;
    files << qMakePair(QString("vacío"), QByteArray());
    // The length is given because the data starts with a zero byte: without it the array would end
    // there and this case would repeat the empty file. 14 counts the 13 bytes written and the
    // literal's closing zero.
    files << qMakePair(QString("binario"), QByteArray("\x00\x01\xff\xfe\x80garbage\x00", 14));
    // Cut in the middle of a key of the second record. The first record is complete, so a lenient
    // reader could be tempted to return it and treat the rest as lost.
    files << qMakePair(QString("truncado"), QByteArray(R"([{"id":"1","title":"a"},{"id":"2","ti)"));
    // This one and the next are valid JSON with the wrong kind at the top, so it is the check for
    // a list that has to deal with them, not the parser.
    files << qMakePair(QString("objeto"), QByteArray(R"({"id":"1"})"));
    files << qMakePair(QString("texto"), QByteArray(R"("canciones")"));
    // A number of 401 digits, far above the largest double of about 1.8e308, so neither an integer
    // nor a real can hold it.
    files << qMakePair(QString("número enorme"), QByteArray("[1" + QByteArray(400, '9') + "]"));
    // Balanced and therefore correct JSON, but 200000 levels deep; a parser or destructor that
    // recurses once per level could run out of stack. The next case is never closed, so the depth
    // has to be noticed before the end of the text.
    files << qMakePair(QString("anidado"), QByteArray(200000, '[') + QByteArray(200000, ']'));
    files << qMakePair(QString("anidado abierto"), QByteArray(20000, '['));
    files << qMakePair(QString("utf8 inválido"), QByteArray("[{\"id\":\"\xff\xfe\",\"title\":\"\xc3(\"}]"));
    // The ids sit just past the integer limits: 18446744073709551616 is one more than the largest
    // quint64 and -9223372036854775809 one less than the smallest qint64. The remaining records
    // pair a usable id with fields of the wrong kind.
    files << qMakePair(QString("registros raros"),
                       QByteArray(R"([null,1,"x",[],{"id":null},{"id":[1]},{"id":{"a":1}},{"id":1.5},{"id":1e400},)"
                                  R"({"id":18446744073709551616},{"id":-9223372036854775809},{"id":true},)"
                                  R"({"id":"ok","title":5,"duration":"NaN","isFavorite":"si","artist_es":{"a":1}},)"
                                  R"({"id":7,"mediaKeyOffline":[],"thumbOffline":{},"offlineAudioBytes":"-1"}])"));
    Gen g(kSeed + 1);
    for (int i = 0; i < 40; ++i) files << qMakePair(QString("aleatorio %1").arg(i), g.bytes());
    for (int i = 0; i < 40; ++i) {
        // Well-formed lists of 0 to 4 random records. They get past the parser, so the code that
        // handles single records is exercised too. json::dump() has to accept them although their
        // texts may hold invalid UTF-8.
        Json a = Json::array();
        for (int k = g.below(5); k > 0; --k) a.push_back(g.map());
        files << qMakePair(QString("registros aleatorios %1").arg(i), json::dump(a));
    }
    return files;
}

}  // namespace

// QtTest runs the private slots in order of declaration and calls init() before each of them, and
// before each data row. Tests can therefore count on fresh preferences, services and directories,
// but a test that installs something global of its own, as the queue test does, has to take it
// down again itself.
class TestBadInput : public QObject {
    Q_OBJECT
    QString root;

private Q_SLOTS:
    void initTestCase() { TestEnv::server(); }
    void init() {
        TestEnv::resetAll();
        NetworkHealthService::resetForTests();
        FavoritesService::resetForTests();
        OfflineMetadataCache::instance().clear();
        // root is worked out after resetAll() and before any test body runs. Tests ask
        // AppDirectories for their file paths after this point, so a path must not be kept from
        // one test to the next.
        root = TestEnv::dir() + "/raiz";
        AppDirectories::setMusicDirectory(root);
    }

    void numberAndTextRules() {
        for (const Json& v : hostileValues()) {
            (void)json::text(v);
            const auto i = json::toInt(v);
            const auto r = json::toReal(v);
            // Null, booleans and containers are never numbers: true does not count as 1, nor an
            // empty list as 0. Texts are left out of this check because "-5" may be a number while
            // "nan" is not.
            if (v.is_null() || v.is_boolean() || v.is_array() || v.is_object()) {
                QVERIFY(!i);
                QVERIFY(!r);
            }
        }
        // Out of range is treated in two ways. A real that is too large is clamped, so 1e300 gives
        // the largest qint64, while a text with too many digits gives no value at all. Callers
        // that tell "absent" from "huge" depend on the difference.
        QCOMPARE(json::toInt(Json(1e300)).value(), std::numeric_limits<qint64>::max());
        QCOMPARE(json::toInt(Json("99999999999999999999999999")), std::optional<qint64>());
        QCOMPARE(json::toInt(Json("NaN")), std::optional<qint64>());
        // The text of a container holding invalid UTF-8 is still a text.
        QVERIFY(json::text(Json()).isEmpty());  // a null is no text
        QVERIFY(!json::text(Json::object({{"x", invalidUtf8()}})).isEmpty());
        QVERIFY(!json::text(Json::array({invalidUtf8()})).isEmpty());
        QVERIFY(!json::text(deepNesting(2000)).isEmpty());
        // Text nested beyond any real document is refused before it can
        // overflow the stack of a later copy; brackets inside strings count not.
        QVERIFY(!json::parse(QByteArray(200000, '[') + QByteArray(200000, ']')));
        // Together with the next line this brackets the depth limit: 300 open levels are refused,
        // 200 closed ones are accepted. A new limit has to stay between them or these lines must
        // change too.
        QVERIFY(!json::parse(QByteArray(300, '{')));
        QVERIFY(json::parse(QByteArray(200, '[') + QByteArray(200, ']')));
        // The document is one list holding one string, made of 1000 brackets and an escaped quote.
        // A depth count that looked inside strings, or that took the escaped quote for the end of
        // the string, would misjudge it.
        QVERIFY(json::parse(QByteArray("[\"") + QByteArray(1000, '[') + "\\\"\"]"));
        Gen g(kSeed);
        for (int i = 0; i < kCases; ++i) {
            const Json v = g.value();
            (void)json::text(v);
            (void)json::toInt(v);
            (void)json::toReal(v);
        }
    }

    void songReadersNeverThrow() {
        for (const Json& map : allMaps()) {
            QString error;
            // The contract has two outcomes: a song, or a null pointer with a reason in error. A
            // null without a reason fails below, since the caller would have nothing to report.
            const SongPtr song = Song::fromJson(map, &error);
            if (song) {
                (void)song->toJson();
                // A song read from bad text must be serialisable again; otherwise it would load
                // and then fail later, when it is saved.
                QVERIFY(json::dump(song->toJson()).size() > 0);
            } else {
                QVERIFY(!error.isEmpty());
            }
            const Json normal = VexaService::_normalizarCancion(map);
            // The order matters: a lookup with [] on a const object needs the key to be there, so
            // the object check comes first. The normaliser thus promises a text id and a list
            // artist_es whatever the input held, and its result goes back into the song reader.
            QVERIFY(normal.is_object());
            QVERIFY(normal["id"].is_string());
            QVERIFY(normal["artist_es"].is_array());
            (void)Song::fromJson(normal);
        }
        const QList<Json> maps = allMaps();
        Json list = Json::array();
        for (const Json& m : maps) list.push_back(m);
        // Three entries that are no objects. The bound below is the number of maps without them,
        // so a list reader may skip records but cannot turn these into additional songs.
        list.push_back(nullptr);
        list.push_back(5);
        list.push_back("x");
        const SongList songs = Song::listFromJson(list);
        QVERIFY(songs.size() <= maps.size());
        const Json normalList = VexaService::_normalizarCanciones(list);
        QVERIFY(normalList.is_array());
        for (const Json& v : hostileValues()) {
            // Anything but a list gives no songs; a list may give some. The normaliser answers
            // with a list in both cases, so its callers can iterate without a check.
            QVERIFY(Song::listFromJson(v).isEmpty() || v.is_array());
            QVERIFY(VexaService::_normalizarCanciones(v).is_array());
            if (!v.is_object()) QVERIFY(!Song::fromJson(v));
        }
    }

    // The remote-control readers take any value: a record with its
    // fallbacks, or (state, trusted entry) none; never a throw, never a
    // volume outside 0..1 and never a local path from the peer.
    void remoteRecordReadersNeverThrow() {
        const char* const remoteKeys[] = {
            "device_id", "device_name", "device_type", "platform", "local_endpoint", "same_account", "trusted",
            "trusted_permission_scope", "request_id", "controller_user_id", "controller_name",
            "controller_username", "controller_type", "receiver_user_id", "created_at", "status",
            "permission_scope", "session_token", "queue", "currentIndex", "isPlaying", "positionMs", "durationMs",
            "isShuffle", "repeatMode", "volume", "textInputRequest", "song", "index", "shouldPlay"};
        // The song maps come first because a peer's record can hold songs; then each remote key
        // meets each hostile value alone; last come random mixes of 1 to 8 draws from the remote
        // keys.
        QList<Json> maps = allMaps();
        for (const char* key : remoteKeys)
            for (const Json& v : hostileValues()) maps << Json::object({{key, v}});
        Gen g(kSeed + 1);
        for (int i = 0; i < kCases; ++i) {
            Json m = Json::object();
            for (int k = g.below(8) + 1; k > 0; --k) m[remoteKeys[g.below(int(std::size(remoteKeys)))]] = g.value();
            maps << m;
        }
        for (const Json& map : maps) {
            // The catch turns an exception into a failure that carries its text. QFAIL leaves the
            // test, so the first map that throws ends the run.
            try {
                (void)RemoteDiscoveredDevice::fromJson(map).displayType();
                (void)RemotePairRequest::fromJson(map);
                (void)RemoteTrustedDevice::fromJson(map);
                (void)IncomingRemoteSession::fromJson(map).controllerLabel();
                (void)RemoteTextInputRequest::fromJson(map);
                if (const auto state = RemotePlaybackState::fromJson(map)) {
                    // NaN fails this check as well, because each comparison with NaN is false. A
                    // reader that merely clamps with min and max can let NaN through.
                    QVERIFY(state->volume >= 0.0 && state->volume <= 1.0);
                    // Each entry of the queue is dereferenced without a check, so the reader must
                    // leave out songs it could not build instead of storing null pointers.
                    for (const SongPtr& s : state->queue) QVERIFY(!s->mediaKeyTemporary);
                }
                if (const SongPtr s = remote_songs::fromPeerJson(map)) QVERIFY(!s->mediaKeyTemporary);
            } catch (const std::exception& e) {
                QFAIL(e.what());
            }
        }
    }

    // Search results and suggestions of any shape are ordered, filtered and
    // merged without a failure; every item comes out of the ordering.
    void searchOrderingOfGarbage() {
        QList<Json> maps = allMaps();
        for (const char* key : {"title", "titulo", "artist_es", "artistas", "artist", "artista", "album", "album_titulo",
                                "vista_previa_letra", "letra_match", "letra", "match_letra", "version_recomendada",
                                "favoritos_version", "reproducciones_completadas", "termino", "nombre", "query",
                                "song_id", "cancionId"})
            for (const Json& v : hostileValues()) maps << Json::object({{key, v}});
        Json list = Json::array();
        for (const Json& m : maps) list.push_back(m);
        list.push_back(nullptr);
        list.push_back(5);
        // The valid part keeps an accent and a punctuation mark for the normalising code. In the
        // second part c_str() ends at the embedded zero, and fromUtf8() puts replacement
        // characters in place of the broken bytes.
        const QString query = QString::fromUtf8("Rock ñ! ") + QString::fromUtf8(invalidUtf8().c_str());
        const Json ordered = search_ordering::ordenarCancionesPorRelevancia(list, query, {query, QString()});
        // Equality and not an upper bound: ordering may move entries but not drop them, not even
        // the null and the 5 at the end. The filter below is allowed to leave entries out.
        QCOMPARE(ordered.size(), list.size());
        QVERIFY(SearchSuggestion::filter(list, QStringLiteral("a")).size() <= list.size());
        // The list is merged with itself. Of the 2N entries offered at most N may come out, so
        // entries without a usable id must not all be kept from both sides.
        QVERIFY(SearchFlowController::_mergeSongsById(list, list).size() <= list.size());
        for (const Json& v : hostileValues()) {
            QVERIFY(search_ordering::ordenarCancionesPorRelevancia(v, query, {}).is_array());
            QVERIFY(SearchFlowController::_mergeSongsById(v, v).is_array());
            (void)SearchSuggestion::filter(v, query);
            (void)SearchResultRanker::score(v, query);
            (void)search_ordering::pageScore(v, query, {query});
        }
    }

    void tasteProfileReader() {
        for (const Json& map : allMaps()) {
            const MusicTasteProfile p = MusicTasteProfile::fromJson(map);
            // Whatever the map holds under these names, the members keep their kinds, so code that
            // uses the profile can iterate over them without asking first.
            QVERIFY(p.weights.is_object());
            QVERIFY(p.availableArtists.is_array());
            QVERIFY(p.availableGenres.is_array());
            (void)p.preferredColorValue();
            (void)p.receiverVisible();
        }
        for (const Json& v : hostileValues()) {
            const MusicTasteProfile p = MusicTasteProfile::fromJson(v);
            // None of the hostile values has a key for ids or for a finished profile, so even
            // those that are objects must give the defaults here.
            QVERIFY(p.artistIds.isEmpty());
            QVERIFY(!p.profileComplete);
            (void)MusicTasteProfile::parseIntList(&v);
        }
        // Shows the rule for ids: 7 and "7" are both taken, and the repeat is kept, giving 7, 7. A
        // fraction is dropped and not rounded, and so are a word, null, a list and digits beyond
        // 64 bits. A bad entry costs only itself, not the list.
        const Json ids = Json::array({7, "7", 7.5, "x", nullptr, Json::array(), "99999999999999999999"});
        QCOMPARE(MusicTasteProfile::parseIntList(&ids), QList<qint64>({7, 7}));
        QVERIFY(MusicTasteProfile::parseIntList(nullptr).isEmpty());
    }

    void timedLyricsReader() {
        QList<LyricLine> lines;
        for (const Json& map : allMaps()) {
            const LyricLine line = LyricLine::fromJson(map);
            for (const LyricWord& w : line.words) {
                // Words without visible text or without a positive length are left out by the line
                // reader. The strict comparison also rejects a NaN on either side, as it is false
                // then.
                QVERIFY(!w.text.trimmed().isEmpty());
                QVERIFY(w.end > w.start);
            }
            lines << line;
            (void)LyricWord::fromJson(map);
        }
        for (const Json& v : hostileValues()) lines << LyricLine::fromJson(v);
        const QList<LyricLine> prepared = prepareTimedLyrics(lines);
        // Preparing sorts but does not filter: lines without a time remain, after the timed ones.
        QCOMPARE(prepared.size(), lines.size());
        // Timed lines first, in order of start; a NaN start must not break it.
        bool untimedSeen = false;
        // Holds the start of the previous timed line. Equal starts are allowed, so 1.0, 1.0, 2.5
        // passes and 1.0, 0.5 fails. Once a line without a start has been seen, a timed one after
        // it is a failure.
        std::optional<double> last;
        for (const LyricLine& l : prepared) {
            if (!l.start) {
                untimedSeen = true;
                continue;
            }
            QVERIFY(!untimedSeen);
            // Sorting with NaN among the keys breaks the strict weak ordering that std::sort
            // needs, which is undefined behaviour. Such starts therefore have to be gone before
            // the sort.
            QVERIFY(std::isfinite(*l.start));
            if (last) QVERIFY(*l.start >= *last);
            last = l.start;
        }
        // Texts that parse as NaN or infinity are no time at all.
        for (const char* t : {"NaN", "nan", "inf", "-Infinity", "1e999"}) {
            QVERIFY2(!LyricLine::fromJson(Json::object({{"time", t}})).start, t);
            QVERIFY2(!LyricLine::fromJson(Json::object({{"tiempo_ms", t}, {"end", t}})).end, t);
        }
        // The first word has "nan" and "inf" as its times and is dropped; the second runs from 1
        // to 2 and stays. One bad word must not take the line or its neighbours with it.
        const LyricLine word = LyricLine::fromJson(
            Json::parse(R"({"time":"1","words":[{"text":"a","start":"nan","end":"inf"},{"text":"b","start":1,"end":2}]})"));
        QCOMPARE(word.words.size(), 1);
        QCOMPARE(word.words[0].text, QString("b"));
    }

    // The lyrics panel's reader of whole lyrics maps: any value under any of
    // its keys gives lines with text (or none), in playing order, and the
    // saved map of them reads back to the same texts.
    void lyricsMapReader() {
        QList<Json> maps = allMaps();
        for (const Json& v : hostileValues()) {
            maps << v;
            for (const char* key : {"lines", "lineas", "letra", "lyrics", "synced", "sincronizada"})
                maps << Json::object({{key, v}});
            // Puts the value in three places at once: as a whole entry of the list, and as the
            // time and the text of a line beside it.
            maps << Json::object({{"lines", Json::array({v, Json::object({{"time", v}, {"text", v}})})}});
        }
        for (const Json& map : maps) {
            const LyricsDocument doc = synced_lyrics::parse(map);
            for (const LyricLine& l : doc.lines) QVERIFY(!l.text.trimmed().isEmpty());
            (void)synced_lyrics::currentLyricIndex(doc.lines, doc.synced, 1000);
            // The round trip compares the number of lines. It would differ if offlineMap() wrote a
            // line in a form that parse() drops, or if a line fell apart into several on the way
            // back.
            const LyricsDocument back = synced_lyrics::parse(synced_lyrics::offlineMap(doc.lines, doc.synced));
            QCOMPARE(back.lines.size(), doc.lines.size());
        }
    }

    void downloadsIndexWithGarbageFiles() {
        const QString path = AppDirectories::indexFilePath().value();
        const Song::Init init{.id = "42", .mediaKey = "https://a/b.mp3", .title = "t"};
        const Song song(init);
        for (const auto& [name, bytes] : garbageFiles()) {
            writeRaw(path, bytes);
            // Two outcomes are accepted: a failed read, or a list. Which of the two a file gives
            // is not fixed here; the checks below depend on it.
            const auto read = DownloadsIndex::read();
            if (read) QVERIFY2(read.value().is_array(), qPrintable(name));
            OfflineMetadataCache::instance().loadCache();
            if (!read) {
                // A failed read keeps the file as it was through every writer.
                (void)DownloadsIndex::upsert(song);
                DownloadsIndex::remove("1");
                (void)DownloadsIndex::merge({Song::make(init)});
                // Each writer starts from the stored list. If it took a failed read for an empty
                // list, it would save a file with just its own change and the other records would
                // be lost. So upsert, remove and merge all have to give up here.
                QVERIFY2(readAll(path) == bytes, qPrintable(name));
            } else {
                for (const Json& record : read.value()) (void)DownloadsIndex::recordId(record);
            }
            // Holds on both paths. After a good read no writer has been called, so this shows that
            // read() and loadCache() do not tidy up or rewrite the file they read.
            QCOMPARE(readAll(path), bytes);
        }
    }

    void queueFileWithGarbage() {
        // The engine gets a pointer to this local object, so the global engine has to be removed
        // before the function ends. That is what the last line of the test is for.
        FakeAudioBackend backend;
        setAudioServiceGlobalForTests(std::make_unique<RecordingEngine>(&backend));
        QVERIFY(await(initializeAudio()).ok());
        const QString path = AppDirectories::musicFile(QStringLiteral("colareproduccion.json")).value();
        QList<QPair<QString, QByteArray>> files = garbageFiles();
        Gen g(kSeed + 2);
        for (int i = 0; i < 60; ++i) {
            Json doc = g.map();
            Json queue = Json::array();
            // Two out of three entries are maps, the rest any value. In the next line four out of
            // five documents get this list as their queue and the others a value of any kind, so
            // both a bad entry and a bad queue are covered.
            for (int k = g.below(4); k > 0; --k) queue.push_back(g.below(3) ? g.map() : g.value());
            doc["queue"] = g.below(5) ? queue : g.value();
            for (const char* key : {"currentIndex", "currentPositionMs", "isRadioMode", "radioFeedback",
                                    "radioSongId", "radioFeedbackBySong", "appVersion"})
                if (g.below(2)) doc[key] = g.value();
            files << qMakePair(QString("cola aleatoria %1").arg(i), json::dump(doc));
        }
        for (const auto& [name, bytes] : files) {
            // Queue, index and the service's memory of a file set aside would otherwise carry over
            // from the previous round. Removing the folder also clears away files kept by earlier
            // rounds; writeRaw() makes the folder again.
            PlaybackController::resetForTests();
            QueueService::resetForTests();
            QDir(root + "/vexa_music").removeRecursively();
            writeRaw(path, bytes);
            // Loading reports success even for an unreadable file: damage is answered by setting
            // the file aside, not by an error that could stop the start of playback.
            QVERIFY2(await(QueueService::instance().loadQueue()).ok(), qPrintable(name));
            const QString aside = QueueService::instance().setAsideFile();
            // Either it restored (the file stays) or it was kept aside whole.
            if (aside.isEmpty()) QVERIFY2(readAll(path) == bytes, qPrintable(name));
            else QVERIFY2(readAll(aside) == bytes && !QFile::exists(path), qPrintable(name));
            const int index = PlaybackController::instance().currentIndex;
            const auto& queue = PlaybackController::instance().queue;
            // The rule for the index: 0 for an empty queue, otherwise a valid position. With three
            // songs 0 to 2 pass, while 3 or -1 taken from the file would fail.
            QVERIFY2(queue.isEmpty() ? index == 0 : (index >= 0 && index < queue.size()), qPrintable(name));
        }
        // The controller and the queue service are reset while the engine still exists, then the
        // hooks go back to their default state, and the engine is released last.
        PlaybackController::resetForTests();
        QueueService::resetForTests();
        PlaybackHooks::instance() = PlaybackHooks();
        setAudioServiceGlobalForTests(nullptr);
    }

    void metadataCacheKeepsItsViewOnABadFile() {
        const QString path = AppDirectories::indexFilePath().value();
        // Sets up a good view first, with one id as text and one as a number; the size of 2 below
        // shows that both forms count as records.
        QVERIFY(DownloadsIndex::write(Json::parse(R"([{"id":"1","title":"a"},{"id":2,"title":"b"}])")).ok());
        OfflineMetadataCache::instance().loadCache();
        QCOMPARE(OfflineMetadataCache::instance().size(), 2);
        for (const auto& [name, bytes] : garbageFiles()) {
            writeRaw(path, bytes);
            // A file that can be read as a list may rightly replace the view, so it is skipped
            // before the cache loads it. The two records are therefore never replaced, and each
            // unreadable file is tried against the same view.
            if (DownloadsIndex::read()) continue;
            OfflineMetadataCache::instance().loadCache();
            QVERIFY2(OfflineMetadataCache::instance().size() == 2, qPrintable(name));
        }
    }

    void settingsFromWrongTypedPreferences() {
        auto& p = PreferencesStore::instance();
        const char* keys[] = {SettingsNotifier::kEnableMiniEffects, SettingsNotifier::kEnableFullEffects,
                              SettingsNotifier::kReduceVisualEffects, SettingsNotifier::kExploreEnabled,
                              SettingsNotifier::kRemoteReceiverEnabled, SettingsNotifier::kDownloadLyricsWithSongs,
                              SettingsNotifier::kPreloadQueueCount, SettingsNotifier::kPreloadInitialized,
                              SettingsNotifier::kCrossfadeSeconds, SettingsNotifier::kShowFullPlayerAudioDetails,
                              SettingsNotifier::kInfiniteRadioEnabled, SettingsNotifier::kStreamQualityPreference,
                              SettingsNotifier::kDownloadQualityPreference, SettingsNotifier::kCoverQualityPreference,
                              SettingsNotifier::kCacheAggressiveness};
        Gen g(kSeed + 2);
        for (int round = 0; round < 40; ++round) {
            // In each round every key gets a new value of a random type, whatever type the setting
            // really has, so a switch may hold a list and a count may hold a text.
            for (const char* key : keys) {
                switch (g.below(5)) {
                case 0: p.setString(key, QString::fromStdString(g.randomText())); break;
                // Odd rounds store the smallest value and even rounds the largest; the next case
                // does the same with NaN and -1e300. These are the values that overflow when they
                // are narrowed to int before being clamped.
                case 1: p.setInt(key, round % 2 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max()); break;
                case 2: p.setDouble(key, round % 2 ? std::nan("") : -1e300); break;
                case 3: p.setBool(key, round % 2); break;
                default: p.setStringList(key, {"a", QString::fromUtf8("\xff")}); break;
                }
            }
            // A new notifier in each round starts from its defaults, so a value kept from the
            // round before cannot hide a setting that was not read properly.
            SettingsNotifier s;
            await(s.loadFromPrefs());
            QVERIFY(s.preloadQueueCount >= 0 && s.preloadQueueCount <= SettingsNotifier::kMaxPreloadQueueCount);
            QVERIFY(s.crossfadeSeconds >= 0 && s.crossfadeSeconds <= SettingsNotifier::kMaxCrossfadeSeconds);
        }
    }

    void favouritesBoxWithGarbageEntries() {
        auto& p = PreferencesStore::instance();
        // The scope has to name the same user as loadFavoritesLocally() below, and it is stored
        // before init() runs.
        p.setString(FavoritesService::kScopeKey, "2");
        QDir().mkpath(root);
        {
            // The inner block ends the life of this handle before the service is initialised, so
            // the entries are complete and the box is let go by then.
            auto box = Box::open(FavoritesService::kBoxName, root);
            QVERIFY(box);
            int n = 0;
            for (const Json& v : hostileValues()) QVERIFY(box->put(QString("bad%1").arg(n++), v));
            for (const Json& m : handPickedMaps()) {
                // The cap ends the loop before the end of the list. The megabyte texts and the
                // deep nests are the last two maps, so they are not stored in the box.
                if (n > 3000) break;
                QVERIFY(box->put(QString("map%1").arg(n++), m));
            }
            // One sound record after thousands of bad ones. The check at the end looks for its id
            // alone, because some of the odd maps may also be read as songs.
            QVERIFY(box->put("zgood", Json::object({{"id", "9"}, {"title", "bien"}})));
        }
        QVERIFY(FavoritesService::init().ok());
        const SongList songs = FavoritesService::loadFavoritesLocally("2");
        QVERIFY(std::any_of(songs.begin(), songs.end(), [](const SongPtr& s) { return s->id == "9"; }));
    }

    void reportAndFoundSongReaders() {
        QList<Json> maps = allMaps();
        for (const char* key : {"id", "titulo", "cancion", "song_title", "descripcion", "mensaje", "etiquetas", "estado",
                                "tipo", "reason", "fecha", "creado_en", "origen", "source", "motivo"})
            for (const Json& v : hostileValues()) maps << Json::object({{key, v}});
        for (const Json& map : maps) {
            const Json record = VexaService::reportRecord(map);
            // A report is all or nothing: null, or a record with exactly eight fields. A new field
            // in reportRecord() means changing this number.
            QVERIFY(record.is_null() || record.size() == 8);
            (void)FoundSongHistoryEntry::fromJson(map);
        }
        for (const Json& v : hostileValues()) QVERIFY(VexaService::reportRecord(v).is_null() || v.is_object());
    }

    void serverAnswersWithGarbage_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("vacío") << QByteArray();
        QTest::newRow("no JSON") << QByteArray("{not json");
        // The length is needed here as well: the data starts with a zero byte and would otherwise
        // be empty.
        QTest::newRow("binario") << QByteArray("\x00\xff\xfe\x01", 4);
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("número") << QByteArray("18446744073709551616999");
        QTest::newRow("texto") << QByteArray(R"("hola")");
        QTest::newRow("lista rara") << QByteArray(R"([null,1,"x",[],{"id":[]},{"id":"1","mediaKey":{}}])");
        // The field names are the expected ones and each value has the wrong kind, so the answer
        // passes as an object and the fault shows only when a field is used. "success" is a text
        // here, not a boolean.
        QTest::newRow("tipos erróneos")
            << QByteArray(R"({"success":"yes","token":5,"data":"x","canciones":{"a":1},"playlists":7,"results":null,)"
                          R"("user":[],"userId":{},"artistas":"x","generos":5,"artist_ids":{},"weights":[1],)"
                          R"("populares":"x","ranking":7,"items":true,"total":"NaN","hasMore":"si"})");
        QTest::newRow("utf8 inválido") << QByteArray("{\"canciones\":[{\"id\":\"1\",\"title\":\"\xff\",\"mediaKey\":\"\xfe\"}]}");
        QTest::newRow("anidado") << QByteArray(200000, '[') + QByteArray(200000, ']');
        QTest::newRow("largo") << "[\"" + QByteArray(1 << 20, 'x') + "\"]";
    }
    // Every call answers a garbage body with its failure value: an error,
    // nothing, or an answer that carries no songs, lists or profile.
    void serverAnswersWithGarbage() {
        QFETCH(QByteArray, body);
        auto api = VexaService::create();
        // The user is signed in before the server's behaviour is replaced, so the calls that need
        // a user run as user 2 and reach the garbage.
        signInAs(api, "2");
        StandinBehaviour garbage;
        // Status 200 and a JSON content type leave the body as the only sign that something is
        // wrong, so a call cannot fall back on the error status.
        garbage.status = 200;
        garbage.body = body;
        garbage.contentType = "application/json";
        TestEnv::server().setBehaviour("/*", garbage);
        const auto empty = [](const Json& j) { return carriesNothing(j); };
        const auto page = await(api->buscarCancionesPagina(20, "a"));
        QVERIFY(!page.ok() || (page.value().is_object() && carriesNothing(page.value().value("canciones", Json()))));
        Json search = await(api->buscarConPlaylists("a", 20));
        // Erasing by key throws on anything but an object, so this line also requires the search
        // to answer with an object for every body.
        search.erase("query_resuelta");  // the words of the query itself
        verifyEmpty("buscarConPlaylists", search);
        verifyEmpty("getExploreData", await(api->getExploreData()));
        verifyEmpty("getExploreHighlights", await(api->getExploreHighlights()));
        verifyEmpty("getBusquedasPopulares", await(api->getBusquedasPopulares()));
        verifyEmpty("getBusquedaHistorial", await(api->getBusquedaHistorial("2")));
        const auto random = await(api->fetchPlaylistsAleatorias());
        QVERIFY(!random.ok() || (random.value().is_array() && empty(random.value())));
        const Json byUser = await(api->fetchPlaylistsByUser("2"));
        QVERIFY(byUser.is_array());
        verifyEmpty("fetchPlaylistsByUser", byUser);
        const auto detail = await(api->fetchPlaylistDetail(QString("1")));
        QVERIFY(!detail || carriesNothing(*detail));
        const Json favourites = await(api->getFavorites("2"));
        QVERIFY(favourites.is_array());
        verifyEmpty("getFavorites", favourites);
        const auto taste = await(api->getMusicTasteProfile("2"));
        if (taste.ok()) {
            QVERIFY(taste.value().weights.is_object() && taste.value().availableArtists.is_array());
            QVERIFY(taste.value().artistIds.isEmpty() && taste.value().genreIds.isEmpty());
            QVERIFY(!taste.value().profileComplete);
            QVERIFY(taste.value().availableArtists.empty());
        }
        const auto profile = await(api->fetchUserProfile("2"));
        // Two forms of failure are accepted: an error, or a success that holds no profile. Callers
        // have to check both before they use the value.
        QVERIFY(!profile.ok() || !profile.value());
        Song::Init seedInit;
        seedInit.id = "1";
        seedInit.artist = QStringLiteral("Lucía Berrocal");
        const SongPtr seed = Song::make(seedInit);
        const SongList radio = await(api->startRadioCancion(seed, QPointer<QWidget>()));
        // The seed is put first without help from the server, so a radio can always start with the
        // song the user chose.
        QVERIFY(!radio.isEmpty() && radio.first() == seed);  // at worst the seed alone
        (void)await(api->getRadioContinuation(seed, {"1", "2"}));
        (void)await(api->getRelationRadio("1", "genero"));
        QVERIFY(await(api->getHomeRadioSeeds("2")).is_object());
        (void)await(api->sendRadioFeedback(true, "1"));
        // These list calls have no way to report an error, so a failure has to come out as an
        // empty list and not as null, which callers could not iterate.
        QVERIFY(await(api->obtenerTodasCancionesArtista(1)).is_array());
        QVERIFY(await(api->obtenerCancionesArtistaPaginadas(1, 10)).is_array());
        QVERIFY(await(api->obtenerTop10Artista(1)).is_array());
        QVERIFY(await(api->getMejoresArtistas()).is_array());
        QVERIFY(await(api->masreproducidasartista("a")).is_array());
        const auto artistDetail = await(api->obtenerArtistaDetalle("a"));
        if (artistDetail.ok()) QVERIFY(artistDetail.value().is_object());
        (void)await(api->getSongAlternatives("1"));
        const auto lyrics = await(api->getLyrics("1"));
        if (lyrics) QVERIFY(lyrics->is_object());
        (void)await(api->getPersonalizedRandomSongs());
        QVERIFY(await(api->getRandomSongs(20)).is_array());
        (void)await(api->getSurpriseSongs());
        const auto recommended = await(api->getRecommendedTracks("2"));
        if (recommended.ok()) QVERIFY(recommended.value().is_array());
        (void)await(api->getMostPlayedTracks("2"));
        (void)await(api->obtenerRecientesServidor("2", 24));
        (void)await(api->reportarReproduccion("1", "2", 1000, 1000));
        QVERIFY(await(api->getMyReports()).is_array());
        (void)await(api->getFoundSongsHistory());
        // The upload needs a file that exists; 100 equal bytes will do, since the content is not
        // judged here. The answer must then be present and an object for every garbage body.
        const QString recording = TestEnv::dir() + "/grabacion.m4a";
        writeRaw(recording, QByteArray(100, 'a'));
        const auto identified = await(api->identificarAudio(recording));
        QVERIFY(identified && identified->is_object());
        // None of these answers names a usable user id: nobody is signed in.
        const auto login = await(api->login("u", "p"));
        QVERIFY(!login.ok() || !login.value());
        const auto registered = await(api->registerUser("u", "p", "600"));
        QVERIFY(!registered.ok() || !registered.value());
    }
    void coverColoursFromGarbage() {
        // Stored colours of the wrong type keep the defaults; any integer is a colour.
        auto& p = PreferencesStore::instance();
        // The colours are static and outlive a test. They are reset here to start from the
        // defaults, and again after the checks so that the stored extremes do not reach later
        // code.
        AppColors::resetForTests();
        p.setString(AppColors::kPrimaryColorKey, "rojo");
        p.setDouble(AppColors::kTextColorKey, std::nan(""));
        AppColors::loadColors();
        QCOMPARE(AppColors::primary.rgba(), AppColors::defaultPrimary().rgba());
        QCOMPARE(AppColors::textColor.rgba(), AppColors::defaultText().rgba());
        // The smallest qint64 does not fit into a 32-bit colour, so it has to be cut down to one.
        // The result must still be a valid colour, whichever it is.
        p.setInt(AppColors::kPrimaryColorKey, std::numeric_limits<qint64>::min());
        p.setInt(AppColors::kTextColorKey, -1);
        AppColors::loadColors();
        QVERIFY(AppColors::primary.isValid());
        AppColors::resetForTests();

        // Covers that are no pictures, or odd ones, give an empty palette or a colour, never a crash.
        Gen g(kSeed + 7);
        const QString path = TestEnv::dir() + "/portada.png";
        QImage good(40, 40, QImage::Format_ARGB32);
        good.fill(QColor(200, 30, 30));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        good.save(&buffer, "PNG");
        // In order: nothing, random bytes, the first half of a real picture, and a correct PNG
        // signature followed by filler. The last two look like a PNG at the start and fail only
        // while being decoded.
        const QList<QByteArray> files{QByteArray(), QByteArray::fromStdString(g.randomText()), png.left(png.size() / 2),
                                      QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(5000, '\xff')};
        for (const QByteArray& bytes : files) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            // Closed before the extractor opens the same path: f is still alive at that point, and
            // its buffered bytes might not be on disk yet.
            f.close();
            (void)PaletteExtractor::extractFromFile(path);
        }
        QVERIFY(!PaletteExtractor::extractFromFile(TestEnv::dir() + "/no_existe.png").accent());
        QImage transparent(30, 30, QImage::Format_ARGB32);
        transparent.fill(Qt::transparent);
        // Fully transparent pixels give no accent, although they do have colour components;
        // reading those would yield a colour that nobody sees.
        QVERIFY(!PaletteExtractor::extract(transparent).accent());
        // A width of 1 against a height of 20000: scaled down evenly to a height of 200 the width
        // would be 0.01 pixel, which rounds to an empty picture. An accent is still expected, as
        // it is for the single pixel below.
        QVERIFY(PaletteExtractor::extract(QImage(1, 20000, QImage::Format_Mono)).accent());
        QVERIFY(PaletteExtractor::extract(good.scaled(1, 1)).accent());
    }

private:
    // True for a value without content: null, a scalar, an empty list, or
    // a map all of whose lists and maps carry nothing.
    static bool carriesNothing(const Json& j) {
        // A list counts as content as soon as it has an entry, even a null: [] carries nothing,
        // [null] does. For maps, {"total":5,"canciones":[]} carries nothing, since scalars are
        // ignored, while {"a":{"b":[1]}} does because of the inner list.
        if (j.is_array()) return j.empty();
        if (!j.is_object()) return true;
        for (const auto& [key, v] : j.items())
            if (v.is_structured() && !carriesNothing(v)) return false;
        return true;
    }
    // Names the call and shows at most 300 characters of its answer, as one data row covers many
    // calls. A failed check returns from this helper only, so the test goes on to the next call.
    static void verifyEmpty(const char* call, const Json& answer) {
        QVERIFY2(carriesNothing(answer), qPrintable(QString::fromLatin1(call) + QStringLiteral(": ") +
                                                   QString::fromStdString(answer.dump()).left(300)));
    }
};

// Runs with a core application and no GUI, so no widget can be created in these tests. That is why
// the radio call gets a null QPointer for its widget; QImage works without a GUI application.
QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_bad_input.moc"
