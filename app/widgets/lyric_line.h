#pragma once
#include "platform/json.h"
#include <QList>
#include <QString>
#include <optional>

// One timed word of a lyrics line, in seconds.
struct LyricWord {
    QString text;
    double start = 0;
    double end = 0;

    // Reads "text"/"texto"/"word" and the start/end under seconds or
    // millisecond keys. When the map has "start_ms" or "inicio_ms" (whatever
    // its value), both times are divided by 1000.
    static LyricWord fromJson(const Json& map);
};

// One lyrics line; `start` absent for an untimed line.
struct LyricLine {
    std::optional<double> start;
    std::optional<double> end;
    QString text;
    QList<LyricWord> words;
    bool isInstrumental = false;

    // Accepts every key form the server and the offline file use: seconds
    // under "time"/"start" ("end_time"/"end"), milliseconds under
    // "tiempo_ms"/"start_ms"/"inicio_ms" ("fin_ms"/"end_ms"); numbers or
    // decimal texts. Words with blank text or not ending after their start
    // are dropped.
    static LyricLine fromJson(const Json& map);
};

// The lines in playing order: timed lines by start, then the untimed ones; a
// timed line without an end takes the end of its last word. A list without
// any timed line comes back unchanged.
QList<LyricLine> prepareTimedLyrics(const QList<LyricLine>& lines);
