// The demo as a new listener meets it, recorded at the private sound
// server's sink: the real window signed in as the demo account (pedro) on
// the stand-in's catalogue at full length. Four checks, each with its
// figures:
//  - crossfade: the four-minute first song, with a 5 s crossfade, runs into
//    the second; printed are when the second song took over (before the
//    first one's end) and the longest quiet stretch heard around it;
//  - lyrics: while the first song plays, the full player's lyrics show the
//    line the stand-in sings at that moment;
//  - share sheet: the sheet of the first song offers its 30-second window,
//    which is heard for 30 s;
//  - yearly review: a snippet of the first song is heard from where the
//    review starts it, found by matching what was heard against the song
//    itself.
#include "../tools/screenshots/real_window.h"
#include "core/service_registry.h"
#include "monitor_recorder.h"
#include "platform/detach.h"
#include "reproductores/full_player.h"
#include "reproductores/playback_controller.h"
#include "screens/year_review/review_pauses.h"
#include "screens/year_review/review_snippets.h"
#include "servicios/settings_notifier.h"
#include "standin_catalogue.h"
#include "standin_song_synth.h"
#include "support/decoded_audio.h"
#include "widgets/lyrics_panel_state.h"
#include "widgets/share_content_sheet.h"

#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
using bench::spinFor;
using bench::spinUntil;
constexpr int kRate = bench::MonitorRecorder::kRate;
constexpr int kWindow = kRate / 200;  // 5 ms

// Loudness every 5 ms of mono samples.
std::vector<double> envelope(const std::vector<std::int16_t>& samples) { return bench::rmsWindows(samples, kWindow); }

std::vector<std::int16_t> recorded(bench::MonitorRecorder& rec) {
    std::lock_guard lock(rec.mutex);
    return rec.left;
}

// The left channel of a decoded file.
std::vector<std::int16_t> songSamples(const QString& path) {
    const QByteArray pcm = decoded_audio::decodeFile(path);
    const auto* s = reinterpret_cast<const std::int16_t*>(pcm.constData());
    std::vector<std::int16_t> out(size_t(pcm.size() / 4));
    for (size_t i = 0; i < out.size(); ++i) out[i] = s[i * 2];
    return out;
}

// Where in `song` (a sample index within [from, to]) the `length` samples
// of `heard` from `at` fit best, by normalised correlation of the samples
// themselves; *score gets the correlation (1: the same sound).
long sampleFit(const std::vector<std::int16_t>& song, const std::vector<std::int16_t>& heard, size_t at, size_t length,
               long from, long to, double* score) {
    *score = -2;
    long best = -1;
    if (at + length > heard.size()) return best;
    double hh = 0;
    for (size_t k = 0; k < length; ++k) hh += double(heard[at + k]) * heard[at + k];
    for (long o = std::max(0L, from); o <= to && size_t(o) + length <= song.size(); ++o) {
        double hs = 0, ss = 0;
        for (size_t k = 0; k < length; ++k) {
            const double x = song[size_t(o) + k];
            hs += x * heard[at + k];
            ss += x * x;
        }
        const double r = hh > 0 && ss > 0 ? hs / std::sqrt(hh * ss) : -1;
        if (r > *score) {
            *score = r;
            best = o;
        }
    }
    return best;
}

