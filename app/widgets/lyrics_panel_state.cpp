/*
 * Keeps the lyrics of the current song: it fetches and parses them, finds the line being sung,
 * translates them and writes them for offline use. A song change clears the lines and queues a
 * fetch; its answer is parsed in place or on a pool, then stored only if that song is still the
 * one followed. The coroutines share the object's public fields, so after each wait they check
 * that the object still exists and that the song is the same before storing anything. Listeners
 * learn of new state through changed().
 */
#include "widgets/lyrics_panel_state.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "platform/pure_work.h"
#include "reproductores/playback_controller.h"
#include "platform/whole_file.h"
#include "services/offline_lyrics_service.h"
#include "servicios/vexa_services.h"
#include "widgets/snack_bar_host.h"

#include <QPointer>
#include <QTimer>
#include <cmath>
#include <limits>
#include <vector>

namespace synced_lyrics {

namespace {
bool isBlank(const QString& s) { return s.trimmed().isEmpty(); }

QList<LyricLine> plainLines(const QString& text) {
    QList<LyricLine> out;
    for (const QString& piece : text.split(QLatin1Char('\n'))) {
        const QString t = piece.trimmed();
        if (t.isEmpty())
            continue;
        LyricLine l;
        l.text = t;
        out.push_back(l);
    }
    return out;
}

Json msOrNull(const std::optional<double>& seconds) { return seconds ? Json(roundMs(*seconds)) : Json(nullptr); }
}  // namespace

// Rounds to the nearest millisecond, so 1.5 gives 1500. The bound is applied before llround, whose
// result is unspecified for values that do not fit. NaN is not below zero and so ends at the upper
// bound.
qint64 roundMs(double seconds) {
    // Times far beyond any song are held at a bound that rounding can take.
    constexpr double kBound = 9.0e15;
    const double ms = seconds * 1000.0;
    if (!std::isfinite(ms))
        return ms < 0 ? qint64(-kBound) : qint64(kBound);
    return std::llround(std::clamp(ms, -kBound, kBound));
}

// Reads a lyrics map into ordered lines. A list of lines is preferred over the plain text, which
// serves when there is no list or when the list yields no usable line. A map with neither gives an
// empty document.
LyricsDocument parse(const Json& map) {
    LyricsDocument doc;
    if (!map.is_object())
        return doc;
    const Json* raw = json::present(map, "lines");
    if (!raw)
        raw = json::present(map, "lineas");
    QString text;
    if (const Json* v = json::present(map, "letra"))
        text = json::text(*v);
    else if (const Json* v2 = json::present(map, "lyrics"))
        text = json::text(*v2);
    const bool rawIsList = raw && raw->is_array();
    if (!rawIsList && isBlank(text))
        return doc;
    QList<LyricLine> lines;
    if (rawIsList) {
        for (const Json& entry : *raw) {
            if (entry.is_string()) {
                // A bare text is an untimed line.
                LyricLine l;
                l.text = json::text(entry).trimmed();
                if (!l.text.isEmpty())
                    lines.push_back(l);
                continue;
            }
            if (!entry.is_object())
                continue;
            // The entry is copied because its keys are renamed below to the ones
            // LyricLine::fromJson reads; the caller's map stays as it was.
            Json copy = entry;
            if (!copy.contains("time") && copy.contains("tiempo_ms")) {
                const Json& ms = copy["tiempo_ms"];
                copy["time"] = ms.is_number() ? Json(ms.get<double>() / 1000.0) : Json(nullptr);
            }
            if (!copy.contains("text")) {
                if (copy.contains("texto"))
                    copy["text"] = copy["texto"];
                else if (copy.contains("linea"))
                    copy["text"] = copy["linea"];
            }
            LyricLine line = LyricLine::fromJson(copy);
            // Lines without text are dropped here even when they carry a time or an instrumental
            // mark.
            if (!isBlank(line.text))
                lines.push_back(std::move(line));
        }
    } else {
        lines = plainLines(text);
    }
    if (lines.isEmpty() && !isBlank(text))
        lines = plainLines(text);
    doc.lines = prepareTimedLyrics(lines);
    const Json* flag = json::present(map, "synced");
    if (!flag)
        flag = json::present(map, "sincronizada");
    const bool anyTimed = std::any_of(doc.lines.begin(), doc.lines.end(), [](const LyricLine& l) { return l.start.has_value(); });
    // The flag alone is not enough: without a timed line there is nothing to follow. As timed
    // lines are sorted first, a synced document always begins with one.
    doc.synced = flag && flag->is_boolean() && flag->get<bool>() && anyTimed;
    return doc;
}

// Estimates the cost of parsing without doing it: a fixed weight per list entry plus the bytes of
// the plain texts. _fetchLetra uses the answer to choose between the pool and parsing in place.
bool isLarge(const Json& map) {
    if (!map.is_object())
        return false;
    qsizetype weight = 0;
    for (const char* key : {"lines", "lineas"})
        if (const Json* v = json::present(map, key); v && v->is_array())
            weight += qsizetype(v->size()) * kLineEntryBytes;
    for (const char* key : {"letra", "lyrics"})
        if (const Json* v = json::present(map, key); v && v->is_string())
            weight += qsizetype(v->get_ref<const std::string&>().size());
    return weight >= pure_work::kLargeInputBytes;
}

// Expects the order prepareTimedLyrics gives. With lines starting at 10 and 15 s, the first ending
// at 12, a position of 11 s gives 0, 13 s gives -1 (the gap between them) and 15 s gives 1. When
// lines overlap, the earlier one wins until its end.
int currentLyricIndex(const QList<LyricLine>& lines, bool synced, qint64 positionMs) {
    if (!synced || lines.isEmpty())
        return -1;
    const double t = double(positionMs) / 1000.0;
    if (!lines.first().start || t < *lines.first().start)
        return -1;
    const int n = int(lines.size());
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (int i = 0; i + 1 < n; ++i) {
        const LyricLine& l = lines[i];
        if (!l.start || t < *l.start)
            continue;
        // A line without an end lasts until the next one starts, or without limit when the next is
        // untimed.
        const double end = l.end ? *l.end : (lines[i + 1].start ? *lines[i + 1].start : inf);
        if (t < end)
            return i;
    }
    const LyricLine& last = lines.last();
    if (!last.start || t < *last.start)
        return -1;
    return t < (last.end ? *last.end : inf) ? n - 1 : -1;
}

// Writes keys that parse reads back, with times as whole milliseconds. A missing line time is
// stored as null rather than 0, so an untimed line does not turn into one at the start of the
// song.
Json offlineMap(const QList<LyricLine>& lines, bool synced) {
    Json out = Json::object();
    out["sincronizada"] = synced;
    QStringList texts;
    Json list = Json::array();
    for (const LyricLine& l : lines) {
        texts << l.text;
        Json m = Json::object();
        m["tiempo_ms"] = msOrNull(l.start);
        m["texto"] = toStd(l.text);
        m["fin_ms"] = msOrNull(l.end);
        m["tipo"] = l.isInstrumental ? "instrumental" : "lyrics";
        Json words = Json::array();
        for (const LyricWord& w : l.words) {
            Json wm = Json::object();
            wm["texto"] = toStd(w.text);
            wm["inicio_ms"] = roundMs(w.start);
            wm["fin_ms"] = roundMs(w.end);
            words.push_back(std::move(wm));
        }
        m["palabras"] = std::move(words);
        list.push_back(std::move(m));
    }
    out["letra"] = toStd(texts.join(QLatin1Char('\n')));
    out["lineas"] = std::move(list);
    return out;
}

bool usesScrollingList(int lineCount, double height, bool twoRows) {
    // The estimated height doubles when each line takes two rows. An estimate exactly equal to the
    // height already counts as scrolling.
    return height <= lineCount * kLineEstimate * (twoRows ? 2 : 1);
}

// The landscape test comes first, so a wide screen gets its sizes whatever its width. A square
// screen is not landscape and falls to the width test, where 379 is narrow and 380 is not.
FontSizes fontSizes(QSize screen) {
    if (screen.width() > screen.height())
        return {18, 40, 16, 24};
    if (screen.width() < 380)
        return {12, 18, 9, 12};
    return {14, 28, 10, 14};
}
}  // namespace synced_lyrics

