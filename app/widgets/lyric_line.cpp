/*
 * Turns lyrics JSON with several key spellings into lines and words timed in seconds, then puts
 * the lines in playing order. Small helpers pick the first key present and read its value as a
 * number or decimal text; the word and line readers build on them. Unreadable times do not raise
 * errors: a line is left untimed, and a word time becomes 0. The ordering step works on lines
 * already read and returns a new list.
 */
#include "widgets/lyric_line.h"

#include <algorithm>
#include <cmath>

namespace {

// A JSON number as it is; any other present value read as decimal text.
// "nan" and "inf" parse as reals but are no time: a line starting at NaN
// would have no place in the playing order.
std::optional<double> number(const Json& v) {
    if (v.is_number()) return v.get<double>();
    bool ok = false;
    const double d = json::text(v).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
    return std::nullopt;
}

// The order of the keys is their priority. The result points into `map`, so it is valid only while
// that map lives unchanged.
const Json* firstPresent(const Json& map, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (const Json* v = json::present(map, k)) return v;
    return nullptr;
}

// Seconds from the first present seconds key, else milliseconds from the
// first present millisecond key.
std::optional<double> timeOf(const Json& map, std::initializer_list<const char*> secondKeys,
                             std::initializer_list<const char*> msKeys) {
    // A seconds value that cannot be read falls through to the millisecond keys, but the other
    // seconds keys are not tried. With only "start_ms": 1500 the result is 1.5.
    if (const Json* v = firstPresent(map, secondKeys))
        if (auto s = number(*v)) return s;
    if (const Json* v = firstPresent(map, msKeys))
        if (auto ms = number(*v)) return *ms / 1000.0;
    return std::nullopt;
}

bool isText(const Json& map, const char* key, const char* value) {
    const Json* v = json::present(map, key);
    return v && v->is_string() && v->get<std::string>() == value;
}

}  // namespace

LyricWord LyricWord::fromJson(const Json& map) {
    LyricWord w;
    if (const Json* t = firstPresent(map, {"text", "texto", "word"})) w.text = json::text(*t);
    double rawStart = 0, rawEnd = 0;
    if (const Json* v = firstPresent(map, {"start", "inicio", "start_ms", "inicio_ms"})) rawStart = number(*v).value_or(0);
    if (const Json* v = firstPresent(map, {"end", "fin", "end_ms", "fin_ms"})) rawEnd = number(*v).value_or(0);
    const bool millis = map.is_object() && (map.contains("start_ms") || map.contains("inicio_ms"));
    w.start = millis ? rawStart / 1000.0 : rawStart;
    w.end = millis ? rawEnd / 1000.0 : rawEnd;
    return w;
}

LyricLine LyricLine::fromJson(const Json& map) {
    LyricLine line;
    line.start = timeOf(map, {"time", "start"}, {"tiempo_ms", "start_ms", "inicio_ms"});
    line.end = timeOf(map, {"end_time", "end"}, {"fin_ms", "end_ms"});
    if (const Json* t = json::present(map, "text")) line.text = json::text(*t);
    if (const Json* words = firstPresent(map, {"words", "palabras"}); words && words->is_array()) {
        for (const Json& item : *words) {
            if (!item.is_object()) continue;
            LyricWord w = LyricWord::fromJson(item);
            // A word without an end has end 0 and is dropped here too, as 0 is not after its
            // start. The kept words therefore all have a positive length.
            if (w.text.trimmed().isEmpty() || !(w.end > w.start)) continue;
            line.words.push_back(std::move(w));
        }
    }
    const Json* instrumental = json::present(map, "instrumental");
    // Any one of the three marks is enough. The flag must be a real boolean: the text "true" does
    // not count.
    line.isInstrumental = isText(map, "type", "instrumental") || isText(map, "tipo", "instrumental") ||
                          (instrumental && instrumental->is_boolean() && instrumental->get<bool>());
    return line;
}

QList<LyricLine> prepareTimedLyrics(const QList<LyricLine>& lines) {
    const bool anyTimed = std::any_of(lines.begin(), lines.end(), [](const LyricLine& l) { return l.start.has_value(); });
    if (!anyTimed) return lines;
    QList<LyricLine> sorted = lines;
    // Stable: lines with the same start, and the untimed ones, keep their order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const LyricLine& a, const LyricLine& b) {
        // Two untimed lines compare as equal, which keeps this a valid strict ordering; an untimed
        // line is never before another one.
        if (!a.start) return false;
        if (!b.start) return true;
        return *a.start < *b.start;
    });
    // An end that was given is kept. A line starting at 10 with no end, whose last word ends at
    // 12.5, gets the end 12.5.
    for (LyricLine& line : sorted)
        if (line.start && !line.end && !line.words.isEmpty()) line.end = line.words.last().end;
    return sorted;
}
