/*
 * Sends the configuration request once per process and logs a transport error or a status other
 * than 200; the body is not read.
 */
#include "services/config_service.h"
#include "platform/http.h"
#include "platform/logging.h"
#include "services/app_api_config.h"

namespace {
bool g_loaded = false;
}

void ConfigService::resetForTests() { g_loaded = false; }

QCoro::Task<void> ConfigService::load() {
    if (g_loaded) co_return;
    // Set before the wait, so a second call made meanwhile returns at once; a failed request is
    // not repeated either.
    g_loaded = true;
    HttpRequest request;
    request.url = AppApiConfig::api(QStringLiteral("/app/config"));
    // A server that accepts and never answers must not hold anything up.
    request.timeoutMs = kTimeoutMs;
    const HttpResponse r = co_await Http::send(std::move(request));
    if (r.isTransportError()) {
        VWARN << "ERROR cargando config: " + r.error;
    } else if (r.status != 200) {
        VWARN << "ERROR: API /app/config no respondio correctamente: " + QString::number(r.status);
    }
}
