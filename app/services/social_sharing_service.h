#pragma once
#include "platform/json.h"
#include "platform/result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

struct HttpResponse;

// The client of the social half of the service: conversations, reactions,
// activity, shares, people, profiles, the following feed, the account's
// social settings and the yearly review with its video.
//
// Stateless: create an instance whenever one is needed and drop it. Every
// request reads the base URL and the saved session again, so a sign-in or a
// sign-out counts from the next request of any instance.
//
// Every call answers its value or a failure whose text is Spanish: the
// server's `error`, one of the fixed texts below, or the HTTP client's own
// transport error unchanged (a time-out keeps "Timeout"). Callers word it
// for the user with `userErrorMessage`.
//
// Requests: `userId` (passed in by the caller, never read here) goes in the
// query of a GET, in the JSON body otherwise, as a form field of an upload.
// JSON requests carry "Content-Type: application/json"; all of them carry
// "Authorization: Bearer <token>" while a token is saved. `publicShare` and
// `playableSong` carry neither the user nor any header of ours. Every value
// put into a path is one percent-encoded segment; an empty one fails before
// any request. Every request has a time limit (kCallTimeoutMs).
//
// Lists are the JSON objects under one key of the answer (a missing or null
// key: empty; entries that are not objects are dropped; a key of another
// shape: the invalid-answer failure).
class SocialSharingService {
public:
    // Fixed failure texts.
    static inline const QString kSessionExpired =
        QStringLiteral("Tu sesión venció. Cierra sesión e inicia nuevamente para compartir.");
    static inline const QString kRequestFailed = QStringLiteral("No se pudo completar la solicitud");
    static inline const QString kChatImageUnreadable = QStringLiteral("No se pudo leer la imagen seleccionada");
    static inline const QString kProfileImageUnreadable = QStringLiteral("No se pudo leer la imagen");
    static inline const QString kInvalidShareToken = QStringLiteral("Enlace no válido.");
    static inline const QString kMissingId = QStringLiteral("Falta el identificador de la solicitud.");
    static inline const QString kNotAVideo = QStringLiteral("El servidor no envió un video.");
    static inline const QString kVideoNotSaved = QStringLiteral("No se pudo guardar el video.");
    // "El servidor devolvió una respuesta inválida (<status>). Intenta nuevamente."
    static QString invalidAnswer(int status);

    // The server sets no limit; a hung call ends after this long with the
    // HTTP client's time-out error (the slow-server sentence).
    static constexpr int kCallTimeoutMs = 20000;
    // Uploads and the video: per chunk of the body, and for the whole upload.
    static constexpr int kTransferTimeoutMs = 60000;
    // The largest yearly video accepted.
    static constexpr qint64 kMaxVideoBytes = 256LL * 1024 * 1024;

    static constexpr int kMaxTokenLength = 128;
    // True for a share token this client will put into a request: 1 to 128
    // letters, digits, "_" or "-".
    static bool isValidShareToken(const QString& token);

    // The answer rule of every call: a 401 fails with the answer's `error` or
    // kSessionExpired; a body that is not a JSON object with invalidAnswer;
    // a status of 400 or more, or `success` exactly false, with `error` or
    // kRequestFailed; otherwise the object.
    static Result<Json> decode(const HttpResponse& response);

