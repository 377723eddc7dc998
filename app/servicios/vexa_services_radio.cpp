// Radio calls: the song radio with its wait dialog and fallback mix, the
// continuation of a running radio, the artist and genre radios, the home
// radio seeds, the rating of a radio song and the shuffle-play copy.
#include "platform/await_signal.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "platform/notifier.h"
#include "platform/preferences_store.h"
#include "services/app_api_config.h"
#include "servicios/vexa_json_helpers.h"
#include "servicios/vexa_services.h"
#include "theme/app_theme.h"
#include "widgets/music_loading_dialog.h"
#include "widgets/snack_bar_host.h"

#include <QRandomGenerator>
#include <algorithm>

namespace {
// Each of these limits goes to _send as timeoutMs, in milliseconds, for one request of the radio
// calls.
constexpr int kSongRadioTimeoutMs = 8000;
constexpr int kContinuationTimeoutMs = 20000;
constexpr int kRelationTimeoutMs = 20000;
constexpr int kHomeSeedsTimeoutMs = 6000;
constexpr int kFeedbackTimeoutMs = 8000;
constexpr int kArtistDetailTimeoutMs = 12000;
// Sent as "limite" by the song radio, the continuation and the artist and genre radios.
// relationRadioCacheKey ends in a literal "_150", so a new limit here needs a new suffix there
// too, or lists saved under the old limit would still be served for up to thirty days.
constexpr int kRadioLimit = 150;
constexpr int kFoundSongRecords = 30;
constexpr int kMaxExcludedIds = 500;
constexpr int kFallbackSongs = 40;
// Shorter than the 12000 ms the artist request itself may take, so the look-up can finish after
// the fallback mix has stopped waiting for it.
constexpr int kFallbackLookupMs = 4000;
constexpr int kReadySnackMs = 2000;
constexpr int kMessagePeriodMs = 900;
constexpr int kMessageFadeMs = 320;
// The LL suffix makes the product 64-bit: 2,592,000,000 does not fit in a 32-bit int, whose
// maximum is 2,147,483,647.
constexpr qint64 kThirtyDaysMs = 30LL * 24 * 60 * 60 * 1000;

const QString kTooSlow = QStringLiteral("La radio principal tardó demasiado. Abrimos una mezcla disponible.");
const QString kTooFew = QStringLiteral("La radio no encontro suficientes canciones relacionadas.");
const QString kReady = QStringLiteral("✅ ¡Radio lista! Disfruta tu música 🎶");
const QColor kReadyGreen = QColor::fromRgb(0x2E7D32);

// What the server road of the song radio gave.
struct SongRadioAnswer {
    // Error is the starting kind, so an early return that only fills the error text already counts
    // as a failure. Success has to be set explicitly.
    enum Kind { Songs, FailedStatus, Error } kind = Error;
    SongList songs;
    QString error;
};

// Songs of an answer map's "canciones": canonical maps read as records; a
// map that cannot be read is skipped with a log line.
SongList radioSongs(const Json& body) {
    // A body that is not an object, or that lacks the list, passes a null Json through the same
    // normalizer instead of taking a separate path.
    const Json* list = body.is_object() ? json::present(body, "canciones") : nullptr;
    return Song::listFromJson(VexaService::_normalizarCanciones(list ? *list : Json()));
}

// Keeps the order and also drops null pointers, so callers can dereference every song that is
// left.
SongList withoutId(const SongList& songs, const QString& id) {
    SongList out;
    for (const SongPtr& s : songs)
        if (s && s->id != id) out << s;
    return out;
}

SongList withoutIds(const SongList& songs, const QSet<QString>& ids) {
    SongList out;
    for (const SongPtr& s : songs)
        if (s && !ids.contains(s->id)) out << s;
    return out;
}

// The service and the seed are taken by value, so the coroutine frame keeps both alive across its
// suspensions. The outcome is reported in the answer's kind, and startRadioCancion decides from it
// between the radio and the fallback mix.
QCoro::Task<SongRadioAnswer> askSongRadio(VexaServicePtr api, SongPtr seed) {
    SongRadioAnswer answer;
    const QString userId = co_await api->getSavedSelectedUser();
    const Json query = {{"limite", kRadioLimit}, {"userId", toStd(userId)}};
    const QUrl url = api->_api(QStringLiteral("/radio/cancion/") + AppApiConfig::segment(seed->id), query);
    const HttpResponse r =
        co_await api->_send("GET", url, std::nullopt, {.timeoutMs = kSongRadioTimeoutMs, .rule408 = true});
    if (!r.error.isEmpty()) {
        answer.error = r.error;
        co_return answer;
    }
    // No error text is set here: the caller shows a message for this kind but logs nothing.
    if (r.status != 200) {
        answer.kind = SongRadioAnswer::FailedStatus;
        co_return answer;
    }
    // When decoding fails, the reason goes into answer.error and the kind is still Error from its
    // initial value.
    const auto body = VexaService::_decodeJson(r, false, &answer.error);
    if (!body) co_return answer;
    if (!body->is_object()) {
        answer.error = QStringLiteral("FormatException: la respuesta de radio no es un objeto");
        co_return answer;
    }
    answer.kind = SongRadioAnswer::Songs;
    // The seed is removed because startRadioCancion puts it at the front itself; otherwise it
    // could appear twice in the queue.
    answer.songs = withoutId(radioSongs(*body), seed->id);
    co_return answer;
}

// A snack bar on the window of the calling screen, only while it exists.
void radioSnack(const QPointer<QWidget>& context, const QString& text, int ms, bool hideCurrentFirst,
                const QColor& background = QColor()) {
    // The QPointer turns null when the widget is destroyed, which can happen while the calling
    // coroutine is suspended, so the check is made here at the moment of showing.
    if (!context) return;
    if (hideCurrentFirst)
        if (SnackBarHost* host = SnackBarHost::of(context)) host->hideCurrent();
    showSnackBar(context, text, ms, background);
}

// Runs detached and outlives the loop that starts it, hence the parameters by value: the payload,
// the texts and the song live in this coroutine's frame until the record has been sent.
QCoro::Task<void> recordRadioSong(VexaServicePtr api, Json payload, QString motivo, SongPtr song) {
    const QString origen = QStringLiteral("radio");
    co_await api->recordFoundSong(payload, motivo, song, origen);
}

// The artist's popular songs through the plain detail request, most played
// first; empty on any failure.
QCoro::Task<Json> plainArtistMostPlayed(VexaServicePtr api, QString artistName) {
    const QString name = artistName.trimmed();
    VLOG << QStringLiteral("🎤 Canciones más reproducidas de ") + name;
    const Json query = {{"q", toStd(name)}};
    const HttpResponse r = co_await api->_send("GET", api->_api(QStringLiteral("/artistas/detalle"), query),
                                               std::nullopt, {.timeoutMs = kArtistDetailTimeoutMs, .rule408 = true});
    // Holds the first failure met. Each later step runs only while it is empty, so the log shows
    // the original cause and not a follow-up one.
    QString error = r.error;
    std::optional<Json> body;
    if (error.isEmpty() && r.status != 200) error = QStringLiteral("HTTP ") + QString::number(r.status);
    if (error.isEmpty()) body = VexaService::_decodeJson(r, false, &error);
    if (body && !vexa_json::isTrue(*body, "success")) error = QStringLiteral("Artista no encontrado");
    if (!error.isEmpty() || !body) {
        VWARN << QStringLiteral("❌ Error masreproducidasartista: ") + error;
        co_return Json::array();
    }
    const Json* popular = json::present(*body, "populares");
    Json songs = VexaService::_normalizarCanciones(popular ? *popular : Json());
    // The comparator below reads playCount with get<double>, which throws on a value that is not a
    // number. The whole list is therefore checked before sorting, and one bad entry discards it
    // all.
    for (const Json& s : songs)
        if (!s["playCount"].is_number()) {
            VWARN << QStringLiteral("❌ Error masreproducidasartista: número de reproducciones inválido");
            co_return Json::array();
        }
    // A stable sort keeps the received order among equal counts: counts 5, 9, 5 become 9, 5, 5
    // with the two fives in their old order.
    std::stable_sort(songs.begin(), songs.end(), [](const Json& a, const Json& b) {
        return a["playCount"].get<double>() > b["playCount"].get<double>();
    });
    co_return songs;
}

// The artist look-up of the fallback mix, raced against its time limit.
struct ArtistLookup {
    // Shared by the detached look-up and the waiting coroutine through a shared_ptr, so whichever
    // ends last frees it. The songs are valid once this is true.
    ValueNotifier<bool> done{false};
    Json songs = Json::array();
};

// Uses the artistMostPlayed hook when one is set and the plain detail request otherwise. It
// returns nothing; the result is handed over through the shared state.
QCoro::Task<void> runArtistLookup(VexaServicePtr api, QString artist, std::shared_ptr<ArtistLookup> state) {
    Json songs;
    if (api->artistMostPlayed) {
        auto task = api->artistMostPlayed(artist);
        songs = co_await std::move(task);
    } else {
        auto task = plainArtistMostPlayed(api, artist);
        songs = co_await std::move(task);
    }
    // The songs must be stored before done changes, because that change wakes the waiter, which
    // reads them at once. Anything but an array is replaced by an empty one.
    state->songs = songs.is_array() ? songs : Json::array();
    state->done.setValue(true);
}
}  // namespace

