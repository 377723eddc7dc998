// Library calls of the song menu's sheets: other versions of a song and
// song reports.
#include "platform/logging.h"
#include "services/app_api_config.h"
#include "services/network_health_service.h"
#include "servicios/vexa_json_helpers.h"
#include "servicios/vexa_services.h"

namespace {
constexpr int kAlternativesTimeoutMs = 8000;
constexpr int kReportTimeoutMs = 10000;
}  // namespace

// An empty list stands for each outcome without usable songs: offline-only mode, a failed
// connection, a status other than 200, an unreadable body or an unsuccessful answer. Callers can't
// tell these apart from a song with no alternatives.
QCoro::Task<SongList> VexaService::getSongAlternatives(QString songId) {
    // Holding a shared pointer in the coroutine keeps the service alive while the request is
    // suspended.
    auto self = shared_from_this();
    if (NetworkHealthService::instance().isOfflineOnly()) co_return SongList();
    const QUrl url = _api(QStringLiteral("/canciones/") + AppApiConfig::segment(songId) + QStringLiteral("/alternativas"),
                          Json{{"limite", "40"}});
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kAlternativesTimeoutMs});
    if (r.isTransportError()) {
        VWARN << "Error cargando alternativas de " + songId + ": " + r.error;
        co_return SongList();
    }
    if (r.status != 200) co_return SongList();
    QString error;
    const std::optional<Json> body = _decodeJson(r, true, &error);
    if (!body) {
        VWARN << "Error cargando alternativas de " + songId + ": " + error;
        co_return SongList();
    }
    if (!body->is_object() || !vexa_json::isTrue(*body, "success")) co_return SongList();
    const Json* list = json::present(*body, "alternativas");
    if (!list || !list->is_array()) co_return SongList();
    co_return Song::listFromJson(vexa_json::asMapList(list));
}

QCoro::Task<bool> VexaService::reportSong(QString mensaje, QString tipo, QString songId, QString userId) {
    auto self = shared_from_this();
    bool numeric = false;
    // toLongLong clears numeric for text that is no number or doesn't fit 64 bits. " 42 " is sent
    // as 42, while "abc" is sent as a JSON null, so the report still goes out.
    const qint64 id = songId.trimmed().toLongLong(&numeric);
    const QString trimmed = mensaje.trimmed();
    Json body = Json::object();
    body["cancionId"] = numeric ? Json(id) : Json();
    body["userId"] = toStd(userId);
    body["tipo"] = toStd(tipo);
    // A message of blanks only is replaced by the report type, for instance "   " with type
    // "audio" sends "audio".
    body["mensaje"] = toStd(trimmed.isEmpty() ? tipo : trimmed);
    const HttpResponse r = co_await _send("POST", _api(QStringLiteral("/reportes")), body, {.timeoutMs = kReportTimeoutMs});
    if (r.isTransportError()) {
        VWARN << "❌ Excepción al reportar canción: " + r.error;
        co_return false;
    }
    if (r.status != 200) {
        VWARN << "❌ Error al reportar canción: " + QString::number(r.status) + " - " + redactSecrets(r.body);
        co_return false;
    }
    const std::optional<Json> answer = _decodeJson(r);
    // Status 200 alone isn't enough: an unreadable body or one without a true "success" also
    // counts as not reported.
    co_return answer && answer->is_object() && vexa_json::isTrue(*answer, "success");
}
