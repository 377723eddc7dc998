// Playback events, reports and identification: the found-song records.
#include "servicios/vexa_json_helpers.h"
#include "servicios/vexa_services.h"

namespace {
// The song's id as an integer, or null when it is not one.
Json integerIdOrNull(const SongPtr& song) {
    if (!song) return Json();
    bool ok = false;
    const qint64 n = song->id.trimmed().toLongLong(&ok);
    return ok ? Json(n) : Json();
}

QCoro::Task<bool> postFoundSong(VexaServicePtr api, Json body) {
    const QString userId = co_await api->getSavedSelectedUser();
    Json full = Json::object();
    full["userId"] = toStd(userId);
    for (auto it = body.begin(); it != body.end(); ++it) full[it.key()] = it.value();
    const HttpResponse r = co_await api->_send("POST", api->_api(QStringLiteral("/usuario/canciones-encontradas")),
                                               full, {});
    co_return r.error.isEmpty() && r.status == 200;
}
}  // namespace

// The arguments are copied before the first suspension: callers may start the
// record and let their own values go.
QCoro::Task<bool> VexaService::recordFoundSong(const Json& payload, const QString& motivo, const SongPtr& song,
                                               const QString& origen, std::optional<double> score) {
    Json body = Json::object();
    body["cancionId"] = integerIdOrNull(song);
    body["origen"] = toStd(origen);
    body["motivo"] = toStd(motivo);
    body["score"] = score ? Json(*score) : Json();
    body["payload"] = payload.is_object() ? payload : Json::object();
    return postFoundSong(shared_from_this(), std::move(body));
}