QString VexaService::relationRadioCacheKey(const QString& userId, const QString& kind, const QString& value) {
    // User "7", kind "genero" and value "rock" give "relation_radio_v2_7_genero_rock_150". The
    // value goes in unchanged, so "Rock" and "rock" are separate entries.
    return QStringLiteral("relation_radio_v2_") + userId + QLatin1Char('_') + kind + QLatin1Char('_') + value +
           QStringLiteral("_150");
}

QString VexaService::homeRadioSeedsCacheKey(const QString& userId) {
    return QStringLiteral("home_radio_seeds_") + userId;
}

// Asks the server for a radio and returns the seed followed by its songs. A failed status, an
// error or an empty list all leave the switch by break and end in buildFallbackRadio, so a valid
// seed never gives an empty queue. The context may be null; then there is neither dialog nor snack
// bar.
QCoro::Task<SongList> VexaService::startRadioCancion(SongPtr seed, QPointer<QWidget> context) {
    // Holding a shared pointer to itself keeps the service alive while the coroutine is suspended,
    // even if its other owners let go.
    auto self = shared_from_this();
    if (!seed) co_return SongList();
    SongRadioAnswer answer;
    // The lambda is not a coroutine itself: it returns the task of askSongRadio, which has its own
    // copies of both pointers. The task therefore does not depend on the lambda's captures.
    std::function<QCoro::Task<SongRadioAnswer>()> ask = [self, seed] { return askSongRadio(self, seed); };
    if (context) {
        MusicLoadingSpec spec;
        spec.title = QStringLiteral("Creando tu radio");
        spec.messages = {QStringLiteral("Creando tu radio..."), QStringLiteral("Agregando canciones..."),
                         QStringLiteral("Optimizando mezcla..."), QStringLiteral("Encontrando parecidos..."),
                         QStringLiteral("Puliendo resultados...")};
        spec.accent = AppTheme::of(context).primary;
        spec.icon = QStringLiteral("radio");
        spec.rotationMs = kMessagePeriodMs;
        spec.fadeMs = kMessageFadeMs;
        spec.spinner = true;
        auto task = runWithMusicLoadingDialog<SongRadioAnswer>(context, spec, ask);
        answer = co_await std::move(task);
    } else {
        answer = co_await ask();
    }

    switch (answer.kind) {
    case SongRadioAnswer::FailedStatus:
        radioSnack(context, kTooSlow, SnackBarHost::kDefaultMs, false);
        break;
    case SongRadioAnswer::Error:
        VWARN << QStringLiteral("❌ Error al generar radio: ") + answer.error;
        radioSnack(context, kTooSlow, SnackBarHost::kDefaultMs, true);
        break;
    case SongRadioAnswer::Songs:
        // An answer that held nothing but the seed also arrives here empty, since askSongRadio has
        // already taken the seed out.
        if (answer.songs.isEmpty()) {
            radioSnack(context, kTooFew, SnackBarHost::kDefaultMs, false);
            break;
        }
        // Records at most the first 30 songs: a radio of 150 gives 30 records, one of 12 gives 12.
        for (int i = 0; i < std::min<int>(kFoundSongRecords, answer.songs.size()); ++i) {
            const SongPtr& s = answer.songs[i];
            Json payload = Json::object();
            payload["seedSongId"] = toStd(seed->id);
            payload["reasons"] = json::fromStringList(s->reasons.value_or(QStringList()));
            const QString reason = s->reason.value_or(QString());
            // A reason made up of blanks counts as missing and gets the default text; any other
            // reason is passed on untrimmed.
            const QString motivo = reason.trimmed().isEmpty() ? QStringLiteral("Descubierta por radio") : reason;
            // Detached so that the radio is returned without waiting for up to 30 requests.
            detach(recordRadioSong(self, std::move(payload), motivo, s));
        }
        radioSnack(context, kReady, kReadySnackMs, true, kReadyGreen);
        SongList radio;
        radio << seed << answer.songs;
        co_return radio;
    }
    // Reached through the breaks above; the successful case has already returned.
    co_return co_await buildFallbackRadio(seed);
}

