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

    // A user's social profile as `userId` sees it (GET
    // "/social/perfiles/<target>" with userId and ligero "1", with the
    // session): the answer map, whose "perfil" holds the profile. Failures
    // as for publicShare.
    QCoro::Task<Result<Json>> socialProfile(QString userId, QString targetUserId);
    // Who may add songs to a playlist: the answer map with `modo` and
    // `colaboradores` (user maps with `username` and/or `userId`).
    QCoro::Task<Result<Json>> playlistCollaboration(QString userId, QString playlistId);
    // Saves the mode ("ninguna", "publica", "invitacion") and the invited users.
    QCoro::Task<Result<Unit>> updatePlaylistCollaboration(QString modo, QString playlistId, QString userId,
                                                          QStringList usuarios);
    // Users matching `q`: maps with `username`, `userId` or `id`, `nombre`.
    QCoro::Task<Result<Json>> searchUsers(QString userId, QString q);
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
