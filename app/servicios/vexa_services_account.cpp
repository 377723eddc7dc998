// Account and profile calls: sign-in, registration, recovery request, the
// profile fetch and the locally saved profile.
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "services/app_api_config.h"
#include "servicios/vexa_json_helpers.h"
#include "servicios/vexa_services.h"

using vexa_json::firstPresent;

namespace {
const QString kProfilePrefix = QStringLiteral("usuario_");
const QString kTelefonoKey = QStringLiteral("telefono");
// A server that accepts the connection and never answers must not leave the
// login screen spinning: sign-in, registration and recovery give up after
// this long with a time-out error (the slow-server message).
constexpr int kAccountTimeoutMs = 20000;

// The decoded body of an account answer: a JSON object, else the error that
// reaches the caller.
Result<Json> accountBody(const HttpResponse& r) {
    QString error;
    auto body = VexaService::_decodeJson(r, false, &error);
    if (!body) return Result<Json>::failure(error);
    if (!body->is_object()) return Result<Json>::failure(QStringLiteral("FormatException: respuesta inesperada"));
    return *body;
}

// A sign-in or registration the server could not handle (5xx) is its own
// failure, never a refusal of the user's credentials or account.
std::optional<QString> serverFailure(const HttpResponse& r) {
    if (r.status < 500) return std::nullopt;
    return QStringLiteral("ServerException: HTTP ") + QString::number(r.status);
}

// The "usuario" value: a map, or absent; anything else is an error.
Result<std::optional<Json>> userMapOf(const Json& body) {
    const Json* u = json::present(body, "usuario");
    if (!u) return std::optional<Json>();
    if (!u->is_object()) return Result<std::optional<Json>>::failure(QStringLiteral("FormatException: usuario inválido"));
    return std::optional<Json>(*u);
}

// A session that did not reach its stores is a failure the caller must see:
// reporting a sign-in would leave the user signed out at the next read.
QString sessionNotStored() { return VexaService::sessionNotSavedError(); }

// A user id counts only when its text is not blank; a list or a map is no
// id (its JSON text would become the signed-in user's id).
std::optional<QString> userIdText(const Json* v) {
    if (!v || v->is_structured()) return std::nullopt;
    const QString t = json::text(*v);
    if (t.trimmed().isEmpty()) return std::nullopt;
    return t;
}

// Longest values a session may keep. The token goes back as a header on
// every call and the names and profile into the preferences (the token into
// the keychain, whose bus refuses large messages): an answer with longer
// ones is a broken server, and nothing of it is stored.
constexpr qsizetype kMaxTokenBytes = 8 * 1024;
constexpr qsizetype kMaxNameChars = 256;
constexpr qsizetype kMaxProfileValueChars = 4096;

QString implausibleAnswer() { return QStringLiteral("FormatException: respuesta con valores de longitud imposible"); }

bool plausibleSession(const QString& token, const QString& userId, const QString& username, const Json* profile) {
    if (token.toUtf8().size() > kMaxTokenBytes || userId.size() > kMaxNameChars || username.size() > kMaxNameChars)
        return false;
    if (profile && profile->is_object())
        for (auto it = profile->begin(); it != profile->end(); ++it) {
            const bool name = it.key() == "username" || it.key() == "nombre";
            if (qsizetype(it.key().size()) > kMaxNameChars ||
                json::text(*it).size() > (name ? kMaxNameChars : kMaxProfileValueChars))
                return false;
        }
    return true;
}
}  // namespace

