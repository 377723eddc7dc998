/*
 * Sends the favourites calls (read, add, remove) and hands the caller the raw HttpResponse,
 * without reading status or body here. The requests share one builder for method, address and
 * common headers, and each call adds what it needs before _sendRequest takes the request over.
 */
#include "servicios/vexa_services.h"
#include "services/app_api_config.h"

namespace {
HttpRequest favoritesRequest(const QByteArray& method, const QUrl& url) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.addHeader("Content-Type", "application/json");
    request.addHeader("Cache-Control", "no-cache");
    return request;
}
}  // namespace

QCoro::Task<HttpResponse> VexaService::favoritesSnapshot(QString userId, QByteArray expectedPieceDigests) {
    HttpRequest request = favoritesRequest("GET", _api(QStringLiteral("/usuario/favoritos"), Json{{"userId", toStd(userId)}}));
    request.addHeader("Pragma", "no-cache");
    request.maxBodyBytes = kLargeListBodyBytes;
    // The digests travel with the request and are moved, so the local array must not be read after
    // this.
    request.expectedPieceDigests = std::move(expectedPieceDigests);
    return _sendRequest(std::move(request));
}

QCoro::Task<HttpResponse> VexaService::favoritesAdd(QString userId, qint64 songId) {
    HttpRequest request = favoritesRequest("POST", _api(QStringLiteral("/usuario/favoritos")));
    Json body = Json::object();
    body["userId"] = toStd(userId);
    // The same song id goes out under three keys and the action under two, so a change to one must
    // be made to its twins.
    body["cancionId"] = songId;
    body["song_id"] = songId;
    body["songId"] = songId;
    body["accion"] = "agregar";
    body["action"] = "add";
    request.body = json::dump(body);
    return _sendRequest(std::move(request));
}

QCoro::Task<HttpResponse> VexaService::favoritesRemove(QString userId, qint64 songId) {
    return _sendRequest(favoritesRequest(
        "DELETE", _api(QStringLiteral("/usuario/favoritos/") + QString::number(songId), Json{{"userId", toStd(userId)}})));
}
