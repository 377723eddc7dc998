#include "services/social_sharing_service.h"
#include "platform/http.h"
#include "services/app_api_config.h"
#include "servicios/vexa_services.h"

#include <QRegularExpression>

bool SocialSharingService::isValidShareToken(const QString& token) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,%1}$").arg(kMaxTokenLength));
    return pattern.match(token).hasMatch();
}

QCoro::Task<Result<Json>> SocialSharingService::publicShare(QString token) {
    if (!isValidShareToken(token)) co_return Result<Json>::failure(QStringLiteral("Enlace no válido."));
    HttpRequest request;
    request.url = AppApiConfig::api(QStringLiteral("/compartir/") + AppApiConfig::segment(token) +
                                    QStringLiteral("/datos"));
    request.addHeader("Content-Type", "application/json");
    const HttpResponse r = co_await Http::send(std::move(request));
    if (r.isTransportError()) co_return Result<Json>::failure(r.error);
    if (r.status == 401) co_return Result<Json>::failure(QStringLiteral("401: la sesión no es válida."));
    const std::optional<Json> body = json::parse(r.body);
    const bool object = body && body->is_object();
    const auto serverError = [&]() -> QString {
        if (object && body->contains("error") && (*body)["error"].is_string()) {
            const QString text = json::text((*body)["error"]).trimmed();
            if (!text.isEmpty()) return text;
        }
        return kFallbackError;
    };
    if (r.status >= 400) co_return Result<Json>::failure(serverError());
    if (!object) co_return Result<Json>::failure(QStringLiteral("Respuesta no válida del servidor."));
    if (body->contains("success") && (*body)["success"].is_boolean() && !(*body)["success"].get<bool>())
        co_return Result<Json>::failure(serverError());
    co_return *body;
}

QCoro::Task<Result<Json>> SocialSharingService::socialProfile(QString userId, QString targetUserId) {
    auto service = VexaService::create();
    const QUrl url = service->_api(QStringLiteral("/social/perfiles/") + AppApiConfig::segment(targetUserId),
                                   Json{{"userId", userId.toStdString()}, {"ligero", "1"}});
    const HttpResponse r = co_await service->_send("GET", url, std::nullopt, {.timeoutMs = 15000});
    if (r.isTransportError()) co_return Result<Json>::failure(r.error);
    if (r.status == 401) co_return Result<Json>::failure(QStringLiteral("401: la sesión no es válida."));
    const std::optional<Json> body = json::parse(r.body);
    if (r.status >= 400 || !body || !body->is_object())
        co_return Result<Json>::failure(QStringLiteral("No se pudo cargar el perfil."));
    co_return *body;
}