// Builds a queue from the seed and the popular songs of its artist. The seed alone is returned
// when it has no artist or when the look-up fails or runs late, so callers must accept a queue of
// one song.
QCoro::Task<SongList> VexaService::buildFallbackRadio(SongPtr seed) {
    auto self = shared_from_this();
    SongList out;
    if (!seed) co_return out;
    out << seed;
    const QString artist = seed->artist.value_or(QString()).trimmed();
    if (artist.isEmpty()) co_return out;
    auto lookup = std::make_shared<ArtistLookup>();
    // Detached instead of awaited, because the wait below may give up first. The look-up then runs
    // on and writes into the shared state, which it co-owns.
    detach(runArtistLookup(self, artist, lookup));
    // A QCoro task starts running as soon as it is called and may finish before this line. Its
    // changed signal would then be gone already, and waiting for it would use up the whole time
    // limit.
    if (!lookup->done.value()) {
        co_await signalOrTimeout(&lookup->done, &NotifierBase::changed, Http::scaled(kFallbackLookupMs));
        if (!lookup->done.value()) VWARN << QStringLiteral("⚠️ La mezcla de respaldo no obtuvo canciones a tiempo");
    }
    if (!lookup->done.value()) co_return out;
    // Duplicates are removed before the cut, so they take none of the 40 places. With the seed in
    // front the queue has at most 41 songs.
    out << uniqueSongsById(withoutId(Song::listFromJson(lookup->songs), seed->id)).mid(0, kFallbackSongs);
    co_return out;
}

