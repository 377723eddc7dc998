#pragma once
// What the community and conversation screens show of the server's maps,
// without widgets: names, previews, badges, streak lines, reaction signs,
// the chat themes and their preference key, the song picker's lines. Every
// text here comes from another person or the server and is shown as plain
// text by the caller.
#include "platform/json.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

namespace messaging {

// Unread counts: nothing for 0 or less, the number up to 99, "99+" from 100.
QString badgeText(qint64 count);

// The map under `key` (an empty object when missing or not a map).
Json mapOf(const Json& parent, const char* key);
// The list under `key` (empty when missing or not a list).
Json listOf(const Json& parent, const char* key);
// Any JSON number truncated, or a number in text; 0 otherwise.
qint64 intOf(const Json& parent, const char* key);

// A person's id for requests: `userId`, else `username`, as text.
QString personId(const Json& person);
// `nombre`, else `username`, else `fallback`; made one line (one_line::text).
QString displayName(const Json& person, const QString& fallback);
// The avatar's letter: the first user-perceived character in upper case,
// "♪" for an empty name.
QString initialOf(const QString& name);

// The second line of a conversation row: the text and whether it is a playlist.
struct Preview {
    QString text;
    bool playlist = false;
};
Preview conversationPreview(const Json& entry);
// "🔥 <days>" beside a row's name when the streak is longer than one day.
QString rowStreakMark(const Json& streak);

// The action text of an activity entry's kind.
QString activityAction(const QString& kind);

// ---- conversation
// The title's second line: "🔥 Racha de N dias" for more than one day.
QString titleStreakLine(const Json& streak);
qint64 streakDays(const Json& streak);
QString bannerDaysLine(const Json& streak);
QString bannerNextLine(const Json& streak);
QString accessoryLabel(const Json& streak);
// The sheet's "Siguiente desbloqueo" line (empty without `proximo`).
QString sheetNextLine(const Json& streak);

struct ChatTheme {
    QString name;
    QColor background;
};
const QList<ChatTheme>& chatThemes();
int clampTheme(qint64 index);
// The preference key of a conversation's theme: one key per other person,
// whatever the id holds.
QString themeKey(const QString& otherUserId);
// The stored theme (0 when none), clamped.
int loadTheme(const QString& otherUserId);
void saveTheme(const QString& otherUserId, int index);

// The five reaction kinds in the chooser's order, and a kind's sign ("✨"
// for any other kind).
const QStringList& reactionKinds();
QString reactionSign(const QString& kind);
// Whether reacting with `kind` adds the reaction (false: it removes the
// signed-in user's own).
bool reactionAdds(const Json& message, const QString& kind);

// The message's number, when it has one.
std::optional<qint64> messageId(const Json& message);
bool isMine(const Json& message);
// The quoted line of an answered message: its text, else its kind, else "Mensaje".
QString quoteText(const Json& answered);
// The composer's answer banner: text, else kind, else "Contenido".
QString replyBannerText(const Json& replyTo);
// A shared song the bubble can play in place (kind "cancion" with an id).
bool isPlayableSong(const Json& message);
bool hasLink(const Json& message);

// Chat images: an address the one media rule turns into http(s) (relative
// ones resolved against the service), never a local file.
bool isLoadableImageUrl(const QString& url);

// ---- song picker
QString songTitle(const Json& song);
QString songArtist(const Json& song);
QString songCover(const Json& song);
// The song's id for a share: `id`, else `songId`.
std::optional<Json> songShareId(const Json& song);

}  // namespace messaging
