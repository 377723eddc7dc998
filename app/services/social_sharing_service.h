#pragma once
#include "platform/json.h"
#include "platform/result.h"

#include <QCoro/QCoroTask>
#include <QString>

// The social service's client for shared links: stateless, a new instance
// per use.
class SocialSharingService {
public:
    static constexpr int kMaxTokenLength = 128;
    static inline const QString kFallbackError = QStringLiteral("No se pudo abrir lo compartido.");

    // True for a share token this client will put into a request: 1 to 128
    // letters, digits, "_" or "-".
    static bool isValidShareToken(const QString& token);

    // The public data of a shared item (the answer map; the item is under
    // "enlace"), read without the user's session. A refused session, a
    // failed status, a body that is not a JSON object or "success" false
    // fail with a Spanish message (the server's "error" text when it sends
    // one); transport failures keep their own text.
    QCoro::Task<Result<Json>> publicShare(QString token);

    // The yearly listening summary of the signed-in user ("disponible",
    // "resumen", "resumenAnterior", "aniosDisponibles", "version", "nuevo");
    // `year` asks for one year. Fails like the calls below.
    QCoro::Task<Result<Json>> annualSummary(QString userId, std::optional<int> year = std::nullopt);
    // The unread counts of the social badges ("mensajes", "actividad").
    QCoro::Task<Result<Json>> socialPendingCounts(QString userId);

    // The social calls carry the saved session. The server sets no time
    // limit for them; this client gives up after this long.
    static constexpr int kUserCallTimeoutMs = 20000;

private:
    // GET of a user-scoped path: a failed status, a body that is not a JSON
    // object, a refused session or "success" false fail with fixed wording.
    QCoro::Task<Result<Json>> userGet(QString path, Json query);
};
