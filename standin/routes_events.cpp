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
#include <QFile>
#include <QHash>
#include <QMutex>
#include <memory>

using namespace standin;

namespace {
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
};

QHash<const StandinServer*, QList<StandinPlay>>& playsByServer() {
    static QHash<const StandinServer*, QList<StandinPlay>> p;
    return p;
}

std::string nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString(); }

QList<Json> newestFirst(const QList<Json>& items, const QString& userId, int limit) {
    QList<Json> out;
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
    if (recording.isEmpty()) return std::nullopt;
    std::optional<Json> best;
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
        if (!bytes.isEmpty() && upload.contains(bytes.left(4096))) return s;
    }
    return std::nullopt;
}
}  // namespace

QList<StandinPlay>& standinPlays(const StandinServer& server) { return playsByServer()[&server]; }

void registerEventRoutes(StandinServer& server) {
    auto state = std::make_shared<EventState>();
    server.onReset([state, &server] {
        state->reset();
        playsByServer().remove(&server);
    });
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
            if (!id.is_number_integer() || !body->value("posicionMs", Json()).is_number_integer() ||
                !body->value("duracionMs", Json()).is_number_integer())
                return badRequest(QStringLiteral("Evento inválido"));
            if (!c.song(id.get<qint64>()))
                return StandinReply::json(Json{{"success", false}, {"message", "Canción no encontrada"}}, 404);
            standinPlays(server).append(StandinPlay{userId, id.get<qint64>(), k});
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
        if (!message.is_string())
            return badRequest(QStringLiteral("Reporte inválido"));
        const auto song = songId.is_number_integer() ? c.song(songId.get<qint64>()) : std::nullopt;
        const std::string title = song ? song->value("titulo", std::string()) : std::string("sin canción");
        const qint64 id = state->nextReportId++;
        state->reports << Json{{"id", id},
                               {"usuario_id", userId.toStdString()},
                               {"titulo", "[Reporte] Canción '" + title + "' reportada"},
                               {"descripcion", "Motivo: " + body->value("tipo", std::string()) +
                                                   "\nDetalles adicionales: " + message.get<std::string>()},
                               {"etiquetas", songId.is_number_integer() ? "reporte,id:" + std::to_string(songId.get<qint64>())
                                                                         : std::string("reporte")},
                               {"estado", "pendiente"},
                               {"creado_en", nowText()}};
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
        const bool beta = QByteArray(path).endsWith("beta");
        server.on("POST", QString::fromLatin1(path), [&server, &c, beta](StandinRequest& r) {
            QString userId;
            std::optional<QByteArray> audio;
            for (const FormPart& part : parseMultipart(r)) {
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
        const Json songId = body->value("cancionId", Json());
        const auto song = songId.is_number_integer() ? c.song(songId.get<qint64>()) : std::nullopt;
        const qint64 id = state->nextFoundId++;
        state->found << Json{{"id", id},
                             {"usuario_id", userId.toStdString()},
                             {"origen", (*body)["origen"]},
                             {"motivo", body->value("motivo", Json())},
                             {"cancion", song ? *song : Json()},
                             {"creado_en", nowText()},
                             {"payload", body->value("payload", Json::object())}};
        return ok(Json{{"id", id}});
    });

    server.on("GET", QStringLiteral("/api/v3/usuario/canciones-encontradas"), [&server, state](StandinRequest& r) {
        const QString userId = requestUserId(r);
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        const int limit = qBound(1, intQuery(r, QStringLiteral("limite"), 80), 200);
        Json history = Json::array();
        for (Json entry : newestFirst(state->found, userId, limit)) {
            entry.erase("usuario_id");
            history.push_back(entry);
        }
        return ok(Json{{"historial", history}});
    });
}