QCoro::Task<Result<bool>> VexaService::login(QString username, QString password) {
    auto self = shared_from_this();
    loadSavedApiUrl();
    const Json body = {{"username", toStd(username)}, {"password", toStd(password)}};
    const HttpResponse r = co_await _send("POST", _api(QStringLiteral("/auth/login")), body, {.timeoutMs = kAccountTimeoutMs});
    if (r.isTransportError()) co_return Result<bool>::failure(r.error);
    if (auto failed = serverFailure(r)) co_return Result<bool>::failure(*failed);
    if (r.status != 200) co_return false;
    const Result<Json> parsed = accountBody(r);
    if (!parsed) co_return Result<bool>::failure(parsed.error());
    const Json& answer = *parsed;
    const auto user = userMapOf(answer);
    if (!user) co_return Result<bool>::failure(user.error());
    // An answer that says it failed, or names no user, signs nobody in.
    if (const Json* s = json::present(answer, "success"); s && s->is_boolean() && !s->get<bool>()) co_return false;
    const Json empty = Json::object();
    const Json& userMap = user->value_or(empty);
    std::optional<QString> userId = userIdText(firstPresent(answer, {"userId", "user_id"}));
    if (!userId) userId = userIdText(json::present(userMap, "userId"));
    if (!userId) {
        VWARN << "❌ Inicio de sesión sin id de usuario";
        co_return false;
    }
    QString name = username;
    if (auto n = json::textOf(userMap, "username"))
        name = *n;
    else if (auto n2 = json::textOf(userMap, "nombre"))
        name = *n2;
    const QString newToken = json::textOf(answer, "token").value_or(QString());
    if (!plausibleSession(newToken, *userId, name, &userMap)) {
        VWARN << "❌ Inicio de sesión con valores demasiado largos: no se guarda nada";
        co_return Result<bool>::failure(implausibleAnswer());
    }
    const bool stored = co_await saveAuth(newToken, *userId);
    if (!stored) co_return Result<bool>::failure(sessionNotStored());
    saveAuthUsername(name);
    if (*user)
        replaceUserProfile(**user);
    else
        replaceUserProfile(Json{{"username", toStd(username)}, {"userId", toStd(*userId)}});
    co_return true;
}

QCoro::Task<Result<bool>> VexaService::registerUser(QString username, QString password, QString telefono) {
    auto self = shared_from_this();
    loadSavedApiUrl();
    const Json body = {{"username", toStd(username)}, {"password", toStd(password)}, {"telefono", toStd(telefono)}};
    const HttpResponse r = co_await _send("POST", _api(QStringLiteral("/auth/register")), body, {.timeoutMs = kAccountTimeoutMs});
    if (r.isTransportError()) co_return Result<bool>::failure(r.error);
    if (auto failed = serverFailure(r)) co_return Result<bool>::failure(*failed);
    if (r.status != 200) co_return false;
    const Result<Json> parsed = accountBody(r);
    if (!parsed) co_return Result<bool>::failure(parsed.error());
    const Json& answer = *parsed;
    if (!vexa_json::isTrue(answer, "success")) co_return vexa_json::isTrue(answer, "ok");
    const auto user = userMapOf(answer);
    if (!user) co_return Result<bool>::failure(user.error());
    const Json empty = Json::object();
    std::optional<QString> userId = userIdText(json::present(answer, "userId"));
    if (!userId) userId = userIdText(json::present(user->value_or(empty), "userId"));
    if (!userId) {
        VWARN << "❌ Registro sin id de usuario";
        co_return false;
    }
    const QString newToken = json::textOf(answer, "token").value_or(QString());
    if (!plausibleSession(newToken, *userId, username, *user ? &**user : nullptr)) {
        VWARN << "❌ Registro con valores demasiado largos: no se guarda nada";
        co_return Result<bool>::failure(implausibleAnswer());
    }
    const bool stored = co_await saveAuth(newToken, *userId);
    if (!stored) co_return Result<bool>::failure(sessionNotStored());
    saveAuthUsername(username);
    if (*user)
        replaceUserProfile(**user);
    else
        replaceUserProfile(
            Json{{"username", toStd(username)}, {"telefono", toStd(telefono)}, {"userId", toStd(*userId)}});
    co_return true;
}

