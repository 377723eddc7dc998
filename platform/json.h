#pragma once
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

// Maps that are built, stored or sent keep their key order.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString fromStd(const std::string& s) { return QString::fromStdString(s); }

namespace json {
// The value under key when the key exists and is not null.
const Json* present(const Json& map, const char* key);
// "Text of a value": a string as it is, numbers in decimal, true/false,
// no text (an empty string) for null, other values in their JSON text.
QString text(const Json& v);
// Text of the first present key, or nullopt.
std::optional<QString> textOf(const Json& map, const char* key);
// Integer rule: an integer as it is; a real truncated toward zero; a text
// parsed as an integer (surrounding blanks and a sign allowed, a fraction is
// not); anything else nullopt.
std::optional<qint64> toInt(const Json& v);
// A real, an integer as a real, a text parsed as a real; else nullopt.
std::optional<double> toReal(const Json& v);
// Parses text as ordered JSON; nullopt when it is not JSON or is nested
// more than 256 levels deep.
std::optional<Json> parse(const QByteArray& utf8);
std::optional<Json> parse(const QString& text);
QByteArray dump(const Json& v);
QString dumpText(const Json& v);
Json fromStringList(const QStringList& list);
}  // namespace json
