/*
 * Holds the decisions behind the desktop home as plain functions: layout sizes, filter chips,
 * which songs are listed, queue order and display texts. They work on the values passed in and
 * keep no state between calls. The result list flows from a chip key through songsForResults(),
 * which picks a base list, and applyReasonFilter(), which narrows it and tops it up, to the final
 * cut in shownResults(). Songs are compared by id throughout, not by pointer.
 */
#include "screens/desktop/desktop_home_rules.h"
#include "services/media_address.h"
#include "utils/format_playback_duration.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace desktop_home {

int LayoutMetrics::centreWeight() const { return kind == LayoutClass::tight ? 43 : kind == LayoutClass::small ? 35 : 34; }
int LayoutMetrics::playerWeight() const { return kind == LayoutClass::tight ? 57 : kind == LayoutClass::small ? 37 : 38; }
int LayoutMetrics::rightWeight() const { return kind == LayoutClass::tight ? 0 : kind == LayoutClass::small ? 28 : 30; }

// Both dimensions must reach a step, so a wide but low window drops down: 1600x900 is large,
// 1600x800 small and 1600x700 tight. The tests go from largest to smallest and the first match
// wins.
LayoutMetrics layoutFor(int width, int height) {
    if (width >= 1600 && height >= 900) return {LayoutClass::large, 14, 14};
    if (width >= 1240 && height >= 720) return {LayoutClass::small, 8, 8};
    return {LayoutClass::tight, 5, 6};
}

bool sidebarCollapsed(const LayoutMetrics& m, bool userCollapsed) { return m.small() || userCollapsed; }

// Tight is tested before small, so a layout answering true to both gets 68. The user's choice
// counts only when neither applies.
int sidebarWidth(const LayoutMetrics& m, bool userCollapsed) {
    if (m.tight()) return 68;
    if (m.small()) return 78;
    return userCollapsed ? 112 : 280;
}

namespace {
// Uniqueness is by key, not by label. An artist and a reason with the same text have different
// prefixes, so both keep a chip.
void appendUnique(QList<ReasonFilter>& chips, QSet<QString>& keys, const QString& key, const QString& label) {
    if (keys.contains(key)) return;
    keys.insert(key);
    chips.append({key, label});
}

// Songs of `lists` in order, the first of each id that `seen` does not hold.
void appendNew(SongList& out, QSet<QString>& seen, const SongList& songs) {
    for (const SongPtr& s : songs) {
        if (!s || seen.contains(s->id)) continue;
        seen.insert(s->id);
        out.append(s);
    }
}

// A missing value becomes an empty string, so callers can search it without a separate check.
QString lower(const std::optional<QString>& v) { return v.value_or(QString()).toLower(); }

// The needle must already be lower case, as only the song's texts are converted here.
bool reasonsContain(const Song& s, const QString& needle) {
    if (lower(s.reason).contains(needle)) return true;
    for (const QString& r : s.reasons.value_or(QStringList()))
        if (r.toLower().contains(needle)) return true;
    return false;
}
}  // namespace

// The "all" chip comes first, then artists and reasons in the order of the recommended songs. The
// limit is tested once per song, so one song can overshoot it and the final mid() trims the
// excess. "new" and "recent" are added last and appear only if room is left.
QList<ReasonFilter> reasonFilters(const SongList& recommended) {
    QList<ReasonFilter> chips;
    QSet<QString> keys;
    appendUnique(chips, keys, QStringLiteral("all"), QStringLiteral("Mas escuchadas"));
    for (const SongPtr& s : recommended) {
        if (!s) continue;
        QString artist = (s->artist_es && !s->artist_es->isEmpty()) ? s->artist_es->first() : s->artist.value_or(QString());
        artist = artist.trimmed();
        if (!artist.isEmpty()) appendUnique(chips, keys, QStringLiteral("artist:") + artist, artist);
        for (const QString& r : s->reasons.value_or(QStringList())) {
            const QString t = r.trimmed();
            if (!t.isEmpty()) appendUnique(chips, keys, QStringLiteral("reason:") + t, t);
        }
        if (chips.size() >= kMaxChips) break;
    }
    appendUnique(chips, keys, QStringLiteral("new"), QStringLiteral("Nuevo para ti"));
    appendUnique(chips, keys, QStringLiteral("recent"), QStringLiteral("Recientes"));
    return chips.mid(0, kMaxChips);
}