// The first 5 ms window above 2 % of the loudest one; -1 in silence.
long onsetOf(const std::vector<double>& env) {
    const double peak = env.empty() ? 0 : *std::max_element(env.begin(), env.end());
    for (size_t i = 0; i < env.size(); ++i)
        if (env[i] > 0.02 * peak) return long(i);
    return -1;
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("VEXA_BENCH_MONITOR")) {
        std::printf("demo session: no sound server to record (run through scripts/bench); skipped\n");
        return 0;
    }
    shots::SignedInWindow w(app.arguments());
    StandinServer& server = w.server();
    if (!server.useFullLengthSongs() || !w.signIn()) return 1;
    if (!w.setMode(AppDisplayMode::mobile, QSize(430, 932))) return 1;
    auto settings = ServiceRegistry::of(&w.window()).get<SettingsNotifier>();
    if (!settings || !QCoro::waitFor(settings->setCrossfadeSeconds(5))) return 1;
    // The four-minute song (the catalogue's first) and the one after it.
    SongList songs = w.catalogueSongs();
    const auto four = std::find_if(songs.begin(), songs.end(), [](const SongPtr& s) { return s->id == QLatin1String("1"); });
    if (four == songs.end() || four + 1 == songs.end()) return 1;
    songs = SongList{*four, *(four + 1)};
    const StandinCatalogue& c = server.catalogue();
    const qint64 firstId = songs[0]->id.toLongLong(), secondId = songs[1]->id.toLongLong();
    const int firstMs = (*c.song(firstId))["duracion"].get<int>();
    std::printf("demo session on %s, signed in as pedro; first song %lld (%d ms), then %lld (%d ms)\n",
                qgetenv("VEXA_BENCH_MONITOR").constData(), static_cast<long long>(firstId), firstMs,
                static_cast<long long>(secondId), (*c.song(secondId))["duracion"].get<int>());
    int bad = 0;
    bench::MonitorRecorder rec;
    const auto turn = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); };
    PlaybackController& pc = PlaybackController::instance();

    // Lyrics and crossfade: the first song from 40 s before its end.
    QCoro::waitFor(pc.playSong(songs[0], 0, songs));
    ScreenManager* shell = w.shell();
    shell->openFullPlayer();
    FullPlayer* full = shell->phoneShell() ? shell->phoneShell()->fullPlayer() : nullptr;
    if (!full || !spinUntil([&] { return pc.isPlayingNotifier.value(); }, 20000)) return 1;
    QCoro::waitFor(pc.seek(firstMs - 40000));
    {
        const std::vector<standin::SungLine> lines = standin::songLyrics(*standin::catalogueSongRecipe(c, firstId));
        int asked = 0, right = 0;
        for (int i = 0; i < 20; ++i) {
            spinFor(500);
            LyricsPanelState* lyrics = full->lyricsState();
            if (!lyrics || pc.currentSongNotifier.value()->id != songs[0]->id) continue;
            const qint64 at = pc.positionNotifier.value();
            const int shown = lyrics->_currentLyricIndex();
            QString expected;
            for (const standin::SungLine& l : lines)
                if (l.startMs <= at) expected = QString::fromStdString(l.text);
            ++asked;
            right += shown >= 0 && shown < lyrics->lines.size() && lyrics->lines[shown].text == expected;
        }
        std::printf("  lyrics: %d lines loaded for the song; the line shown was the one sung at that moment %d of %d times\n",
                    int(full->lyricsState() ? full->lyricsState()->lines.size() : 0), right, asked);
        bad += asked == 0 || right < asked - 1;
    }
    if (!rec.start(turn)) {
        std::printf("demo session: the monitor could not be recorded; skipped\n");
        return 0;
    }
    qint64 switchedAtPosition = -1, lastFirstPosition = 0;
    spinUntil([&] {
        const bool second = pc.currentSongNotifier.value() && pc.currentSongNotifier.value()->id == songs[1]->id;
        if (!second) lastFirstPosition = pc.positionNotifier.value();
        if (second && switchedAtPosition < 0) switchedAtPosition = lastFirstPosition;
        return second && pc.positionNotifier.value() < 60000;
    }, 60000);
    spinFor(10000);  // the second song alone for a while
    rec.stop();
    {
        const std::vector<double> env = envelope(recorded(rec));
        const double peak = env.empty() ? 0 : *std::max_element(env.begin(), env.end());
        size_t quiet = 0, longest = 0;
        // From a second after the recording began (its start-up) to its end.
        for (size_t i = 200; i < env.size(); ++i) {
            quiet = env[i] < 0.02 * peak ? quiet + 1 : 0;
            longest = std::max(longest, quiet);
        }
        std::printf("  crossfade: the second song took over at %lld ms of the first (%lld ms before its end); "
                    "longest quiet stretch heard %zu ms\n",
                    static_cast<long long>(switchedAtPosition), static_cast<long long>(firstMs - switchedAtPosition),
                    longest * 5);
        bad += switchedAtPosition < 0 || firstMs - switchedAtPosition < 3000 || longest * 5 > 300;
    }
    QCoro::waitFor(pc.pauseLocalPlayback());

    // The share sheet: a four-minute song offers its 30-second window.
    {
        ShareContentSheet sheet(songs[0]->id, songs[0]->title, QStringLiteral("cancion"), QStringLiteral("5"), firstMs);
        const bool offered = sheet.offersClip() && sheet.clipButton() && sheet.startSlider();
        std::printf("  share sheet: clip window %s, starts from 0 to %d s\n", offered ? "offered" : "NOT offered",
                    sheet.maximumPreviewStart());
        bad += !offered;
        if (offered) {
            sheet.startSlider()->setValue(60);
            if (!rec.start(turn)) return 0;
            spinFor(200);
            sheet.clipButton()->click();
            const bool ended = spinUntil([&] { return sheet.isClipPlaying(); }, 20000) &&
                               spinUntil([&] { return !sheet.isClipPlaying(); }, 60000);
            spinFor(500);
            rec.stop();
            const std::vector<double> env = envelope(recorded(rec));
            const double peak = env.empty() ? 0 : *std::max_element(env.begin(), env.end());
            long first = -1, last = -1;
            for (size_t i = 0; i < env.size(); ++i)
                if (env[i] > 0.02 * peak) {
                    if (first < 0) first = long(i);
                    last = long(i);
                }
            const double heard = first < 0 ? -1 : double(last - first + 1) * 5;
            // Which part of the song the sound heard first and last is.
            const std::vector<std::int16_t> song = songSamples(c.songMediaPath(firstId));
            const std::vector<std::int16_t> rec44 = recorded(rec);
            double startScore = 0, endScore = 0;
            const size_t piece = kRate / 4;
            const long startAt = first < 0 ? -1
                                           : sampleFit(song, rec44, size_t(first) * kWindow + kRate / 10, piece,
                                                       60 * kRate + kRate / 10 - kRate, 60 * kRate + kRate / 10 + kRate, &startScore);
            const long endAt = last < 0 ? -1
                                        : sampleFit(song, rec44, size_t(last) * kWindow - kRate / 2, piece,
                                                    90 * kRate - kRate / 2 - kRate, 90 * kRate - kRate / 2 + kRate, &endScore);
            const double fromMs = startAt < 0 ? -1 : (double(startAt) - kRate / 10.0) * 1000.0 / kRate;
            const double toMs = endAt < 0 ? -1 : (double(endAt) + kRate / 2.0) * 1000.0 / kRate;
            std::printf("    the window from 60 s %s; heard %.0f ms (asked %d ms): the song from %.0f ms (match %.3f) "
                        "to %.0f ms (match %.3f)\n",
                        ended ? "ended" : "did NOT end", heard, ShareContentSheet::kClipSeconds * 1000, fromMs, startScore,
                        toMs, endScore);
            bad += !ended || std::abs(fromMs - 60000) > 60 || std::abs(toMs - 90000) > 60;
        }
    }

    // The yearly review: one song's 12-second snippet, found in the song.
    {
        ReviewPauses pauses;
        const std::string url = server.baseUrl().toStdString() + "/media/canciones/" + std::to_string(firstId) + ".mp3";
        ReviewSnippets snippets(
            &pauses, [url, firstId](Json) -> QCoro::Task<Result<Json>> { co_return Json{{"id", firstId}, {"audio_url", url}}; },
            [firstId](int index) { return index == 0 ? QList<Json>{Json{{"id", firstId}}} : QList<Json>(); });
        if (!rec.start(turn)) return 0;
        spinFor(300);
        detach(snippets.playForStory(0));
        spinFor(ReviewSnippets::kOneSongMs + 1500);
        rec.stop();
        snippets.close();
        const std::vector<std::int16_t> heard = recorded(rec);
        const std::vector<std::int16_t> song = songSamples(c.songMediaPath(firstId));
        const long onset = onsetOf(envelope(heard));
        const qint64 asked = ReviewSnippets::startPositionMs(firstMs, ReviewSnippets::kOneSongMs, 0);
        // A quarter second of full level (one second in, past the fade-in),
        // looked for within a second of where the review asked for it.
        double score = 0;
        const long expected = long(asked * kRate / 1000) + kRate;
        const long at = onset < 0 ? -1
                                  : sampleFit(song, heard, size_t(onset) * kWindow + kRate, kRate / 4, expected - kRate,
                                              expected + kRate, &score);
        const double startMs = at < 0 ? -1 : double(at - kRate) * 1000.0 / kRate;
        std::printf("  yearly review: the snippet was asked from %lld ms; what was heard is the song from %.0f ms "
                    "(match %.3f)\n",
                    static_cast<long long>(asked), startMs, score);
        bad += at < 0 || score < 0.9 || std::abs(startMs - double(asked)) > 60;
    }
    std::printf("demo session: %s\n", bad ? "SOME CHECKS FAILED" : "all checks passed");
    return bad ? 1 : 0;
}
