// Playback events, song reports, audio identification and found songs.
#include "platform/logging.h"
#include "servicios/vexa_json_helpers.h"
#include "servicios/vexa_services.h"
#include "utils/app_version.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

using vexa_json::firstPresent;
using vexa_json::isTrue;

namespace {
// Milliseconds. Identification splits its wait in two: 35 s for the response head, then a separate
// 10 s for the body, so a slow start does not eat into the time for reading.
constexpr int kEventTimeoutMs = 8000;
constexpr int kReportTimeoutMs = 10000;
constexpr int kIdentifyHeadTimeoutMs = 35000;
constexpr int kIdentifyBodyTimeoutMs = 10000;
const char* const kServiceUnavailable = "Servicio no disponible por el momento.";

// The song id as an integer: digits (leading zeros allowed, "0042" is 42),
// nothing else.
std::optional<qint64> songIdNumber(const QString& id) {
    // Base 10 is the default, so leading zeros do not switch to octal. Empty or blank text, "4.2"
    // and a number too large for 64 bits all clear ok and give none, while " 42 " passes because
    // of the trim.
    bool ok = false;
    const qint64 n = id.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// An unusable id becomes JSON null, so the key stays in the body. Song reports and found songs
// rely on this; playback events give up on such an id instead.
Json songIdOrNull(const QString& id) {
    const auto n = songIdNumber(id);
    return n ? Json(*n) : Json();
}

// NaN and the infinities have no integer value and casting them is undefined, so they become 0
// first. Fractions are cut toward zero: 1999.9 gives 1999.
qint64 wholeMs(double ms) { return std::isfinite(ms) ? static_cast<qint64>(std::trunc(ms)) : 0; }

// Read once per process, on the first event.
const QString& appVersionText() {
    static const QString version = AppVersion::version();
    return version;
}

// A key without text and a blank text both end as the empty string, so callers need just one
// isEmpty() test.
QString trimmedText(const Json& map, const char* key) { return json::textOf(map, key).value_or(QString()).trimmed(); }

// The first present value of the keys, or none.
std::optional<Json> firstOf(const Json& map, std::initializer_list<const char*> keys) {
    // The value is copied out of the map, so the result does not depend on how long the map lives.
    if (const Json* v = firstPresent(map, keys)) return *v;
    return std::nullopt;
}

// Group 1 of the first match, or none.
std::optional<QString> captured(const QRegularExpression& re, const QString& text) {
    // No match and an empty match stay apart: a pattern that matches with nothing in group 1 gives
    // an empty string, not none.
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

Json textOrNone(const std::optional<QString>& t) { return t ? Json(toStd(*t)) : Json(); }

// The comparison is exact and case-sensitive. The four display names pass through, three lowercase
// names are translated ("revisado" becomes "En curso"), and anything else ends as "unknown".
QString reportStatus(const Json& estado) {
    const QString s = json::text(estado);
    for (const char* kept : {"Pendiente", "En curso", "Cerrado", "Rechazado"})
        if (s == QLatin1String(kept)) return s;
    if (s == QLatin1String("pendiente")) return QStringLiteral("Pendiente");
    if (s == QLatin1String("revisado")) return QStringLiteral("En curso");
    if (s == QLatin1String("resuelto")) return QStringLiteral("Cerrado");
    return QStringLiteral("unknown");
}

// Failure in the shape of a service answer, so callers of the identification can read success and
// found as usual. The technical cause goes under error, apart from the text meant for the user.
Json unavailableAnswer(const QString& error) {
    return Json{{"success", false}, {"found", false}, {"user_message", kServiceUnavailable}, {"error", toStd(error)}};
}
}  // namespace

// ---- playback events ---------------------------------------------------------

QCoro::Task<bool> VexaService::reportarInicioReproduccion(QString songId, QString userId, double durationMs,
                                                          double positionMs) {
    // Not a coroutine itself: it hands back the task of _postEventoReproduccion, whose by-value
    // parameters keep their own copies of the strings. The three reporting methods differ in path
    // and motivo alone.
    return _postEventoReproduccion(QStringLiteral("/reproduccion/iniciar"), songId, userId, durationMs,
                                   QStringLiteral("inicio"), positionMs);
}

QCoro::Task<bool> VexaService::reportarProgresoReproduccion(QString songId, QString userId, double durationMs,
                                                            double positionMs) {
    return _postEventoReproduccion(QStringLiteral("/reproduccion/progreso"), songId, userId, durationMs,
                                   QStringLiteral("presencia_ligera"), positionMs);
}

// Nothing here compares position with duration. Calling this method is what labels the playback
// "finalizacion_valida", so the caller has to decide beforehand that it counts.
QCoro::Task<bool> VexaService::reportarReproduccion(QString songId, QString userId, double durationMs,
                                                    double positionMs) {
    return _postEventoReproduccion(QStringLiteral("/reproduccion/finalizar"), songId, userId, durationMs,
                                   QStringLiteral("finalizacion_valida"), positionMs);
}

// True needs a numeric song id, a status of 200, a decodable body and a true "success" in it.
// Every other outcome gives false, with the cause logged except when the service itself answers
// without success.
QCoro::Task<bool> VexaService::_postEventoReproduccion(QString path, QString songId, QString userId,
                                                       double durationMs, QString motivo, double positionMs) {
    // The coroutine frame holds just a raw this, so this copy keeps the service alive across the
    // co_await. The object must already be owned by a shared_ptr, or shared_from_this() throws.
    // The other coroutine methods use the same guard.
    auto self = shared_from_this();
    const std::optional<qint64> id = songIdNumber(songId);
    if (!id) {
        VWARN << QStringLiteral("❌ No se pudo reportar reproducción: songId inválido ") + songId;
        co_return false;
    }
    const Json profile = getSavedUserProfile();
    const QString username = trimmedText(profile, "username");
    QString nombre = trimmedText(profile, "nombre");
    // A profile without a nombre reports its username under both keys; if both are blank, neither
    // key is sent.
    if (nombre.isEmpty()) nombre = username;
    Json body = Json::object();
    body["userId"] = toStd(userId);
    body["cancionId"] = *id;
    // A position of 61234.8 is sent as 61234, and a duration that is still NaN as 0.
    body["posicionMs"] = wholeMs(positionMs);
    body["duracionMs"] = wholeMs(durationMs);
    // Optional fields are left out when blank rather than sent as empty strings. The same holds
    // for pais and ciudad below.
    if (!motivo.trimmed().isEmpty()) body["motivo"] = toStd(motivo);
    if (!nombre.isEmpty()) body["nombre"] = toStd(nombre);
    if (!username.isEmpty()) body["username"] = toStd(username);
    for (const char* key : {"pais", "ciudad"})
        if (const QString v = trimmedText(profile, key); !v.isEmpty()) body[key] = toStd(v);
    body["versionApp"] = toStd(appVersionText());
    body["dispositivo"] = "windows";

    const HttpResponse r = co_await _send("POST", _api(path), body, {.timeoutMs = kEventTimeoutMs, .rule408 = true});
    // Checked before the status, since a request that failed in transport has no HTTP status worth
    // comparing.
    if (r.isTransportError()) {
        VWARN << QStringLiteral("❌ Excepción reportando ") + path + QStringLiteral(": ") + r.error;
        co_return false;
    }
    if (r.status != 200) {
        // The cut at 500 bytes affects the log alone. It may split a multi-byte character, which
        // fromUtf8 then shows as a replacement character.
        VWARN << QStringLiteral("❌ Error reportando ") + path + QStringLiteral(": ") + QString::number(r.status) +
                     QLatin1Char(' ') + redactSecrets(QString::fromUtf8(r.body.left(500)));
        co_return false;
    }
    QString error;
    const auto answer = _decodeJson(r, false, &error);
    if (!answer) {
        VWARN << QStringLiteral("❌ Excepción reportando ") + path + QStringLiteral(": ") + error;
        co_return false;
    }
    // A status of 200 is not enough: the service can accept the request and still refuse the event
    // in the body.
    co_return isTrue(*answer, "success");
}

// ---- song reports --------------------------------------------------------------

QCoro::Task<bool> VexaService::reportSong(QString mensaje, QString tipo, QString songId, QString userId) {
    auto self = shared_from_this();
    const QString message = mensaje.trimmed();
    Json body = Json::object();
    // A report with an unusable song id is still sent, with a null cancionId, so the user's
    // message is not lost.
    body["cancionId"] = songIdOrNull(songId);
    body["userId"] = toStd(userId);
    body["tipo"] = toStd(tipo);
    // A blank message falls back to the type: "  " with tipo "Audio" is sent as "Audio".
    body["mensaje"] = toStd(message.isEmpty() ? tipo : message);
    const HttpResponse r = co_await _send("POST", _api(QStringLiteral("/reportes")), body, {.timeoutMs = kReportTimeoutMs});
    // From here error carries the state: empty means nothing has failed yet. A transport error
    // skips both the status check and the decoding and goes straight to the warning at the end.
    QString error = r.error;
    if (error.isEmpty() && r.status != 200) {
        VWARN << QStringLiteral("❌ Error al reportar canción: ") + QString::number(r.status) + QStringLiteral(" - ") +
                     redactSecrets(QString::fromUtf8(r.body.left(500)));
        co_return false;
    }
    if (error.isEmpty()) {
        // A decoded answer ends the method here. A failed decode fills error and falls through to
        // the shared warning.
        if (const auto answer = _decodeJson(r, false, &error)) co_return isTrue(*answer, "success");
    }
    VWARN << QStringLiteral("❌ Excepción al reportar canción: ") + error;
    co_return false;
}

// Builds the record from two sources: fields that hold a value directly, and values dug out of the
// report's title, description and tags. Direct fields win, then the extracted text, then a
// default. A null result means the report cannot be read, and loadMyReports drops it.
Json VexaService::reportRecord(const Json& report) {
    if (!report.is_object()) return Json();
    // A missing field becomes "", so its pattern just finds nothing. That differs from a field
    // that is there with another type, such as a list in etiquetas, which rejects the whole report
    // below.
    const Json titleText = firstOf(report, {"titulo", "cancion"}).value_or(Json(""));
    const Json description = firstOf(report, {"descripcion", "mensaje"}).value_or(Json(""));
    const Json tags = firstOf(report, {"etiquetas"}).value_or(Json(""));
    // The get<std::string>() calls further down need strings, so this check must stay ahead of
    // them.
    if (!titleText.is_string() || !description.is_string() || !tags.is_string()) return Json();

    // Static, so the patterns are built once and shared by later calls. The lazy group ends at the
    // first "' reportada", not at the first quote: "[Reporte] Canción 'Don't Go' reportada" gives
    // "Don't Go".
    static const QRegularExpression titleRe(QStringLiteral("\\[Reporte\\] Canción '(.*?)' reportada"));
    // The dot does not match a line break, so the reason ends with its line.
    static const QRegularExpression reasonRe(QStringLiteral("Motivo: (.+)"));
    // The lazy group needs the line break or the end of the text after it to know where to stop;
    // without that it would capture a single character.
    static const QRegularExpression detailsRe(QStringLiteral("Detalles adicionales: (.+?)(?:\\n|$)"));
    static const QRegularExpression idRe(QStringLiteral("id:(\\d+)"));
    const QString descriptionText = fromStd(description.get<std::string>());
    const std::optional<QString> title = captured(titleRe, fromStd(titleText.get<std::string>()));
    std::optional<QString> reason = captured(reasonRe, descriptionText);
    if (reason) reason = reason->trimmed();
    std::optional<QString> details = captured(detailsRe, descriptionText);
    if (details) details = details->trimmed();
    const std::optional<QString> songId = captured(idRe, fromStd(tags.get<std::string>()));

    // Captures report by reference, which is fine as long as the lambda is used inside this call
    // only.
    auto pick = [&report](std::initializer_list<const char*> keys, const Json& fallback) {
        return firstOf(report, keys).value_or(fallback);
    };
    Json out = Json::object();
    // The report is const, so operator[] cannot add a missing key; contains() has to be asked
    // first.
    out["id"] = report.contains("id") ? report["id"] : Json();
    // With neither song_title nor cancion, a titulo of "[Reporte] Canción 'Luna' reportada" gives
    // "Luna". If the pattern finds nothing either, the result is "Desconocida".
    out["song_title"] = pick({"song_title", "cancion"}, title ? textOrNone(title) : Json("Desconocida"));
    out["reason"] = pick({"reason", "tipo"}, reason ? textOrNone(reason) : Json("No especificado"));
    // Details come from the description text alone; no direct field is consulted, and none found
    // gives an empty string.
    out["details"] = toStd(details.value_or(QString()));
    out["status"] = report.contains("estado") ? toStd(reportStatus(report["estado"])) : "unknown";
    out["admin_response"] = pick({"admin_response", "respuesta_admin", "respuesta_clie"}, Json(""));
    out["reported_at"] = pick({"fecha", "creado_en"}, Json());
    // The type can vary: a direct field keeps the type the service sent, while an id taken from
    // the tags is text, so "id:42" gives "42". Readers must accept both.
    out["song_id"] = pick({"song_id", "cancion_id"}, songId ? textOrNone(songId) : Json(""));
    return out;
}

// A failed load and an account without reports both come out as an empty array. Callers that must
// tell them apart use loadMyReports.
QCoro::Task<Json> VexaService::getMyReports() {
    auto self = shared_from_this();
    const Result<Json> loaded = co_await loadMyReports();
    co_return loaded.valueOr(Json::array());
}

// Success may hold an empty list. Failure covers a transport error, a status other than 200, a
// body that cannot be decoded and one without a usable list.
QCoro::Task<Result<Json>> VexaService::loadMyReports() {
    auto self = shared_from_this();
    const QString userId = co_await getSavedSelectedUser();
    VLOG << QStringLiteral("🔍 Consultando mis reportes para userId=") + userId;
    const QUrl url = _api(QStringLiteral("/usuario/reportes"), Json{{"userId", toStd(userId)}, {"limite", 50}});
    VLOG << QStringLiteral("📡 GET → ") + redactSecrets(url.toString());
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.jsonHeader = true});
    QString error = r.error;
    if (error.isEmpty()) {
        VLOG << QStringLiteral("📥 Respuesta GET: ") + QString::number(r.status) + QStringLiteral(" → ") +
                    redactSecrets(QString::fromUtf8(r.body.left(2000)));
        if (r.status != 200) {
            VWARN << QStringLiteral("❌ Error HTTP en getMyReports: ") + QString::number(r.status);
            co_return Result<Json>::failure(QStringLiteral("HTTP ") + QString::number(r.status));
        }
        if (const auto body = _decodeJson(r, false, &error)) {
            // An object with neither key counts as an empty list, so {} succeeds with no reports.
            // A body that is not an object becomes null, fails the is_array() test and is reported
            // as an error.
            const Json list = body->is_object() ? firstOf(*body, {"reportes", "reports"}).value_or(Json::array())
                                                : Json();
            if (list.is_array()) {
                Json out = Json::array();
                for (const Json& item : list) {
                    Json record = reportRecord(item);
                    // One unreadable report is left out; the others still show.
                    if (record.is_null()) {
                        VWARN << QStringLiteral("⚠️ Reporte ilegible omitido");
                        continue;
                    }
                    out.push_back(std::move(record));
                }
                VLOG << QStringLiteral("✅ Reportes procesados: ") + QString::number(out.size());
                co_return Result<Json>(std::move(out));
            }
            // Decoding succeeded on this path and left error empty, so the cause has to be set
            // here for the failure result below.
            error = QStringLiteral("FormatException: la lista de reportes no es una lista");
        }
    }
    VWARN << QStringLiteral("❌ Excepción en getMyReports: ") + error;
    co_return Result<Json>::failure(error);
}

