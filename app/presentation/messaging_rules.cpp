/*
 * Turns loosely structured JSON about people, conversations, streaks, reactions and shared songs
 * into the text and yes/no decisions of a chat interface. The small readers mapOf, listOf, intOf
 * and textAt answer a missing key or an unsuitable parent with an empty value or zero, so the
 * functions built on them can chain lookups and need only test for emptiness. Wording is chosen by
 * falling through fields in a fixed order until one has text, then to a fixed Spanish phrase. The
 * chat theme is the one choice stored here: its list index goes through PreferencesStore and is
 * brought into range when loaded.
 */
#include "presentation/messaging_rules.h"
#include "services/media_address.h"
#include "services/app_api_config.h"
#include "widgets/one_line_text.h"
#include "platform/preferences_store.h"

#include <QTextBoundaryFinder>
#include <QUrl>
#include <algorithm>

namespace messaging {

// Zero and negative counts give an empty string, meaning no badge. 99 is still written out, while
// 100 becomes "99+".
QString badgeText(qint64 count) {
    if (count <= 0) return QString();
    if (count >= 100) return QStringLiteral("99+");
    return QString::number(count);
}

// Returns an empty object when the parent or the value is not an object, so calls can be nested
// without checks between them, as conversationPreview does.
Json mapOf(const Json& parent, const char* key) {
    if (!parent.is_object()) return Json::object();
    auto it = parent.find(key);
    return it != parent.end() && it->is_object() ? *it : Json::object();
}

Json listOf(const Json& parent, const char* key) {
    if (!parent.is_object()) return Json::array();
    auto it = parent.find(key);
    return it != parent.end() && it->is_array() ? *it : Json::array();
}

// Zero stands for a missing key and an unconvertible value as well as a real 0; use messageId's
// optional style where that difference matters.
qint64 intOf(const Json& parent, const char* key) {
    if (!parent.is_object()) return 0;
    auto it = parent.find(key);
    if (it == parent.end()) return 0;
    return json::toInt(*it).value_or(0);
}

namespace {
QString textAt(const Json& map, const char* key) {
    if (!map.is_object()) return QString();
    auto it = map.find(key);
    return it == map.end() ? QString() : json::text(*it);
}
}  // namespace

// The username stands in when userId gives no text, so the result is not necessarily a userId.
QString personId(const Json& person) {
    const QString id = textAt(person, "userId");
    return id.isEmpty() ? textAt(person, "username") : id;
}

// The fallback is returned exactly as passed in; only names read from the JSON go through
// one_line.
QString displayName(const Json& person, const QString& fallback) {
    // Another person's name is shown in one line wherever it goes.
    const QString name = textAt(person, "nombre");
    if (!name.isEmpty()) return one_line::text(name);
    const QString user = textAt(person, "username");
    return user.isEmpty() ? fallback : one_line::text(user);
}

QString initialOf(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("♪");
    // Cuts at a grapheme boundary, because left(1) would split a surrogate pair or drop a
    // combining accent: "e" plus a combining acute is two QChars but one initial.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

Preview conversationPreview(const Json& entry) {
    const Json last = mapOf(entry, "ultimoMensaje");
    const Json link = mapOf(last, "enlace");
    Preview p;
    p.playlist = textAt(link, "tipo") == QLatin1String("playlist");
    p.text = textAt(mapOf(link, "contenido"), "titulo");
    // The link's title wins over the message text, and the fixed phrase comes last, so the preview
    // always has text.
    if (p.text.isEmpty()) p.text = textAt(last, "mensaje");
    if (p.text.isEmpty()) p.text = p.playlist ? QStringLiteral("Playlist compartida") : QStringLiteral("Cancion compartida");
    // Added after the text is settled, so the prefix cannot hide an empty title from the checks
    // above. A sent playlist with neither title nor message reads "Tu: Playlist compartida".
    if (textAt(last, "direccion") == QLatin1String("enviado")) p.text.prepend(QStringLiteral("Tu: "));
    return p;
}

QString rowStreakMark(const Json& streak) {
    const qint64 days = streakDays(streak);
    // A streak shows from the second day on: 1 gives an empty string, 2 gives "🔥 2".
    return days > 1 ? QStringLiteral("🔥 %1").arg(days) : QString();
}

QString activityAction(const QString& kind) {
    if (kind == QLatin1String("seguimiento")) return QStringLiteral("comenzo a seguirte");
    if (kind == QLatin1String("comentario")) return QStringLiteral("comento lo que compartiste");
    if (kind == QLatin1String("favorito")) return QStringLiteral("agrego tu cancion a favoritos");
    // Every kind not matched above, unknown ones included, gets the like wording.
    return QStringLiteral("le dio Me gusta a lo que compartiste");
}

qint64 streakDays(const Json& streak) { return intOf(streak, "actual"); }

QString titleStreakLine(const Json& streak) {
    const qint64 days = streakDays(streak);
    return days > 1 ? QStringLiteral("🔥 Racha de %1 dias").arg(days) : QString();
}

QString bannerDaysLine(const Json& streak) {
    return QStringLiteral("%1 días compartiendo música").arg(streakDays(streak));
}

QString bannerNextLine(const Json& streak) {
    // Having no "proximo" object is read as having nothing left to unlock. sheetNextLine meets the
    // same condition with an empty string instead.
    if (!streak.is_object() || !streak.contains("proximo") || !streak["proximo"].is_object())
        return QStringLiteral("Nivel máximo desbloqueado");
    const Json next = streak["proximo"];
    return json::text(next.value("faltan", Json())) + QStringLiteral(" días para ") + textAt(next, "nombre");
}

QString accessoryLabel(const Json& streak) {
    // An absent or null accessory keeps this default and shows as "CHISPA"; an explicit "ninguno"
    // shows the sparkle instead.
    QString accessory = QStringLiteral("chispa");
    if (streak.is_object() && streak.contains("accesorioActivo") && !streak["accesorioActivo"].is_null())
        accessory = json::text(streak["accesorioActivo"]);
    if (accessory == QLatin1String("ninguno")) return QStringLiteral("✨");
    return accessory.toUpper();
}

QString sheetNextLine(const Json& streak) {
    if (!streak.is_object() || !streak.contains("proximo") || !streak["proximo"].is_object()) return QString();
    QString name = textAt(streak["proximo"], "nombre");
    if (name.isEmpty()) name = QStringLiteral("nuevo efecto");
    return QStringLiteral("Siguiente desbloqueo: ") + name;
}

// The position in this list is what saveTheme stores, so reordering entries changes the look of
// chats already set. Colours are written as 0xAARRGGBB, all fully opaque.
const QList<ChatTheme>& chatThemes() {
    static const QList<ChatTheme> themes = {
        {QStringLiteral("Noche"), QColor::fromRgba(0xFF08090E)},
        {QStringLiteral("Azul profundo"), QColor::fromRgba(0xFF10152A)},
        {QStringLiteral("Atardecer"), QColor::fromRgba(0xFF21101C)},
        {QStringLiteral("Verde bosque"), QColor::fromRgba(0xFF10231F)},
    };
    return themes;
}

// The upper bound 3 is the last index of chatThemes and must change with that list. Clamping
// happens in 64 bits before narrowing, so a huge stored value becomes 3 rather than wrapping; -1
// becomes 0.
int clampTheme(qint64 index) { return int(std::clamp<qint64>(index, 0, 3)); }

QString themeKey(const QString& otherUserId) { return QStringLiteral("chat_theme_") + otherUserId; }

// No stored choice gives theme 0, and a stored index outside the list is clamped, so the result
// can index chatThemes directly.
int loadTheme(const QString& otherUserId) {
    return clampTheme(PreferencesStore::instance().getInt(themeKey(otherUserId)).value_or(0));
}

void saveTheme(const QString& otherUserId, int index) { PreferencesStore::instance().setInt(themeKey(otherUserId), index); }

// Each kind here has its own branch in reactionSign; one added only here would show the default
// sparkle.
const QStringList& reactionKinds() {
    static const QStringList kinds = {QStringLiteral("corazon"), QStringLiteral("risa"), QStringLiteral("sorpresa"),
                                      QStringLiteral("aplauso"), QStringLiteral("fuego")};
    return kinds;
}

QString reactionSign(const QString& kind) {
    if (kind == QLatin1String("corazon")) return QStringLiteral("❤️");
    if (kind == QLatin1String("risa")) return QStringLiteral("😂");
    if (kind == QLatin1String("sorpresa")) return QStringLiteral("😮");
    if (kind == QLatin1String("aplauso")) return QStringLiteral("👏");
    if (kind == QLatin1String("fuego")) return QStringLiteral("🔥");
    return QStringLiteral("✨");
}

// False only when a counter of this kind has "mio" set to boolean true, meaning the user's
// reaction is already there. A counter holding only other people's reactions does not stop the
// scan, and no counters at all gives true.
bool reactionAdds(const Json& message, const QString& kind) {
    for (const Json& counter : listOf(message, "reacciones")) {
        if (!counter.is_object() || textAt(counter, "tipo") != kind) continue;
        auto mine = counter.find("mio");
        if (mine != counter.end() && mine->is_boolean() && mine->get<bool>()) return false;
    }
    return true;
}

// Empty when the id is missing or cannot be converted, which keeps "no id" apart from an id of 0.
std::optional<qint64> messageId(const Json& message) {
    if (!message.is_object() || !message.contains("id")) return std::nullopt;
    return json::toInt(message["id"]);
}

bool isMine(const Json& message) { return textAt(message, "direccion") == QLatin1String("enviado"); }

QString quoteText(const Json& answered) {
    QString t = textAt(answered, "mensaje");
    if (t.isEmpty()) t = textAt(answered, "tipo");
    return t.isEmpty() ? QStringLiteral("Mensaje") : t;
}

// Same order as quoteText, message then type, but with "Conteudo"-free wording of its own: the
// last resort here is "Contenido".
QString replyBannerText(const Json& replyTo) {
    QString t = textAt(replyTo, "mensaje");
    if (t.isEmpty()) t = textAt(replyTo, "tipo");
    return t.isEmpty() ? QStringLiteral("Contenido") : t;
}

bool hasLink(const Json& message) {
    return message.is_object() && message.contains("enlace") && message["enlace"].is_object();
}

bool isPlayableSong(const Json& message) {
    if (!hasLink(message)) return false;
    // The reference is valid because hasLink has already established that "enlace" exists and is
    // an object.
    const Json& link = message["enlace"];
    if (textAt(link, "tipo") != QLatin1String("cancion")) return false;
    const Json content = mapOf(link, "contenido");
    return content.contains("id") && !content["id"].is_null();
}

bool isLoadableImageUrl(const QString& url) { return !media_address::fromOutside(url).isEmpty(); }

QString songTitle(const Json& song) {
    QString t = textAt(song, "titulo");
    if (t.isEmpty()) t = textAt(song, "title");
    return t.isEmpty() ? QStringLiteral("Canción") : t;
}

QString songArtist(const Json& song) {
    // The first key that is present and not null decides the result; later keys are not consulted.
    for (const char* key : {"artista", "artist", "artistas"}) {
        if (!song.is_object() || !song.contains(key) || song[key].is_null()) continue;
        const Json& v = song[key];
        if (v.is_array()) {
            QStringList names;
            // Array entries may be objects with a "nombre" or plain values, even mixed:
            // [{"nombre":"Ana"},"Luis"] gives "Ana, Luis".
            for (const Json& n : v) names << (n.is_object() ? textAt(n, "nombre") : json::text(n));
            return names.join(QStringLiteral(", "));
        }
        return json::text(v);
    }
    return QStringLiteral("Artista desconocido");
}

QString songCover(const Json& song) {
    const QString c = textAt(song, "portada_url");
    return c.isEmpty() ? textAt(song, "cover_url") : c;
}

// Hands back the raw JSON value so the id keeps its type, number or string. A null "id" counts as
// missing and lets "songId" be tried.
std::optional<Json> songShareId(const Json& song) {
    for (const char* key : {"id", "songId"})
        if (song.is_object() && song.contains(key) && !song[key].is_null()) return song[key];
    return std::nullopt;
}

}  // namespace messaging