LyricsPanelHooks LyricsPanelHooks::defaults() {
    LyricsPanelHooks h;
    h.currentSong = [] { return PlaybackController::instance().currentSongNotifier.value(); };
    h.position = [] { return PlaybackController::instance().positionNotifier.value(); };
    h.onSeek = [](qint64 ms) { detach(PlaybackController::instance().seek(ms)); };
    h.fetch = [](QString songId) -> QCoro::Task<std::optional<Json>> {
        // The service is held in the coroutine's frame until the answer arrives, as is the id,
        // which is taken by value.
        auto api = VexaService::create();
        auto task = api->getLyrics(std::move(songId));
        co_return co_await std::move(task);
    };
    h.translator = HttpLyricsTranslator::create();
    return h;
}

LyricsPanelState::LyricsPanelState(LyricsPanelHooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks)) {}

void LyricsPanelState::followCurrentSong() {
    const SongPtr s = m_hooks.currentSong ? m_hooks.currentSong() : nullptr;
    // No song leaves the lyrics shown as they are, and the same song again does nothing, so
    // repeated calls do not fetch twice.
    if (!s || (lyricsSongId && *lyricsSongId == s->id))
        return;
    lyricsSongId = s->id;
    lines.clear();
    translatedLines.clear();
    showTranslation = false;
    const QString id = s->id;
    // The fetch starts from the event loop, so changed() is not emitted inside this call. The
    // timer is bound to this object and does not fire once it is destroyed.
    QTimer::singleShot(0, this, [this, id] { detach(_fetchLetra(id)); });
}