// ---- audio identification ------------------------------------------------------

QCoro::Task<std::optional<Json>> VexaService::identificarAudio(QString filePath) {
    return _identificarAudioEndpoint(filePath, QStringLiteral("/identificar-audio"));
}

QCoro::Task<std::optional<Json>> VexaService::identificarAudioBeta(QString filePath) {
    return _identificarAudioEndpoint(filePath, QStringLiteral("/identificar-audio-beta"));
}

// Returns none just when the file does not exist. Otherwise there is a map: the service's own on a
// readable 200, or one built here with success and found set to false. Both public variants share
// this and differ in the path alone.
QCoro::Task<std::optional<Json>> VexaService::_identificarAudioEndpoint(QString filePath, QString path) {
    auto self = shared_from_this();
    const QUrl url = _api(path, Json{{"compact", 1}});
    const QString userId = co_await getSavedSelectedUser();  // also loads the session for the header
    QFile file(filePath);
    if (!QFileInfo(filePath).isFile()) {
        VWARN << QStringLiteral("❌ Archivo no existe: ") + filePath;
        co_return std::nullopt;
    }
    // A file that exists but cannot be opened gives a failure map, not none, so the caller has a
    // message to show.
    if (!file.open(QIODevice::ReadOnly)) {
        VWARN << QStringLiteral("❌ Error audio: ") + file.errorString();
        co_return unavailableAnswer(file.errorString());
    }
    const QByteArray audio = file.readAll();
    file.close();
    VLOG << QStringLiteral("📦 Enviando audio para identificar: ") + QString::number(audio.size()) +
                QStringLiteral(" bytes");
    VLOG << QStringLiteral("📡 POST → ") + redactSecrets(url.toString());

    HttpRequest request;
    request.method = "POST";
    request.url = url;
    // The service reads the part as a recording whatever its real format.
    request.multipart = {MultipartPart{"userId", userId.toUtf8(), QString(), QByteArray()},
                         MultipartPart{"file", audio, QStringLiteral("audio.m4a"), QByteArray()}};
    _addSessionHeader(request);
    // The request is moved away and must not be used after this line, so the session header has to
    // be added before it.
    HttpStream stream(std::move(request));
    QString error;
    std::optional<QByteArray> body;
    const bool headArrived = co_await stream.waitForHead(kIdentifyHeadTimeoutMs);
    if (!headArrived) {
        // A timeout gets its own text here; other failures keep the message of the stream.
        error = stream.timedOut() ? QStringLiteral("TimeoutException: Tiempo agotado identificando audio") : stream.error();
    } else {
        body = co_await stream.readAll(kIdentifyBodyTimeoutMs);
        if (!body) error = stream.error();
    }
    // Past this point body is dereferenced without a test, so an empty error must mean that the
    // body arrived. A new failure path above has to set error too.
    if (!error.isEmpty()) {
        VWARN << QStringLiteral("❌ Error audio: ") + error;
        co_return unavailableAnswer(error);
    }
    // Repacks the streamed result as an HttpResponse so that _decodeJson and text() work on it as
    // on an ordinary request. Content-Type is the one header carried over.
    HttpResponse r;
    r.status = stream.status();
    r.body = *body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), stream.header("Content-Type")));
    VLOG << QStringLiteral("📡 Status identificarAudio: ") + QString::number(r.status);
    if (r.status == 200) {
        const auto answer = _decodeJson(r, false, &error);
        if (answer && answer->is_object()) {
            const Json song = answer->contains("song") && (*answer)["song"].is_object() ? (*answer)["song"] : Json::object();
            // Looks at the top level first, then inside song. Used for the log line alone; the
            // returned answer is not changed.
            auto part = [&](const char* top, const char* inSong) {
                if (const Json* v = json::present(*answer, top)) return json::text(*v);
                if (const Json* v = json::present(song, inSong)) return json::text(*v);
                return QString();
            };
            auto plain = [&](const char* key) {
                return answer->contains(key) ? json::text((*answer)[key]) : QStringLiteral("null");
            };
            VLOG << QStringLiteral("🎵 Detectado: ") + part("detected_title", "title") + QStringLiteral(" - ") +
                        part("detected_artist", "artist") + QStringLiteral(" | found=") + plain("found") +
                        QStringLiteral(" score=") + plain("score");
            // The answer goes back as received, even when found is false, so the caller has to
            // check that itself.
            co_return answer;
        }
        // A failed decode has already filled error; this covers the body that parsed but was a
        // list or a plain value.
        if (answer) error = QStringLiteral("FormatException: la respuesta no es un objeto");
        VWARN << QStringLiteral("❌ Error audio: ") + error;
        co_return unavailableAnswer(error);
    }
    // Latin-1 maps each byte to a character, so the fallback cannot fail and there is text to log
    // and return whatever the bytes are.
    const QString rawText = r.text().value_or(QString::fromLatin1(r.body));
    VWARN << QStringLiteral("❌ Error identificarAudio HTTP ") + QString::number(r.status);
    VWARN << redactSecrets(rawText.left(2000));
    const auto parsed = json::parse(rawText);
    // A body that is not a JSON object, such as an HTML error page, counts as an empty map and so
    // gets the default user message.
    const Json map = parsed && parsed->is_object() ? *parsed : Json::object();
    Json out = Json::object();
    out["success"] = false;
    out["found"] = false;
    // The service's own message wins. A 503 with user_message "Intenta más tarde" returns that
    // text, with "HTTP 503" under error.
    out["user_message"] = firstOf(map, {"user_message"}).value_or(Json(kServiceUnavailable));
    out["error"] = toStd(QStringLiteral("HTTP ") + QString::number(r.status));
    out["body"] = toStd(rawText);
    co_return out;
}

