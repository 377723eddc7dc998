// Playback events, song reports, audio identification and found songs.
// Identification answers from the uploaded recording: one that carries an
// answer (standin_identify_fixture.h) gets that answer; one that sounds like
// a catalogue clip (its fingerprint, at the best alignment, is close to the
// clip's) is the first song (by id) with the closest clip; one that holds a
// clip's bytes as they are is that clip's first song; anything else is no
// match.
#include "standin_catalogue.h"
#include "standin_fingerprint.h"
#include "standin_identify_fixture.h"
#include "standin_plays.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <memory>

using namespace standin;

namespace {
// Records playback events, reports and found songs per user in memory, and identifies uploaded
// audio by comparing it with the catalogue's clips. Reports and found songs sit in an EventState
// shared by the handlers and the reset hook; plays sit in a per-server table reached through
// standinPlays. Both are filled from history.json at registration and again after a reset.
// Identification tries an answer carried in the upload, then the closest fingerprint, then raw
// bytes, and stops at the first that gives a result.
std::string nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString(); }

// Entries are appended and otherwise left alone between resets, so list order is age; newestFirst
// relies on that.
struct EventState {
    QList<Json> reports;   // as the service stores them, newest last
    QList<Json> found;     // found songs, newest last
    qint64 nextReportId = 1;
    qint64 nextFoundId = 1;
    void reset() {
        reports.clear();
        found.clear();
        nextReportId = 1;
        nextFoundId = 1;
    }
    // A report as the service keeps it: the song named in its title, the
    // reason and details in its description, the song id in its tags.
    qint64 addReport(const StandinCatalogue& c, const QString& userId, const Json& songId, const std::string& tipo,
                     const std::string& message, const std::string& estado = "pendiente", const Json& answer = Json(),
                     qint64 id = 0) {
        const auto song = songId.is_number_integer() ? c.song(songId.get<qint64>()) : std::nullopt;
        // A missing, non-integer or unknown song id still makes a report, under this fallback
        // title; an unknown integer id is kept in the tags.
        const std::string title = song ? song->value("titulo", std::string()) : std::string("sin canción");
        // An id of 0 asks for the next number. Seeding passes its own ids, so the counter is still
        // at 1 for the first report that arrives by request.
        if (!id) id = nextReportId++;
        Json report{{"id", id},
                    {"usuario_id", userId.toStdString()},
                    {"titulo", "[Reporte] Canción '" + title + "' reportada"},
                    {"descripcion", "Motivo: " + tipo + "\nDetalles adicionales: " + message},
                    {"etiquetas", songId.is_number_integer() ? "reporte,id:" + std::to_string(songId.get<qint64>())
                                                              : std::string("reporte")},
                    {"estado", estado},
                    {"creado_en", nowText()}};
        if (answer.is_string()) report["respuesta_admin"] = answer;
        reports << report;
        return id;
    }
    qint64 addFound(const StandinCatalogue& c, const QString& userId, const Json& songId, const Json& origen,
                    const Json& motivo, const Json& payload, qint64 id = 0) {
        const auto song = songId.is_number_integer() ? c.song(songId.get<qint64>()) : std::nullopt;
        if (!id) id = nextFoundId++;
        // The whole song is stored with the entry, so later changes in the catalogue, such as its
        // play count, do not reach the history. An id that finds no song stores null.
        found << Json{{"id", id},
                      {"usuario_id", userId.toStdString()},
                      {"origen", origen},
                      {"motivo", motivo},
                      {"cancion", song ? *song : Json()},
                      {"creado_en", nowText()},
                      {"payload", payload}};
        return id;
    }
};

