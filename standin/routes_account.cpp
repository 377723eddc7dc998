// Account endpoints: sign-in, registration, recovery request and profile.
#include "standin_catalogue.h"
#include "standin_route_helpers.h"
#include "standin_routes.h"
#include "standin_server.h"

#include <QRandomGenerator>

using namespace standin;

namespace {
// A missing field and one that is not a string both read as empty, so {"username": 5} is treated
// like a body without a username.
QString bodyText(const Json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The shared reply of login and registration. The id goes out as text, 42 as "42", and the token
// is issued for that same text. The record must have a numeric "id". It may also hold the
// password, so publicUser() supplies what is sent.
StandinReply signedIn(StandinServer& server, const Json& user) {
    const QString id = QString::number(user.at("id").get<qint64>());
    return StandinReply::json(Json{{"success", true},
                                   {"token", server.issueToken(id).toStdString()},
                                   {"userId", id.toStdString()},
                                   {"usuario", StandinCatalogue::publicUser(user)}});
}
}  // namespace

// The handlers run long after this function has returned and hold the server by reference, so it
// must outlive them.
void registerAccountRoutes(StandinServer& server) {
    server.on("POST", QStringLiteral("/api/v3/auth/login"), [&server](StandinRequest& r) {
        // A body that gives no JSON becomes an empty object and meets the same checks as one with
        // its fields missing.
        const Json body = r.json().value_or(Json::object());
        const auto user = server.catalogue().checkCredentials(bodyText(body, "username"), bodyText(body, "password"));
        if (!user)
            return StandinReply::json(Json{{"success", false}, {"message", "Usuario o contraseña incorrectos"}}, 401);
        return signedIn(server, *user);
    });

    server.on("POST", QStringLiteral("/api/v3/auth/register"), [&server](StandinRequest& r) {
        const Json body = r.json().value_or(Json::object());
        const QString username = bodyText(body, "username").trimmed();
        const QString password = bodyText(body, "password");
        // The name is trimmed before this test, the password is not, so blanks count towards its
        // six characters: "abcde" is refused, "abc de" passes.
        if (username.isEmpty() || password.size() < 6)
            return badRequest(QStringLiteral("Usuario o contraseña inválidos"));
        Json user = {{"username", username.toStdString()},
                     {"email", (username + QStringLiteral("@registro.example")).toStdString()},
                     {"password", password.toStdString()},
                     {"nombre", username.toStdString()},
                     {"telefono", bodyText(body, "telefono").toStdString()}};
        const qint64 id = server.catalogue().addUser(user);
        // A negative id means nothing was added. The refusal shows in the body's "success" and
        // "ok"; unlike login, no error status is passed.
        if (id < 0)
            return StandinReply::json(Json{{"success", false}, {"ok", false}, {"message", "El usuario ya existe"}});
        // Read back from the catalogue because signedIn() needs the "id", which the object built
        // above was not given here.
        return signedIn(server, *server.catalogue().userById(id));
    });

    // A reset link for a known phone number.
    server.on("POST", QStringLiteral("/api/v3/auth/recover"), [&server](StandinRequest& r) {
        const QString phone = bodyText(r.json().value_or(Json::object()), "telefono").trimmed();
        for (const Json& u : server.catalogue().users()) {
            // Users without a phone read as empty too, so an empty request would match the first
            // of them if it were not skipped.
            if (phone.isEmpty() || bodyText(u, "telefono") != phone)
                continue;
            const QString token = QString::number(QRandomGenerator::system()->generate64(), 16);
            return StandinReply::json(
                Json{{"success", true},
                     {"resetLink", (server.baseUrl() + QStringLiteral("/restablecer?token=") + token).toStdString()}});
        }
        return StandinReply::json(Json{{"success", false}, {"message", "Teléfono no registrado"}}, 404);
    });

    server.on("GET", QStringLiteral("/api/v3/usuario/perfil"), [&server](StandinRequest& r) {
        const QString userId = requestUserId(r);
        // Checked before the lookup, so a caller without authorization gets the same answer
        // whether or not the user exists.
        if (!server.isAuthorizedFor(r, userId))
            return StandinServer::unauthorized();
        const auto id = intOf(userId);
        // An id that is not a number yields no user and ends in the same not-found reply as an
        // unknown one.
        const auto user = id ? server.catalogue().userById(*id) : std::nullopt;
        if (!user)
            return StandinReply::notFound();
        return ok(Json{{"usuario", StandinCatalogue::publicUser(*user)}});
    });
}