// ---- found songs ---------------------------------------------------------------

QCoro::Task<bool> VexaService::recordFoundSong(const Json& payload, const QString& motivo, const SongPtr& song,
                                               const QString& origen, std::optional<double> score) {
    // The arguments are copied before the first suspension: the caller's
    // temporaries may be gone by the time the request is built.
    return _postFoundSong(payload.is_object() ? payload : Json::object(), motivo, song ? song->id : QString(),
                          origen, score);
}

// An empty songId, which recordFoundSong passes when there is no song, is sent as a null
// cancionId.
QCoro::Task<bool> VexaService::_postFoundSong(Json payload, QString motivo, QString songId, QString origen,
                                              std::optional<double> score) {
    auto self = shared_from_this();
    const QString userId = co_await getSavedSelectedUser();
    Json body = Json::object();
    body["userId"] = toStd(userId);
    body["cancionId"] = songIdOrNull(songId);
    body["origen"] = toStd(origen);
    body["motivo"] = toStd(motivo);
    // The test is for presence, not for a non-zero value, so a score of 0 is sent as a number. A
    // missing score, NaN or an infinity becomes null, as JSON cannot write the last two.
    body["score"] = score && std::isfinite(*score) ? Json(*score) : Json();
    body["payload"] = std::move(payload);
    const HttpResponse r = co_await _send("POST", _api(QStringLiteral("/usuario/canciones-encontradas")), body, {});
    co_return r.isOk();
}