// One seen set spans all four lists, so a song found in several appears once, at its place in the
// earliest list.
SongList fallbackSearchSongs(const HomeLists& lists) {
    SongList out;
    QSet<QString> seen;
    for (const SongList* l : {&lists.mostPlayed, &lists.recents, &lists.recommended, &lists.randomSongs})
        appendNew(out, seen, *l);
    return out;
}

SongList songsForResults(const HomeLists& lists, const QString& key) {
    if (key == QLatin1String("all")) return lists.mostPlayed;
    if (key == QLatin1String("recent")) return lists.recents;
    return fallbackSearchSongs(lists);
}

// "all" and "recent" return their lists untouched and may be short or empty. Other keys put the
// matches first and then fill up with further songs, so a filter without matches still gives a
// list as long as the home has songs.
SongList applyReasonFilter(const HomeLists& lists, const QString& key, const SongList& base) {
    if (key == QLatin1String("all")) return lists.mostPlayed;
    if (key == QLatin1String("recent")) return lists.recents;
    SongList selected;
    if (key == QLatin1String("new")) {
        for (const SongPtr& s : base)
            if (s && reasonsContain(*s, QStringLiteral("nuevo"))) selected.append(s);
    } else if (key.startsWith(QLatin1String("artist:"))) {
        // Both prefixes are 7 characters long. The artist text matches on a part, the artist list
        // only on a whole name: "artist:Sol" accepts the artist text "Sol y Mar" but not a list
        // entry of that name.
        const QString n = key.mid(7).toLower();
        for (const SongPtr& s : base) {
            if (!s) continue;
            bool match = lower(s->artist).contains(n);
            for (const QString& a : s->artist_es.value_or(QStringList()))
                match = match || a.toLower() == n;
            if (match) selected.append(s);
        }
    } else if (key.startsWith(QLatin1String("reason:"))) {
        const QString t = key.mid(7).toLower();
        for (const SongPtr& s : base)
            if (s && reasonsContain(*s, t)) selected.append(s);
    } else {
        selected = base;
    }
    return ensureSongCoverage(lists, selected);
}

// The selected songs go first and are never cut for the sake of the filler, since the limit is the
// larger of their number and kShownSongs. The result is shorter when the lists together hold fewer
// distinct songs.
SongList ensureSongCoverage(const HomeLists& lists, const SongList& selected) {
    const int n = int(selected.size());
    SongList out;
    QSet<QString> seen;
    for (const SongList* l : {&selected, &lists.recommended, &lists.recents, &lists.mostPlayed, &lists.randomSongs})
        appendNew(out, seen, *l);
    return out.mid(0, std::max(n, kShownSongs));
}

// The cut is still needed here, because "all" and "recent" skip the coverage step and a large
// selection may exceed kShownSongs.
SongList shownResults(const HomeLists& lists, const QString& key) {
    return applyReasonFilter(lists, key, songsForResults(lists, key)).mid(0, kShownSongs);
}

// Sorts its own copy, highest count first. The stable sort keeps songs with equal counts in their
// incoming order, and a null song or missing count ranks as 0.
SongList sortedByPlayCount(SongList songs) {
    std::stable_sort(songs.begin(), songs.end(), [](const SongPtr& a, const SongPtr& b) {
        return (a ? a->playCount.value_or(0) : 0) > (b ? b->playCount.value_or(0) : 0);
    });
    return songs;
}

SongList withoutIds(const SongList& songs, const SongList& exclude) {
    QSet<QString> ids;
    for (const SongPtr& s : exclude)
        if (s) ids.insert(s->id);
    SongList out;
    for (const SongPtr& s : songs)
        if (s && !ids.contains(s->id)) out.append(s);
    return out;
}

// When every recent song is also among the most played, the recents come back unfiltered rather
// than leaving nothing to show. Recents A, B against most played A give B; recents A against A, B
// give A.
SongList recentsAfterMostPlayed(const SongList& recents, const SongList& mostPlayed) {
    SongList rest = withoutIds(recents, mostPlayed);
    return rest.isEmpty() ? recents : rest;
}

