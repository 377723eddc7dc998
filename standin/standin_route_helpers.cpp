/*
 * Reads loosely typed request data into plain values and builds the common JSON replies for the
 * route families. The functions keep no state between calls. Input that is absent or unreadable
 * comes back as an empty value or the caller's fallback, so each route decides whether that is an
 * error.
 */
#include "standin_route_helpers.h"

#include <QRegularExpression>

namespace standin {

// The first name present in the query wins, even with an empty value, and the body is then not
// read. In the body, a null or a value that is neither text nor an integer is passed over for the
// next name.
QString requestUserId(const StandinRequest& r) {
    for (const char* key : {"userId", "user_id", "usuario_id"})
        if (r.hasQuery(QLatin1String(key)))
            return r.queryValue(QLatin1String(key));
    if (auto body = r.json(); body && body->is_object()) {
        for (const char* key : {"userId", "user_id", "usuario_id"}) {
            auto it = body->find(key);
            if (it == body->end() || it->is_null())
                continue;
            if (it->is_string())
                return QString::fromStdString(it->get<std::string>());
            if (it->is_number_integer())
                return QString::number(it->get<qint64>());
        }
    }
    return QString();
}

std::optional<qint64> intOf(const Json& v) {
    if (v.is_number_integer())
        return v.get<qint64>();
    // Text goes through the overload below, so " 42 " gives 42 while "4x" gives nothing. A
    // fractional JSON number also gives nothing.
    if (v.is_string())
        return intOf(QString::fromStdString(v.get<std::string>()));
    return std::nullopt;
}

std::optional<qint64> intOf(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

Json toArray(const QList<Json>& items) {
    // Starting from an explicit array makes an empty list serialize as [] and not as null.
    Json a = Json::array();
    for (const Json& j : items)
        a.push_back(j);
    return a;
}

Json songsJson(const StandinCatalogue& c, const QList<qint64>& ids) { return toArray(c.songsByIds(ids)); }

int intQuery(const StandinRequest& r, const QString& key, int fallback) {
    if (!r.hasQuery(key))
        return fallback;
    bool ok = false;
    const int v = r.queryValue(key).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

StandinReply badRequest(const QString& message) {
    return StandinReply::json(Json{{"success", false}, {"error", message.toStdString()}}, 400);
}

StandinReply ok(Json extra) {
    Json out = {{"success", true}};
    // The extra fields are merged last, so a "success" among them replaces the default one.
    if (extra.is_object())
        out.update(extra);
    return StandinReply::json(out);
}

// Walks from one delimiter to the next and takes what lies between as a part. The delimiter
// followed by "--" ends the list, and a part with no delimiter after it is left out, as is one
// without a blank line after its headers.
QList<FormPart> parseMultipart(const StandinRequest& r) {
    QList<FormPart> parts;
    const QByteArray type = r.header("Content-Type");
    const int at = type.indexOf("boundary=");
    if (at < 0)
        return parts;
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = r.body.indexOf(delimiter);
    static const QRegularExpression nameRe(QStringLiteral("name=\"([^\"]*)\""));
    static const QRegularExpression fileRe(QStringLiteral("filename=\"([^\"]*)\""));
    while (pos >= 0) {
        const qsizetype start = pos + delimiter.size();
        if (r.body.mid(start, 2) == "--")
            break;
        const qsizetype next = r.body.indexOf(delimiter, start);
        if (next < 0)
            break;
        // The four bytes taken off are the CRLF after this delimiter and the one before the next,
        // so the part's data keeps its exact length, which matters for binary uploads.
        const QByteArray chunk = r.body.mid(start + 2, next - start - 4);  // without CRLFs around
        const qsizetype headEnd = chunk.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            const QString head = QString::fromUtf8(chunk.left(headEnd));
            FormPart part;
            part.name = nameRe.match(head).captured(1);
            part.fileName = fileRe.match(head).captured(1);
            part.data = chunk.mid(headEnd + 4);
            static const QRegularExpression typeRe(QStringLiteral("(?im)^content-type:\\s*([^\\r\\n]*)"));
            part.contentType = typeRe.match(head).captured(1).trimmed().toUtf8();
            parts << part;
        }
        pos = next;
    }
    return parts;
}


}  // namespace standin