QCoro::Task<void> LyricsPanelState::_fetchLetra(QString songId) {
    QPointer<LyricsPanelState> self(this);
    loading = true;
    Q_EMIT changed();
    std::optional<Json> map;
    bool failed = false;
    try {
        auto task = m_hooks.fetch(songId);
        map = co_await std::move(task);
    } catch (const std::exception& e) {
        failed = true;
        VWARN << (QStringLiteral("Lyrics error: ") + QString::fromUtf8(e.what()));
    }
    // The object may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    // If the song went from A to B while A was loading, A's answer is not stored.
    bool mine = lyricsSongId && *lyricsSongId == songId;
    if (mine && !failed) {
        LyricsDocument doc;
        if (map && synced_lyrics::isLarge(*map)) {
            // The map is moved into the task, so the worker parses data of its own and never reads
            // this object.
            auto parsing = pure_work::onPool("lyrics", [m = std::move(*map)] { return synced_lyrics::parse(m); });
            doc = co_await parsing;
            if (!self)
                co_return;
            mine = lyricsSongId && *lyricsSongId == songId;  // the song may have changed meanwhile
        } else if (map) {
            doc = pure_work::inPlace("lyrics", [&map] { return synced_lyrics::parse(*map); });
        }
        if (mine) {
            const bool saved = OfflineLyricsService().exists(songId);
            lines = std::move(doc.lines);
            synced = doc.synced;
            savedOffline = saved;
        }
    }
    // A failed fetch also ends the loading state. An answer for a former song leaves it alone,
    // because the fetch of the newer song will end it.
    if (mine) {
        loading = false;
        ++fetchesFinished;
    }
    Q_EMIT changed();
}

QCoro::Task<void> LyricsPanelState::_translateLyrics() {
    if (lines.isEmpty())
        co_return;
    QPointer<LyricsPanelState> self(this);
    translating = true;
    Q_EMIT changed();
    const std::optional<QString> forSong = lyricsSongId;
    // The list is copied because a song change may clear or replace `lines` during the waits. The
    // loops below use this copy and other locals, not members, until the object is checked again.
    const QList<LyricLine> source = lines;
    LyricsTranslatorPtr translator = m_hooks.translator;
    // Every line is asked at once (the translator bounds how many requests
    // run together); all answers are awaited before any is used.
    std::vector<std::optional<QCoro::Task<Result<QString>>>> pending;
    pending.reserve(size_t(source.size()));
    for (const LyricLine& l : source) {
        if (l.text.trimmed().isEmpty() || !translator)
            pending.emplace_back(std::nullopt);
        else
            pending.emplace_back(translator->translate(l.text, QStringLiteral("auto"), QStringLiteral("es")));
    }
    QList<LyricLine> answers;
    // Without a translator the error is set from the start, so the unchanged lines are not taken
    // for a translation.
    QString error = translator ? QString() : QStringLiteral("sin traductor");
    for (int i = 0; i < source.size(); ++i) {
        LyricLine out = source[i];
        if (pending[size_t(i)]) {
            Result<QString> r = co_await std::move(*pending[size_t(i)]);
            // Only the first error is kept, and one is enough to discard the whole translation: a
            // half-translated song is never shown.
            if (!r.ok() && error.isEmpty())
                error = r.error();
            if (r.ok())
                out.text = r.value();
        }
        answers.push_back(std::move(out));
    }
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        VWARN << (QStringLiteral("Translate error: ") + error);
    } else if (lyricsSongId == forSong && answers.size() == lines.size()) {
        translatedLines = std::move(answers);
        showTranslation = true;
    }
    translating = false;
    Q_EMIT changed();
}

// Nothing is awaited here, so the write is finished when the call returns. Without a widget the
// result still goes to savedOffline, just with no notice.
QCoro::Task<void> LyricsPanelState::_saveCurrentLyricsOffline(QPointer<QWidget> context) {
    if (lines.isEmpty() || !lyricsSongId)
        co_return;
    const Json map = synced_lyrics::offlineMap(lines, synced);
    const Result<Unit> written = OfflineLyricsService().write(*lyricsSongId, map);
    savedOffline = written.ok();
    Q_EMIT changed();
    if (!context) co_return;
    // A write the disk refused names its cause; an id that cannot be a
    // file name has none to give.
    if (written)
        showSnackBar(context, QStringLiteral("Letra guardada para usar sin conexión."));
    else if (written.error().startsWith(QStringLiteral("FileSystemException")))
        showSnackBar(context, whole_file::notice(QStringLiteral("No se pudo guardar la letra"), written.error()));
    else
        showSnackBar(context, QStringLiteral("No se pudo guardar la letra."));
}

void LyricsPanelState::onTranslatePressed() {
    // The first press translates; once a translation is held, later presses only show or hide it.
    // followCurrentSong empties it, so a new song is translated afresh.
    if (translatedLines.isEmpty()) {
        detach(_translateLyrics());
        return;
    }
    showTranslation = !showTranslation;
    Q_EMIT changed();
}

void LyricsPanelState::seekToLine(int index) {
    if (index < 0 || index >= lines.size() || !lines[index].start || !m_hooks.onSeek)
        return;
    // The fraction of a millisecond is cut, not rounded: a start of 12.3456 s seeks to 12345.
    m_hooks.onSeek(qint64(std::trunc(*lines[index].start * 1000.0)));
}
