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

namespace {
// The social calls' answer rule: the session refused, a failed status, a
// body that is not an object or `success` false are errors with fixed words.
Result<Json> socialAnswer(const HttpResponse& r) {
    if (r.isTransportError()) return Result<Json>::failure(r.error);
    if (r.status == 401) return Result<Json>::failure(QStringLiteral("401: la sesión no es válida."));
    if (r.status < 200 || r.status >= 300)
        return Result<Json>::failure(QStringLiteral("Error del servicio social (%1)").arg(r.status));
    const std::optional<Json> body = json::parse(r.body);
    if (!body || !body->is_object()) return Result<Json>::failure(QStringLiteral("Respuesta no válida del servidor."));
    if (body->contains("success") && (*body)["success"].is_boolean() && !(*body)["success"].get<bool>())
        return Result<Json>::failure(QStringLiteral("El servicio social rechazó la petición."));
    return *body;
}

QUrl collaborationUrl(const QString& playlistId, const Json& query = Json()) {
    return AppApiConfig::api(QStringLiteral("/playlists/") + AppApiConfig::segment(playlistId) +
                                 QStringLiteral("/colaboracion"),
                             query);
}
}  // namespace

QCoro::Task<Result<Json>> SocialSharingService::playlistCollaboration(QString userId, QString playlistId) {
    auto api = VexaService::create();
    const Json query = {{"userId", toStd(userId)}};
    const HttpResponse r = co_await api->_send("GET", collaborationUrl(playlistId, query), std::nullopt, {});
    co_return socialAnswer(r);
}

QCoro::Task<Result<Unit>> SocialSharingService::updatePlaylistCollaboration(QString modo, QString playlistId,
                                                                            QString userId, QStringList usuarios) {
    auto api = VexaService::create();
    const Json body = {{"userId", toStd(userId)}, {"modo", toStd(modo)}, {"usuarios", json::fromStringList(usuarios)}};
    const HttpResponse r = co_await api->_send("PUT", collaborationUrl(playlistId), body, {});
    const Result<Json> answer = socialAnswer(r);
    if (!answer) co_return Result<Unit>::failure(answer.error());
    co_return Unit{};
}

QCoro::Task<Result<Json>> SocialSharingService::searchUsers(QString userId, QString q) {
    auto api = VexaService::create();
    const Json query = {{"userId", toStd(userId)}, {"q", toStd(q)}};
    const HttpResponse r = co_await api->_send("GET", AppApiConfig::api(QStringLiteral("/mensajeria/usuarios"), query),
                                               std::nullopt, {});
    const Result<Json> answer = socialAnswer(r);
    if (!answer) co_return answer;
    const Json* users = json::present(*answer, "usuarios");
    co_return users && users->is_array() ? *users : Json::array();
}

QCoro::Task<Result<Json>> SocialSharingService::userGet(QString path, Json query) {
    const QString token = co_await VexaService::create()->getSavedToken();
    HttpRequest request;
    request.url = AppApiConfig::api(path, query);
    request.timeoutMs = kUserCallTimeoutMs;
    request.addHeader("Content-Type", "application/json");
    if (!token.isEmpty()) request.addHeader("Authorization", "Bearer " + token.toUtf8());
    const HttpResponse r = co_await Http::send(std::move(request));
    if (r.isTransportError()) co_return Result<Json>::failure(r.error);
    if (r.status == 401) co_return Result<Json>::failure(QStringLiteral("401: la sesión expiró."));
    if (r.status != 200)
        co_return Result<Json>::failure(QStringLiteral("Error del servidor social (HTTP ") + QString::number(r.status) +
                                        QStringLiteral(")"));
    const std::optional<Json> body = json::parse(r.body);
    if (!body || !body->is_object())
        co_return Result<Json>::failure(QStringLiteral("Respuesta no válida del servidor social."));
    if (body->contains("success") && (*body)["success"].is_boolean() && !(*body)["success"].get<bool>())
        co_return Result<Json>::failure(QStringLiteral("El servidor social rechazó la petición."));
    co_return *body;
}

QCoro::Task<Result<Json>> SocialSharingService::annualSummary(QString userId, std::optional<int> year) {
    Json query = {{"userId", userId.toStdString()}};
    if (year) query["anio"] = *year;
    Result<Json> reply = co_await userGet(QStringLiteral("/usuario/resumen-anual"), query);
    co_return reply;
}

QCoro::Task<Result<Json>> SocialSharingService::socialPendingCounts(QString userId) {
    const Json query = {{"userId", userId.toStdString()}};
    Result<Json> reply = co_await userGet(QStringLiteral("/social/pendientes"), query);
    co_return reply;
}