// What the demo accounts have heard, found and reported before the first
// start (data/history.json): finished plays ("escuchas"), then songs started
// and left ("empezadas"), oldest first, so the home's most played and
// recently heard songs, the found-songs history and the reports sheet have
// something to show.
void seedHistory(const StandinServer& server, EventState& state, QList<StandinPlay>& plays) {
    QFile f(QDir(server.dataDir()).filePath(QStringLiteral("history.json")));
    // A history that is missing, unreadable or not an array leaves the lists empty; parsing runs
    // with exceptions off, so broken JSON is caught by the array test.
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = f.readAll();
    const Json all = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!all.is_array()) return;
    const StandinCatalogue& c = server.catalogue();
    // Ids of their own, so that what a test makes is numbered from 1.
    qint64 seeded = 9001;
    for (const Json& user : all) {
        const auto id = user.is_object() ? intOf(user.value("usuario_id", Json())) : std::nullopt;
        if (!id) continue;
        const QString userId = QString::number(*id);
        // A finished play becomes two events, a start and an end, as the playback routes would
        // store it. The catalogue's play count is not raised here.
        for (const Json& song : user.value("escuchas", Json::array()))
            if (const auto songId = intOf(song); songId && c.song(*songId))
                for (const char* kind : {"iniciar", "finalizar"}) plays << StandinPlay{userId, *songId, QString::fromLatin1(kind)};
        // A song that was left gets the start alone, which is what sets it apart from a finished
        // one.
        for (const Json& song : user.value("empezadas", Json::array()))
            if (const auto songId = intOf(song); songId && c.song(*songId))
                plays << StandinPlay{userId, *songId, QStringLiteral("iniciar")};
        // Found songs and reports draw from the same running number: two found songs take 9001 and
        // 9002, and the next report is 9003.
        for (const Json& entry : user.value("encontradas", Json::array()))
            if (entry.is_object())
                state.addFound(c, userId, entry.value("cancionId", Json()), entry.value("origen", Json()),
                               entry.value("motivo", Json()), Json::object(), seeded++);
        for (const Json& r : user.value("reportes", Json::array())) {
            // r is const, so r["tipo"] and r["mensaje"] below need the keys to exist; this test
            // makes sure of it.
            if (!r.is_object() || !r.value("tipo", Json()).is_string() || !r.value("mensaje", Json()).is_string()) continue;
            const Json estado = r.value("estado", Json());
            state.addReport(c, userId, r.value("cancionId", Json()), r["tipo"].get<std::string>(), r["mensaje"].get<std::string>(),
                            estado.is_string() ? estado.get<std::string>() : std::string("pendiente"),
                            r.value("respuesta_admin", Json()), seeded++);
        }
    }
}

QHash<const StandinServer*, QList<StandinPlay>>& playsByServer() {
    static QHash<const StandinServer*, QList<StandinPlay>> p;
    return p;
}

QList<Json> newestFirst(const QList<Json>& items, const QString& userId, int limit) {
    QList<Json> out;
    // Walks from the end and stops once limit entries of this user are found; those of other users
    // do not count towards it.
    for (auto it = items.crbegin(); it != items.crend() && out.size() < limit; ++it)
        if (QString::fromStdString(it->value("usuario_id", std::string())) == userId) out << *it;
    return out;
}

// The catalogue song whose audio file the upload holds, if any. Clip
// fingerprints are made once per process, on the first identification;
// those of full-length songs when the songs are made or read.
Fingerprint clipFingerprint(const QString& path) { return cachedFingerprintOfFile(path); }

std::optional<Json> songThatSoundsIn(const StandinCatalogue& c, const QByteArray& upload) {
    const Fingerprint recording = fingerprintOfBytes(upload);
    // No fingerprint means no verdict by sound, and songInUpload goes on to compare bytes.
    if (recording.isEmpty()) return std::nullopt;
    std::optional<Json> best;
    // Starting from the threshold makes it the bar for the first match too: a clip must fall
    // strictly below it, and later ones below the best so far. If 0.12 passes, the first of two
    // clips at 0.12 stays.
    double bestRate = kMatchBitErrorRate;
    for (const Json& s : c.songs()) {
        const QString path = c.songMediaPath(s["id"].get<qint64>());
        if (path.isEmpty()) continue;
        const Fingerprint clip = clipFingerprint(path);
        if (clip.isEmpty()) continue;
        const auto rate = bitErrorRate(clip, recording);
        if (rate && *rate < bestRate) {  // ties keep the lower id
            bestRate = *rate;
            best = s;
        }
    }
    return best;
}

