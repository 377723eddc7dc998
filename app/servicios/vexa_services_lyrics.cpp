#include "platform/logging.h"
#include "services/app_api_config.h"
#include "services/network_health_service.h"
#include "services/offline_lyrics_service.h"
#include "servicios/vexa_services.h"

namespace {
constexpr int kLyricsTimeoutMs = 8000;
}

QCoro::Task<std::optional<Json>> VexaService::getLyrics(QString songId) {
    auto self = shared_from_this();
    std::optional<Json> offline = OfflineLyricsService().load(songId);
    if (offline && !offline->is_object()) offline.reset();
    if (NetworkHealthService::instance().isOfflineOnly()) co_return offline;
    const QUrl url = _api(QStringLiteral("/canciones/") + AppApiConfig::segment(songId) + QStringLiteral("/letra"));
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kLyricsTimeoutMs});
    if (r.isTransportError()) {
        VWARN << QStringLiteral("Error lyrics: ") + r.error;
        co_return offline;
    }
    if (r.status != 200) co_return offline;
    QString error;
    const std::optional<Json> body = _decodeJson(r, true, &error);
    if (!body || !body->is_object()) {
        VWARN << QStringLiteral("Error lyrics: ") + (error.isEmpty() ? QStringLiteral("la respuesta no es un objeto") : error);
        co_return offline;
    }
    co_return body;
}
