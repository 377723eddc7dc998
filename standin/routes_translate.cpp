// A machine-translation endpoint in the common "translate" form:
// POST "/translate" with {"q", "source", "target", "format", "api_key"}
// answers {"translatedText": "[" + target + "] " + q}. The key must be the
// stand-in's test key "standin-translate-key" (403 otherwise); a body
// without a text "q" answers 400.
#include "standin_routes.h"
#include "standin_server.h"

void registerTranslateRoutes(StandinServer& server) {
    server.on("POST", QStringLiteral("/translate"), [](StandinRequest& r) {
        const std::optional<Json> body = r.json();
        if (!body || !body->is_object())
            return StandinReply::json(Json{{"error", "Invalid request"}}, 400);
        const auto key = body->find("api_key");
        if (key == body->end() || !key->is_string() || key->get<std::string>() != "standin-translate-key")
            return StandinReply::json(Json{{"error", "Invalid API key"}}, 403);
        const auto q = body->find("q");
        if (q == body->end() || !q->is_string())
            return StandinReply::json(Json{{"error", "Invalid request: missing q parameter"}}, 400);
        const auto target = body->find("target");
        const std::string t = target != body->end() && target->is_string() ? target->get<std::string>() : "en";
        return StandinReply::json(Json{{"translatedText", "[" + t + "] " + q->get<std::string>()}});
    });
}