// Accepts a bare array or an object wrapping one. The first of the three keys that holds an array
// wins, and an object with none of them gives an empty list.
SongList songsFromMaps(const Json& value) {
    const Json* list = &value;
    if (value.is_object()) {
        for (const char* k : {"canciones", "songs", "data"})
            if (const Json* v = json::present(value, k); v && v->is_array()) {
                list = v;
                break;
            }
    }
    if (!list->is_array()) return {};
    return Song::listFromJson(*list);
}

SongPtr shownSong(const SongPtr& current, const SongList& recommended, const SongList& mostPlayed) {
    if (current) return current;
    if (!recommended.isEmpty()) return recommended.first();
    if (!mostPlayed.isEmpty()) return mostPlayed.first();
    return nullptr;
}

// Returns 0 both for a match at the front and for no match, so the result cannot tell whether the
// song is in the queue.
int startIndexFor(const SongPtr& song, const SongList& queue) {
    if (!song) return 0;
    for (int i = 0; i < queue.size(); ++i)
        if (queue[i] && queue[i]->id == song->id) return i;
    return 0;
}

SongList queueFor(const SongPtr& song, const SongList& list) { return list.isEmpty() ? SongList{song} : list; }

// newIndex is a gap counted before the song is taken out, so moving down loses one. In a queue of
// 5, old 1 and new 4 give 3, and new 5 gives the last place, 4. Old 2 with new 3 lands on itself
// and yields nullopt, meaning there is nothing to move.
std::optional<int> reorderTarget(int oldIndex, int newIndex, int length) {
    if (oldIndex < 0 || oldIndex >= length) return std::nullopt;
    const int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
    if (target < 0 || target >= length || target == oldIndex) return std::nullopt;
    return target;
}

// Expects indices already checked by reorderTarget(), as takeAt() does no range handling of its
// own. The target counts after removal: A, B, C, D with 0 and 2 becomes B, C, A, D.
SongList reordered(const SongList& queue, int oldIndex, int target) {
    SongList copy = queue;
    const SongPtr moved = copy.takeAt(oldIndex);
    copy.insert(target, moved);
    return copy;
}

// A stored picture whose file no longer exists gives an empty string, because canonicalFilePath()
// returns one for a missing file.
QString avatarSource(const QString& value) {
    const QString v = value.trimmed();
    if (v.isEmpty()) return {};
    // Our own stored pictures are read from the disk; anything else the
    // server named is a web address under the one rule for outside
    // addresses, never a file of this machine.
    if (media_address::isOwnFile(v)) return QFileInfo(v).canonicalFilePath();
    return media_address::fromOutside(v);
}

// A blank value under the first key does not end the search; the second key is still tried. An
// empty result means no usable picture was named.
QString avatarFromProfile(const Json& answer) {
    if (!answer.is_object()) return {};
    const Json* profile = json::present(answer, "perfil");
    if (!profile || !profile->is_object()) return {};
    for (const char* k : {"avatarUrl", "avatar_url"})
        if (const Json* v = json::present(*profile, k)) {
            const QString t = json::text(*v).trimmed();
            if (!t.isEmpty()) return t;
        }
    return {};
}

QString displayName(const QString& username) {
    const QString t = username.trimmed();
    return t.isEmpty() ? QStringLiteral("Mi perfil") : t;
}

QString initialOf(const QString& name) { return name.isEmpty() ? QString() : name.left(1).toUpper(); }

QString greeting(const QString& username) {
    return username.isEmpty() ? QStringLiteral("Bienvenido") : QStringLiteral("Hola, ") + username;
}

// Missing parts are left out before joining, so no stray bullet appears. With neither part the
// result is empty, which the row painter uses to drop the line.
QString artistAlbumLine(const Song& song) {
    QStringList parts;
    for (const auto& v : {song.artist, song.album})
        if (v && !v->isEmpty()) parts << *v;
    return parts.join(QStringLiteral(" • "));
}

QString formatSeconds(double seconds) {
    // NaN and infinity are replaced before the cast, since converting them to an integer is
    // undefined. Negative times become 0, and 2.5 seconds becomes 2500 ms.
    const double ms = std::isfinite(seconds) ? std::round(seconds * 1000.0) : 0.0;
    return formatPlaybackDurationMs(qint64(std::max(0.0, ms)));
}

}  // namespace desktop_home
