#include "platform/json.h"

#include <QUtf8StringView>
#include <cmath>
#include <limits>

namespace json {

const Json* present(const Json& map, const char* key) {
    if (!map.is_object()) return nullptr;
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return nullptr;
    return &*it;
}

QString text(const Json& v) {
    if (v.is_string()) return fromStd(v.get<std::string>());
    // A null is no text: it reads as absent, never as the word "null".
    if (v.is_null()) return QString();
    if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.is_number_integer()) return QString::number(v.get<qint64>());
    if (v.is_number_unsigned()) return QString::number(v.get<quint64>());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d)) + QStringLiteral(".0");
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    // A container's JSON text; invalid UTF-8 inside is replaced, not thrown on.
    return QString::fromUtf8(dump(v));
}

std::optional<QString> textOf(const Json& map, const char* key) {
    if (auto* v = present(map, key)) return text(*v);
    return std::nullopt;
}

std::optional<qint64> toInt(const Json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    if (v.is_number_unsigned()) {
        const quint64 u = v.get<quint64>();
        return u > static_cast<quint64>(kMax) ? kMax : static_cast<qint64>(u);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        // Reals outside the 64-bit range saturate instead of wrapping
        // (converting them directly is undefined).
        const double t = std::trunc(d);
        if (t >= 9223372036854775807.0) return kMax;
        if (t <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(t);
    }
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = fromStd(v.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

std::optional<double> toReal(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = fromStd(v.get<std::string>()).trimmed().toDouble(&ok);
        if (ok) return d;
    }
    return std::nullopt;
}

namespace {
// Copying, printing and comparing a value recurse once per level of nesting,
// so a document nested thousands deep (a hostile answer or a damaged file)
// would overflow the stack long after it was parsed. Real data is a few
// levels deep; deeper text is refused as not JSON.
constexpr int kMaxNesting = 256;

bool nestedTooDeep(const QByteArray& text) {
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}
}  // namespace

std::optional<Json> parse(const QByteArray& utf8) {
    if (nestedTooDeep(utf8)) return std::nullopt;
    Json j = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (!j.is_discarded()) return j;
    // A text with a malformed UTF-8 byte (one person's name) spoils that
    // text only: each bad byte becomes a replacement character and the
    // document is read again. Outside a text such a byte is a syntax error
    // either way.
    if (QUtf8StringView(utf8).isValidUtf8()) return std::nullopt;
    const QByteArray mended = QString::fromUtf8(utf8).toUtf8();
    j = Json::parse(mended.constBegin(), mended.constEnd(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<Json> parse(const QString& text) { return parse(text.toUtf8()); }

QByteArray dump(const Json& v) {
    return QByteArray::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString dumpText(const Json& v) { return QString::fromUtf8(dump(v)); }

Json fromStringList(const QStringList& list) {
    Json a = Json::array();
    for (const auto& s : list) a.push_back(toStd(s));
    return a;
}

}  // namespace json
