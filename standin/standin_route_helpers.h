// Small readers shared by the stand-in's route families.
#pragma once

#include "standin_catalogue.h"
#include "standin_server.h"

#include <QList>
#include <QString>
#include <optional>

namespace standin {

// The user a request speaks for: "userId"/"user_id"/"usuario_id" in the
// query, else in the JSON body.
QString requestUserId(const StandinRequest& r);
// An integer from a JSON value (integer, or text holding one).
std::optional<qint64> intOf(const Json& v);
std::optional<qint64> intOf(const QString& text);
// The catalogue songs of a list of ids, in order.
Json songsJson(const StandinCatalogue& c, const QList<qint64>& ids);
Json toArray(const QList<Json>& items);
// Integer query parameter, or the fallback when absent or unreadable.
int intQuery(const StandinRequest& r, const QString& key, int fallback);
// 400 {"success": false, "error": message}.
StandinReply badRequest(const QString& message);
StandinReply ok(Json extra = Json::object());  // {"success": true, ...extra}

// The text fields and file parts of a multipart/form-data body.
struct FormPart {
    QString name, fileName;
    QByteArray contentType;  // of the part; empty when it declares none
    QByteArray data;
};
QList<FormPart> parseMultipart(const StandinRequest& r);

}  // namespace standin