QCoro::Task<SongList> VexaService::getRadioContinuation(SongPtr song, QStringList excludeIds) {
    auto self = shared_from_this();
    if (!song) co_return SongList();
    const QString userId = co_await getSavedSelectedUser();
    Json query = {{"limite", kRadioLimit}, {"userId", toStd(userId)}};
    // The ids travel in the URL, so the list is cut: of 620 ids the first 500 are sent. With no
    // ids the parameter is left out.
    if (!excludeIds.isEmpty()) query["excludeIds"] = toStd(excludeIds.mid(0, kMaxExcludedIds).join(QLatin1Char(',')));
    const QUrl url = _api(QStringLiteral("/radio/continuacion/") + AppApiConfig::segment(song->id), query);
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kContinuationTimeoutMs});
    QString error = r.error;
    // A status other than 200 ends quietly with an empty list; transport and decoding errors are
    // logged below. The caller sees the same empty list in each case.
    if (error.isEmpty() && r.status != 200) co_return SongList();
    std::optional<Json> body;
    if (error.isEmpty()) body = _decodeJson(r, true, &error);
    if (!body) {
        VWARN << QStringLiteral("No se pudo extender la radio: ") + error;
        co_return SongList();
    }
    co_return radioSongs(*body);
}

QCoro::Task<SongList> VexaService::getRelationRadio(QString value, QString kindArg) {
    auto self = shared_from_this();
    const QString userId = co_await getSavedSelectedUser();
    // Everything except the exact text "genero" becomes "artista", so just these two words can
    // reach the path and the cache key.
    const QString kind = kindArg == QLatin1String("genero") ? QStringLiteral("genero") : QStringLiteral("artista");
    QSet<QString> blocked;
    // The blocked ids are read from the cache without a request. If none are saved there, the set
    // stays empty and nothing is filtered out.
    if (const auto list = _readCacheRaw(blockedSongsCacheKey(userId), 0, true); list && list->is_array())
        for (const Json& id : *list) blocked.insert(json::text(id));
    const QString key = relationRadioCacheKey(userId, kind, value);
    // The saved list is filtered again with the current ids, so a song blocked after the save does
    // not come back from the cache.
    if (const auto cached = _readCacheListMap(key, kThirtyDaysMs); cached && !cached->empty())
        co_return withoutIds(Song::listFromJson(*cached), blocked);

    const Json query = {{"limite", kRadioLimit}, {"userId", toStd(userId)}};
    const QUrl url = _api(QStringLiteral("/radio/") + kind + QLatin1Char('/') + AppApiConfig::segment(value), query);
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kRelationTimeoutMs});
    QString error = r.error;
    if (error.isEmpty() && r.status != 200) co_return SongList();
    std::optional<Json> body;
    if (error.isEmpty()) body = _decodeJson(r, true, &error);
    if (!body) {
        VWARN << QStringLiteral("Error cargando radio ") + kind + QLatin1Char(' ') + value + QStringLiteral(": ") +
                     error;
        co_return SongList();
    }
    const SongList songs = withoutIds(radioSongs(*body), blocked);
    // An empty result is not saved, so the next call asks the server again instead of repeating it
    // for thirty days.
    if (!songs.isEmpty()) _saveCache(key, Song::listToJson(songs));
    co_return songs;
}