QCoro::Task<Result<std::optional<QString>>> VexaService::solicitarCodigoRecuperacion(QString telefono) {
    auto self = shared_from_this();
    using R = Result<std::optional<QString>>;
    const Json body = {{"telefono", toStd(telefono)}};
    const HttpResponse r = co_await _send("POST", _api(QStringLiteral("/auth/recover")), body, {.timeoutMs = kAccountTimeoutMs});
    if (r.isTransportError()) co_return R::failure(r.error);
    if (r.status != 200) {
        // The body is not logged: it may carry a reset link or token.
        VWARN << "Recover error " + QString::number(r.status) << "(" << r.body.size() << "bytes)";
        co_return std::optional<QString>();
    }
    const Result<Json> parsed = accountBody(r);
    if (!parsed) co_return R::failure(parsed.error());
    for (const char* key : {"resetLink", "resetToken"})
        if (const Json* v = json::present(*parsed, key); v && v->is_string())
            co_return std::optional<QString>(fromStd(v->get<std::string>()));
    co_return std::optional<QString>();
}

bool VexaService::isOpenableResetLink(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (Http::isLoopbackHost(url.host())) return scheme == QLatin1String("https") || scheme == QLatin1String("http");
    const QString serviceHost = QUrl(AppApiConfig::serviceBaseUrl()).host();
    return scheme == QLatin1String("https") && !serviceHost.isEmpty() &&
           url.host().compare(serviceHost, Qt::CaseInsensitive) == 0;
}

QCoro::Task<Result<std::optional<Json>>> VexaService::fetchUserProfile(QString userId) {
    auto self = shared_from_this();
    using R = Result<std::optional<Json>>;
    if (userId.trimmed().isEmpty()) co_return std::optional<Json>();
    const QUrl url = _api(QStringLiteral("/usuario/perfil"), Json{{"userId", toStd(userId)}});
    const HttpResponse r = co_await _send("GET", url, std::nullopt, {});
    if (r.isTransportError()) co_return R::failure(r.error);
    if (r.status != 200) co_return std::optional<Json>();
    QString error;
    auto body = _decodeJson(r, false, &error);
    if (!body) co_return R::failure(error);
    if (const Json* u = json::present(*body, "usuario"); u && u->is_object()) co_return std::optional<Json>(*u);
    co_return std::optional<Json>();
}

void VexaService::replaceUserProfile(const Json& profile) {
    if (!profile.is_object()) return;
    // The saved profile is the signed-in user's, whole: nothing of an
    // earlier user (a phone, a registration date, a premium flag) stays.
    auto& prefs = PreferencesStore::instance();
    for (const QString& key : prefs.keys()) {
        if (key.startsWith(kProfilePrefix)) prefs.remove(key);
    }
    prefs.remove(kTelefonoKey);
    saveUserProfile(profile);
}

void VexaService::saveUserProfile(const Json& profile) {
    if (!profile.is_object()) return;
    auto& prefs = PreferencesStore::instance();
    for (auto it = profile.begin(); it != profile.end(); ++it) {
        if (it->is_null()) continue;
        prefs.setString(kProfilePrefix + fromStd(it.key()), json::text(*it));
    }
    if (auto t = json::textOf(profile, "telefono")) prefs.setString(kTelefonoKey, *t);
}

Json VexaService::getSavedUserProfile() const {
    auto& prefs = PreferencesStore::instance();
    auto saved = [&prefs](const QString& key) { return prefs.getString(key); };
    Json out = Json::object();
    out["username"] = toStd(saved(QStringLiteral("username"))
                                .value_or(saved(kProfilePrefix + QStringLiteral("username")).value_or(QString())));
    out["telefono"] =
        toStd(saved(kTelefonoKey).value_or(saved(kProfilePrefix + QStringLiteral("telefono")).value_or(QString())));
    for (const char* key : {"nombre", "correo", "pais", "ciudad"})
        out[key] = toStd(saved(kProfilePrefix + QLatin1String(key)).value_or(QString()));
    return out;
}