    // ---- Conversations and messages
    // GET /mensajeria/conversaciones (`q` = the trimmed query, when any):
    // `conversaciones`, `noLeidos`.
    QCoro::Task<Result<Json>> conversations(QString userId, QString query);
    // GET /mensajeria/conversacion/<other>: `mensajes`, `usuario`, `racha`.
    QCoro::Task<Result<Json>> conversation(QString userId, QString otherUserId);
    // POST {userId, mensaje (trimmed), respondeAId (when given)}: `mensaje`, `racha`.
    QCoro::Task<Result<Json>> sendMessage(QString text, QString otherUserId, std::optional<qint64> replyToId,
                                          QString userId);
    // Multipart POST to the same path: fields userId, mensaje (trimmed
    // caption, when any), respondeAId; the file part "archivo" is the file at
    // `filePath` when given, else `bytes`, under `fileName`. Neither: fails
    // with kChatImageUnreadable before any request.
    QCoro::Task<Result<Json>> sendMessageImage(std::optional<QByteArray> bytes, QString caption, QString fileName,
                                               QString otherUserId, QString filePath,
                                               std::optional<qint64> replyToId, QString userId);
    // POST /mensajeria/<message>/reacciones {userId, tipo, activa}: the
    // message's reaction counters (`reacciones`).
    QCoro::Task<Result<Json>> reactToMessage(bool active, qint64 messageId, QString kind, QString userId);
    // GET /mensajeria/usuarios, `q` unchanged (left out when empty): `usuarios`.
    QCoro::Task<Result<Json>> searchUsers(QString userId, QString query);

    // ---- Activity and badges
    QCoro::Task<Result<Json>> socialActivity(QString userId);  // `actividad`, `noLeidas`
    QCoro::Task<Result<Unit>> markSocialActivityRead(QString userId);
    QCoro::Task<Result<Json>> socialPendingCounts(QString userId);  // `mensajes`, `actividad`

    // ---- Shares
    struct ShareOptions {
        std::optional<QString> message;
        int previewStartSeconds = 0;  // songs only; limited to 0..86400
        std::optional<QString> recipient;
        std::optional<int> year;
    };
    // POST /compartir {userId, tipo, referenciaId (unchanged), destinatario,
    // mensaje (trimmed, when not blank), anio, previewInicioSegundos (kind
    // "cancion" only)}: `enlace`, and for a share to a person `mensaje`, `racha`.
    QCoro::Task<Result<Json>> createShare(const Json& referenceId, const QString& kind, const QString& userId,
                                          const ShareOptions& options);
    QCoro::Task<Result<Json>> createShare(const Json& referenceId, const QString& kind, const QString& userId);
    // GET /compartir/<token>/datos, no session: the answer, whose `enlace`
    // is the share. A token outside isValidShareToken fails before any request.
    QCoro::Task<Result<Json>> publicShare(QString token);
    // GET /canciones/<id>/media-token?compatible=1, no session; the id is
    // the map's `id`, else its `songId` (neither: kMissingId, no request).
    // A copy of the song with `audio_url`, `audio_format` ("mp3" when none),
    // `mime_type` ("audio/mpeg" when none) and, unless it had one,
    // `portada_url` from the answer.
    QCoro::Task<Result<Json>> playableSong(Json song);
    // The song's `mime_type` (trimmed), else the type of its `audio_format`;
    // none for an unknown format.
    static std::optional<QString> audioMimeType(const Json& song);

    // ---- People and profiles
    QCoro::Task<Result<Json>> searchPublicProfiles(QString userId, QString query);  // `perfiles`
    // GET /social/perfiles/<target>?ligero=1: `perfil`, `recompensas`.
    QCoro::Task<Result<Json>> socialProfile(QString userId, QString targetUserId);
    // The first 20 `items` of kind "compartidos", "favoritos" or
    // "playlists"; a server without the endpoint (404) gives the matching
    // list of the full profile (`contenido`, `favoritos`, `playlists`).
    QCoro::Task<Result<Json>> socialProfileContent(QString userId, QString targetUserId, QString kind);
    // Kind "seguidores" or "seguidos": `usuarios`.
    QCoro::Task<Result<Json>> socialProfileRelationships(QString userId, QString targetUserId, QString kind);
    // True only when the answer's `siguiendo` is the boolean true.
    QCoro::Task<Result<bool>> followUser(QString userId, QString targetUserId, bool follow);
    // Action "solicitar", "cancelar", "aceptar" or "eliminar": the answer's
    // `amistad` map (empty when missing).
    QCoro::Task<Result<Json>> updateFriendship(QString userId, QString targetUserId, QString action);
    static QString friendshipAction(const Json& amistad);  // the action the current state offers