QCoro::Task<Json> VexaService::getHomeRadioSeeds(QString userId) {
    auto self = shared_from_this();
    auto nonEmptyList = [](const Json& map, const char* k) {
        const Json* v = json::present(map, k);
        return v && v->is_array() && !v->empty();
    };
    const QString key = homeRadioSeedsCacheKey(userId);
    // A saved map is used only if it has at least one artist or genre. One with both lists empty
    // is passed over and the server is asked.
    if (const auto fresh = _readCacheMap(key, kThirtyDaysMs))
        if (nonEmptyList(*fresh, "artistas") || nonEmptyList(*fresh, "generos")) co_return *fresh;

    const Json query = {{"userId", toStd(userId)}};
    const HttpResponse r = co_await _send("GET", _api(QStringLiteral("/usuario/radios-inicio"), query), std::nullopt,
                                          {.timeoutMs = kHomeSeedsTimeoutMs});
    QString error = r.error;
    if (error.isEmpty() && r.status != 200) error = QStringLiteral("HTTP ") + QString::number(r.status);
    std::optional<Json> body;
    if (error.isEmpty()) body = _decodeJson(r, true, &error);
    // Clearing the body sends a valid but unusable answer down the same failure path as a
    // transport error.
    if (body && !body->is_object()) {
        error = QStringLiteral("FormatException: la respuesta no es un objeto");
        body.reset();
    }
    if (body) {
        _saveCache(key, *body);
        co_return *body;
    }
    // After a failure the saved map is read again with other age settings and returned even if its
    // lists are empty. The empty shape below is the last resort, and it has both keys so that
    // callers can read them as lists.
    if (auto stale = _readCacheMap(key, 0, true)) co_return *stale;
    VWARN << QStringLiteral("No se pudieron cargar radios de inicio: ") + error;
    co_return Json{{"artistas", Json::array()}, {"generos", Json::array()}};
}

QCoro::Task<bool> VexaService::sendRadioFeedback(bool liked, QString songId) {
    auto self = shared_from_this();
    const QString userId = co_await getSavedSelectedUser();
    // Without a selected user there is nobody to rate for, so no request is made.
    if (userId.trimmed().isEmpty()) co_return false;
    Json body = Json::object();
    body["userId"] = toStd(userId);
    body["cancionId"] = vexa_json::idValue(songId);
    body["valor"] = liked ? 1 : -1;
    body["origen"] = "radio";
    const HttpResponse r = co_await _send("POST", _api(QStringLiteral("/radio/feedback")), body,
                                          {.timeoutMs = kFeedbackTimeoutMs});
    if (!r.error.isEmpty()) {
        VWARN << QStringLiteral("No se pudo guardar feedback de radio: ") + r.error;
        co_return false;
    }
    // Accepts every 2xx status, unlike the GET calls above, which insist on 200.
    if (r.status < 200 || r.status > 299) {
        VWARN << QStringLiteral("Feedback de radio respondio ") + QString::number(r.status) + QLatin1Char(' ') +
                     redactSecrets(QString::fromUtf8(r.body.left(300)));
        co_return false;
    }
    // A rating changes what the personalised list should hold.
    _personalizedMemorySongs.reset();
    _personalizedMemoryTime.reset();
    auto& prefs = PreferencesStore::instance();
    const QString key = personalizedCacheKey(userId);
    // The stored list and its time stamp have separate keys, so both are removed along with the
    // copies in memory.
    prefs.remove(key);
    prefs.remove(_cacheTimeKey(key));
    co_return true;
}

// Returns a shuffled copy. QList shares its data until it is written to, and detaching gives the
// copy its own storage, so the caller's order stays. The song objects are still shared, since the
// list holds pointers.
SongList VexaService::shuffleQueue(const SongList& songs) {
    SongList copy = songs;
    copy.detach();
    if (copy.size() >= 2) std::shuffle(copy.begin(), copy.end(), *QRandomGenerator::system());
    return copy;
}
