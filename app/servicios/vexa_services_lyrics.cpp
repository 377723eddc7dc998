/*
 * Gets the lyrics of a song from the server, with the copy saved for offline use as the answer
 * whenever the server gives none. The copy is loaded first, so offline-only mode and each later
 * failure can return it at once; it may itself be empty.
 */
#include "platform/logging.h"
#include "services/app_api_config.h"
#include "services/network_health_service.h"
#include "services/offline_lyrics_service.h"
#include "servicios/vexa_services.h"

QCoro::Task<std::optional<Json>> VexaService::getLyrics(QString songId) {
    auto self = shared_from_this();
    OfflineLyricsService offline;
    const std::optional<Json> copy = offline.load(songId);
    if (NetworkHealthService::instance().isOfflineOnly())
        co_return copy;
    const QUrl url = _api(QStringLiteral("/canciones/") + AppApiConfig::segment(songId) + QStringLiteral("/letra"));
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {.timeoutMs = kLyricsTimeoutMs});
    QString error = r.error;
    // A refused status is answered quietly, while connection and decoding errors go on to the
    // warning below.
    if (error.isEmpty() && r.status != 200)
        co_return copy;
    if (error.isEmpty()) {
        const auto body = _decodeJson(r, true, &error);
        if (body && body->is_object())
            co_return *body;
        if (body)
            error = QStringLiteral("la respuesta no es un objeto");
    }
    VWARN << (QStringLiteral("Error lyrics: ") + error);
    co_return copy;
}