    // ---- The signed-in user's profile and account
    // PUT /social/mi-perfil {userId, then every field in order}.
    QCoro::Task<Result<Unit>> updateSocialProfile(const QString& userId, const Json& fields);
    // Multipart POST /social/mi-perfil/media/<kind> ("avatar", "portada"):
    // the answer's `url` ("" when none). Neither path nor bytes:
    // kProfileImageUnreadable; empty bytes go as an empty file.
    QCoro::Task<Result<QString>> uploadSocialProfileImage(std::optional<QByteArray> bytes, QString fileName,
                                                          QString kind, QString filePath, QString userId);
    QCoro::Task<Result<bool>> updateSocialPrivacy(QString userId, bool showFollowing);  // answer's `mostrarSeguidos`
    QCoro::Task<Result<Json>> updateVisibleName(QString userId, QString name);

    // ---- Feed and publications
    QCoro::Task<Result<Json>> socialFeed(QString userId);  // `publicaciones`
    // POST /social/publicaciones {userId, tipo, referenciaId, texto (as
    // given), audiencia "seguidores"}.
    QCoro::Task<Result<Unit>> publishContent(qint64 referenceId, QString text, QString kind, QString userId);
    QCoro::Task<Result<Unit>> deletePublication(QString userId, QString publicationId);  // DELETE with {userId}
    QCoro::Task<Result<bool>> likePublication(QString userId, qint64 publicationId, bool like);  // answer's `meGusta`
    QCoro::Task<Result<Json>> publicationComments(QString userId, QString publicationId);  // `comentarios`
    QCoro::Task<Result<Unit>> commentPublication(QString userId, QString publicationId, QString text);
    QCoro::Task<Result<Unit>> deletePublicationComment(QString userId, QString publicationId, qint64 commentId);

    // ---- Playlists
    QCoro::Task<Result<Json>> socialPlaylistDetail(QString userId, qint64 playlistId);  // `playlist` ({} when none)
    // `modo` and `colaboradores`.
    QCoro::Task<Result<Json>> playlistCollaboration(QString userId, QString playlistId);
    // Mode "ninguna", "publica" or "invitacion" and the invited user names.
    QCoro::Task<Result<Unit>> updatePlaylistCollaboration(QString modo, QString playlistId, QString userId,
                                                          QStringList usuarios);

    // ---- Yearly review
    // `disponible`, `resumen`, `resumenAnterior`, `aniosDisponibles`,
    // `version`, `nuevo`; `year` asks for one year.
    QCoro::Task<Result<Json>> annualSummary(QString userId, std::optional<int> year = std::nullopt);
    QCoro::Task<Result<Unit>> markAnnualSeen(QString userId, int year);
    // `status` ("rendering", "ready", ...), progress, `error`.
    QCoro::Task<Result<Json>> startAnnualVideo(QString userId, int year);
    QCoro::Task<Result<Json>> annualVideoStatus(QString userId, int year);
    // Streams the video into videoFolder()/"Mi-<year>-en-Vexa-Rodiz.mp4"
    // (owner-only folder, written whole or not at all) and answers its path.
    // A status above 399 fails with the answer rule; a body that is not a
    // video (by its type or an MP4 signature) fails with kNotAVideo; a
    // symbolic link at the target, a cut or hung transfer leave no file.
    QCoro::Task<Result<QString>> downloadAnnualVideo(QString userId, int year);
    static QString videoFileName(int year);
    // The owner-only folder of the downloaded videos (made when missing).
    static QString videoFolder();
    // Deletes the videos an earlier run left behind; called once at start-up.
    static void removeLeftoverVideos();
    static void setVideoFolderForTests(const QString& folder);  // empty: the default
};
