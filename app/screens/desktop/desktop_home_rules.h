#pragma once
#include "platform/json.h"
#include "widgets/song.h"

#include <QList>
#include <QString>
#include <optional>

// The rules of the desktop home frame that need no widget: the layout
// classes, the sidebar width, the reason chips and the songs they select,
// the song the player panel shows, the queue reorder and the avatar source.
namespace desktop_home {

enum class LayoutClass { large, small, tight };

struct LayoutMetrics {
    LayoutClass kind = LayoutClass::large;
    int inset = 14;
    int gap = 14;
    bool small() const { return kind != LayoutClass::large; }
    bool tight() const { return kind == LayoutClass::tight; }
    // Weights of the centre, player and right panels (0: not shown).
    int centreWeight() const;
    int playerWeight() const;
    int rightWeight() const;
};
// Both dimensions must reach a threshold for the larger class.
LayoutMetrics layoutFor(int width, int height);

// Collapsed when the window is small or tight, else when the user folded it.
bool sidebarCollapsed(const LayoutMetrics& m, bool userCollapsed);
int sidebarWidth(const LayoutMetrics& m, bool userCollapsed);

// One chip: its key ("all", "new", "recent", "artist:<name>", "reason:<text>")
// and its caption.
struct ReasonFilter {
    QString key;
    QString label;
    bool operator==(const ReasonFilter&) const = default;
};

struct HomeLists {
    SongList mostPlayed, recents, recommended, randomSongs;
};

constexpr int kMaxChips = 6;
constexpr int kShownSongs = 20;

QList<ReasonFilter> reasonFilters(const SongList& recommended);
// Every list joined, the first song of each id kept.
SongList fallbackSearchSongs(const HomeLists& lists);
SongList songsForResults(const HomeLists& lists, const QString& key);
// The songs a chip selects, before the cut to 20.
SongList applyReasonFilter(const HomeLists& lists, const QString& key, const SongList& base);
// The selected songs followed by the lists, topped up to at least 20.
SongList ensureSongCoverage(const HomeLists& lists, const SongList& selected);
// What the results panel lists for a chip: at most 20 songs.
SongList shownResults(const HomeLists& lists, const QString& key);

// Most played, highest count first (missing counts as 0, ties in server order).
SongList sortedByPlayCount(SongList songs);
// Songs whose id is not among `exclude`.
SongList withoutIds(const SongList& songs, const SongList& exclude);
// Recents filtered against the most played: the rest, or the whole list
// when nothing is left.
SongList recentsAfterMostPlayed(const SongList& recents, const SongList& mostPlayed);
// Song maps (a list, or a map with "canciones"/"songs"/"data") as songs;
// a map that is no song is skipped.
SongList songsFromMaps(const Json& value);

// The current song; else the first recommended, else the first most played.
SongPtr shownSong(const SongPtr& current, const SongList& recommended, const SongList& mostPlayed);
// Index a song is played from within `queue` (0 when it is not there).
int startIndexFor(const SongPtr& song, const SongList& queue);
// The queue `_playSong` uses: `list`, or the one song when it is empty.
SongList queueFor(const SongPtr& song, const SongList& list);

// Where a dragged queue row lands (the list reports the drop position
// counted before the row is taken out), or nullopt for no move.
std::optional<int> reorderTarget(int oldIndex, int newIndex, int length);
SongList reordered(const SongList& queue, int oldIndex, int target);

// The avatar source to load: one of our own stored files (inside the data
// folder, links resolved), or what `media_address::fromOutside` makes of a
// server's address (http(s), relative ones on the service); else empty (the
// initial).
QString avatarSource(const QString& value);
// The profile picture of a social profile answer (under "perfil").
QString avatarFromProfile(const Json& answer);

// The account card's name and initial.
QString displayName(const QString& username);
QString initialOf(const QString& name);
QString greeting(const QString& username);

// The row's second line: artist and album, those present, joined by " • ".
QString artistAlbumLine(const Song& song);
// Seconds as minutes and seconds (hours in front from one hour on).
QString formatSeconds(double seconds);

}  // namespace desktop_home