std::optional<Json> songInUpload(const StandinCatalogue& c, const QByteArray& upload) {
    if (upload.size() < 64) return std::nullopt;
    if (auto heard = songThatSoundsIn(c, upload)) return heard;
    for (const Json& s : c.songs()) {
        QFile clip(c.songMediaPath(s["id"].get<qint64>()));
        if (!clip.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = clip.readAll();
        // The clip's first 4096 bytes, or the whole of a shorter clip, may sit anywhere in the
        // upload, so bytes before and after them do not matter. An empty clip is excluded because
        // an empty piece would be found in any upload.
        if (!bytes.isEmpty() && upload.contains(bytes.left(4096))) return s;
    }
    return std::nullopt;
}
}  // namespace

// Creates the server's list on first use. A reset removes that entry, so fetch the reference anew
// for each use and do not store it.
QList<StandinPlay>& standinPlays(const StandinServer& server) { return playsByServer()[&server]; }

void registerEventRoutes(StandinServer& server) {
    auto state = std::make_shared<EventState>();
    // The old entries must go before seeding, which appends; the other way round the seeds would
    // be lost.
    server.onReset([state, &server] {
        state->reset();
        playsByServer().remove(&server);
        seedHistory(server, *state, standinPlays(server));
    });
    // Seeding looks songs up and skips plays of unknown ones, so the catalogue must hold its songs
    // by the time the routes are registered.
    seedHistory(server, *state, standinPlays(server));
    StandinCatalogue& c = server.catalogue();

    for (const char* kind : {"iniciar", "progreso", "finalizar"}) {
        const QString k = QString::fromLatin1(kind);
        server.on("POST", QStringLiteral("/api/v3/reproduccion/") + k, [&server, &c, k](StandinRequest& r) {
            const auto body = r.json();
            if (!body || !body->is_object())
                return badRequest(QStringLiteral("Cuerpo inválido"));
            // A playlist play arrives as progress with only the playlist id.
            if (k == QLatin1String("progreso") && !body->contains("cancionId"))
                return ok();
            const QString userId = requestUserId(r);
            if (!server.isAuthorizedFor(r, userId))
                return StandinServer::unauthorized();
            const Json id = body->value("cancionId", Json());
            // Position and duration must be whole numbers for the event to count, but they are not
            // stored.
            if (!id.is_number_integer() || !body->value("posicionMs", Json()).is_number_integer() ||
                !body->value("duracionMs", Json()).is_number_integer())
                return badRequest(QStringLiteral("Evento inválido"));
            if (!c.song(id.get<qint64>()))
                return StandinReply::json(Json{{"success", false}, {"message", "Canción no encontrada"}}, 404);
            standinPlays(server).append(StandinPlay{userId, id.get<qint64>(), k});
            // Starts and progress are recorded but leave the play count alone, so one listening
            // counts once, at its end.
            if (k == QLatin1String("finalizar"))
                c.incrementPlayCount(id.get<qint64>());
            return ok();
        });
    }

    server.on("POST", QStringLiteral("/api/v3/reportes"), [&server, &c, state](StandinRequest& r) {
        const auto body = r.json();
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        if (!body || !body->is_object() || !body->value("tipo", Json()).is_string())
            return badRequest(QStringLiteral("Reporte inválido"));
        const Json songId = body->value("cancionId", Json());
        const Json message = body->value("mensaje", Json());
        // The song is optional but the text is not: a report needs tipo and mensaje as strings,
        // though they may be blank.
        if (!message.is_string())
            return badRequest(QStringLiteral("Reporte inválido"));
        const qint64 id = state->addReport(c, userId, songId, body->value("tipo", std::string()), message.get<std::string>());
        return ok(Json{{"id", id}});
    });

    server.on("GET", QStringLiteral("/api/v3/usuario/reportes"), [&server, state](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        const int limit = qBound(1, intQuery(r, QStringLiteral("limite"), 50), 200);
        return ok(Json{{"reportes", toArray(newestFirst(state->reports, userId, limit))}});
    });

    for (const char* path : {"/api/v3/identificar-audio", "/api/v3/identificar-audio-beta"}) {
        // The flag does nothing but name the engine in the reply; both routes match in the same
        // way.
        const bool beta = QByteArray(path).endsWith("beta");
        server.on("POST", QString::fromLatin1(path), [&server, &c, beta](StandinRequest& r) {
            QString userId;
            std::optional<QByteArray> audio;
            for (const FormPart& part : parseMultipart(r)) {
                // A file name tells an upload from a plain form field. The user id comes from the
                // form here, so authorization has to wait until the parts are read. Of two parts
                // with the same name, the last one wins.
                if (part.name == QLatin1String("userId") && part.fileName.isEmpty())
                    userId = QString::fromUtf8(part.data);
                if (part.name == QLatin1String("file") && !part.fileName.isEmpty())
                    audio = part.data;
            }
            if (!server.isAuthorizedFor(r, userId))
                return StandinServer::unauthorized();
            if (!audio || audio->isEmpty())
                return StandinReply::json(
                    Json{{"success", false}, {"found", false}, {"user_message", "No recibimos ningún audio."}}, 400);
            // An answer carried by the recording goes out as it stands, before the catalogue is
            // compared, which lets a caller choose the result. One that does not parse is a bad
            // request.
            if (const auto chosen = identifyAnswerIn(*audio)) {
                const Json answer = Json::parse(chosen->constBegin(), chosen->constEnd(), nullptr, false);
                if (answer.is_discarded()) return badRequest(QStringLiteral("Respuesta de prueba ilegible"));
                return StandinReply::json(answer);
            }
            const std::string engine = beta ? "beta" : "huella";
            const auto song = songInUpload(c, *audio);
            if (!song)
                return ok(Json{{"found", false},
                               {"possible_match", false},
                               {"song", nullptr},
                               {"score", 0},
                               {"match_reasons", Json::array()},
                               {"match_engine", engine},
                               {"user_message", "No encontramos coincidencias."}});
            const Json artists = song->value("artistas", Json::array());
            const std::string artist = artists.empty() ? std::string() : artists[0].value("nombre", std::string());
            // Score and reason are fixed values, the same whether the sound or the raw bytes
            // matched.
            return ok(Json{{"found", true},
                           {"possible_match", false},
                           {"song", *song},
                           {"score", 0.97},
                           {"match_reasons", Json::array({"huella_audio"})},
                           {"match_engine", engine},
                           {"detected_title", song->value("titulo", std::string())},
                           {"detected_artist", artist},
                           {"user_message", "¡La encontramos!"}});
        });
    }

    server.on("POST", QStringLiteral("/api/v3/usuario/canciones-encontradas"), [&server, &c, state](StandinRequest& r) {
        const auto body = r.json();
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        if (!body || !body->is_object() || !body->value("origen", Json()).is_string())
            return badRequest(QStringLiteral("Canción encontrada inválida"));
        // Just origen has been checked; the rest is stored as sent, and a song id that finds
        // nothing is stored as a null song.
        const qint64 id = state->addFound(c, userId, body->value("cancionId", Json()), (*body)["origen"],
                                          body->value("motivo", Json()), body->value("payload", Json::object()));
        return ok(Json{{"id", id}});
    });

    server.on("GET", QStringLiteral("/api/v3/usuario/canciones-encontradas"), [&server, state](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        const int limit = qBound(1, intQuery(r, QStringLiteral("limite"), 80), 200);
        Json history = Json::array();
        // Entries are copied, so removing the user id, which newestFirst needs for its filter,
        // changes the reply and not the stored history.
        for (Json entry : newestFirst(state->found, userId, limit)) {
            entry.erase("usuario_id");
            history.push_back(entry);
        }
        return ok(Json{{"historial", history}});
    });
}
