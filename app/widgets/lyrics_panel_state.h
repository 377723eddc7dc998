#pragma once
#include "platform/json.h"
#include "services/lyrics_translator.h"
#include "widgets/lyric_line.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSize>
#include <functional>
#include <optional>

// Lines read from a lyrics map (server answer or offline copy).
struct LyricsDocument {
    QList<LyricLine> lines;
    bool synced = false;
};

namespace synced_lyrics {
// Reads a lyrics map: timed lines from "lines" or "lineas" (entries with
// "text" or "texto", seconds or milliseconds; plain text entries become
// untimed lines), else the text of "letra" or "lyrics" split into lines. The
// lines come in playing order; `synced` holds only when "synced" (else
// "sincronizada") is the boolean true and a line has a start.
LyricsDocument parse(const Json& map);
// True when reading the map is long enough to leave the UI thread (a text
// or a list of lines of about `pure_work::kLargeInputBytes`, a timed line
// reckoned `kLineEntryBytes`).
bool isLarge(const Json& map);
constexpr qsizetype kLineEntryBytes = 128;
// The line being sung at `positionMs`, or -1: a line runs from its start
// (inclusive) to its end, else the next line's start, else forever.
int currentLyricIndex(const QList<LyricLine>& lines, bool synced, qint64 positionMs);
// Seconds to whole milliseconds, halves away from zero.
qint64 roundMs(double seconds);
// The map the offline copy stores for these lines.
Json offlineMap(const QList<LyricLine>& lines, bool synced);
// True when the lines need the scrolling list in an area `height` high
// (each line is reckoned 70 px, twice that with a translation under it).
bool usesScrollingList(int lineCount, double height, bool twoRows);
constexpr double kLineEstimate = 70;

struct FontSizes {
    double line, activeLine, translation, activeTranslation;
    bool operator==(const FontSizes&) const = default;
};
// Landscape (wider than high) at any width; portrait narrow under 380 px.
FontSizes fontSizes(QSize screen);
}  // namespace synced_lyrics

// Where the lyrics panel reads the song and position, seeks, fetches and
// translates. The defaults use the playback controller, VexaService and the
// HTTP translator; tests hand in their own.
struct LyricsPanelHooks {
    std::function<SongPtr()> currentSong;
    std::function<qint64()> position;
    std::function<void(qint64 positionMs)> onSeek;
    std::function<QCoro::Task<std::optional<Json>>(QString songId)> fetch;
    LyricsTranslatorPtr translator;
    static LyricsPanelHooks defaults();
};

// Everything the lyrics panel shows, kept outside the panel so that a panel
// built again (a skin rebuilding its tabs) loses nothing: the song whose
// lyrics were asked for, the lines, the translation, the flags. Answers of
// a fetch or a translation apply only while their song is still this
// state's song.
class LyricsPanelState : public QObject {
    Q_OBJECT
public:
    explicit LyricsPanelState(LyricsPanelHooks hooks = LyricsPanelHooks::defaults(), QObject* parent = nullptr);

    std::optional<QString> lyricsSongId;
    QList<LyricLine> lines;
    bool synced = false;
    bool loading = false;
    bool savedOffline = false;
    QList<LyricLine> translatedLines;
    bool showTranslation = false;
    bool translating = false;
    int lastCentredIndex = -1;
    int fetchesFinished = 0;  // fetches that ended for the song they asked for

    const LyricsPanelHooks& hooks() const { return m_hooks; }
    qint64 position() const { return m_hooks.position ? m_hooks.position() : 0; }
    int _currentLyricIndex() const { return synced_lyrics::currentLyricIndex(lines, synced, position()); }
    // Two rows per line: translations shown and one for every line.
    bool twoRowsPerLine() const { return showTranslation && translatedLines.size() == lines.size(); }

    // A new current song clears the lines and the translation and asks for
    // its lyrics once control is back in the event loop.
    void followCurrentSong();
    QCoro::Task<void> _fetchLetra(QString songId);
    QCoro::Task<void> _translateLyrics();
    QCoro::Task<void> _saveCurrentLyricsOffline(QPointer<QWidget> context);
    // The translate button: the first press translates, later ones show or hide.
    void onTranslatePressed();
    void seekToLine(int index);

    static constexpr int kTranslateTimeoutMs = 8000;

Q_SIGNALS:
    void changed();

private:
    LyricsPanelHooks m_hooks;
};