// The Spanish key is tried before the English one. Fields that are not found keep their defaults,
// so an entry may come back without song data.
FoundSongHistoryEntry FoundSongHistoryEntry::fromJson(const Json& map) {
    FoundSongHistoryEntry e;
    if (const Json* v = firstPresent(map, {"origen", "source"})) e.source = json::text(*v);
    if (const Json* v = firstPresent(map, {"motivo", "reason"})) e.reason = json::text(*v);
    if (map.contains("cancion") && map["cancion"].is_object()) e.song = Song::fromJson(map["cancion"]);
    return e;
}

// An empty list stands for no history and for any failure alike; nothing is logged here to tell
// them apart.
QCoro::Task<QList<FoundSongHistoryEntry>> VexaService::getFoundSongsHistory() {
    auto self = shared_from_this();
    const QString userId = co_await getSavedSelectedUser();
    const QUrl url =
        _api(QStringLiteral("/usuario/canciones-encontradas"), Json{{"userId", toStd(userId)}, {"limite", 80}});
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.jsonHeader = true});
    QList<FoundSongHistoryEntry> out;
    if (!r.isOk()) co_return out;
    const auto body = _decodeJson(r, true);
    if (!body || !body->is_object()) co_return out;
    const Json* list = json::present(*body, "historial");
    // A value of the wrong type ends the load, but a missing historial passes this test, so
    // asMapList has to accept a null pointer.
    if (list && !list->is_array()) co_return out;
    for (const Json& item : vexa_json::asMapList(list)) out.append(FoundSongHistoryEntry::fromJson(item));
    co_return out;
}
