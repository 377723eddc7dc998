/*
 * Turns a small recipe (key, tempo, length, timbre, seed) into a mono song, matching lyrics and an
 * MP3 file. synthesizeSong lays out the sections, composes chords and tunes from the seed, mixes
 * the voices into one float buffer and converts it to 16-bit samples; encodeSongMp3 runs those
 * through a GStreamer pipeline and replaces the first frame so that the exact length is kept.
 * songLyrics uses the same layout as the music, which is how its lines meet the sung bars. The
 * order of random draws is part of the result: an added, removed or moved draw alters the later
 * ones from that generator.
 */
#include "standin_song_synth.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace standin {
namespace {

// Bumped whenever the music made from a recipe changes, so cached files of
// an older version are made again.
constexpr int kSynthVersion = 2;
// A floating-point copy of the rate, so divisions by it keep their fraction.
constexpr double kRate = kSongSampleRate;

// Small, fixed generator: the same seed gives the same song everywhere.
struct Random {
    quint32 state;
    // A zero state would stay zero through the shifts below and give nothing but zeros, so seed 0
    // is swapped for a fixed non-zero value.
    explicit Random(quint32 seed) : state(seed ? seed : 0x9e3779b9u) {}
    quint32 next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // n must be positive; the result runs from 0 to n - 1.
    int below(int n) { return int(next() % quint32(n)); }
    // The top 24 bits divided by 2^24: the largest result is just under 1, so noise() stays below
    // 1 too.
    double unit() { return double(next() >> 8) / double(1u << 24); }  // [0, 1)
    double noise() { return unit() * 2.0 - 1.0; }
};

// One period of a sine, read with linear interpolation: cheaper than sin()
// per sample and the same on every machine once built.
const std::array<float, 4097>& sineTable() {
    // The extra entry at 4096 closes the period, so interpolation can read the entry after 4095.
    // The table is built on first use and then shared.
    static const std::array<float, 4097> table = [] {
        std::array<float, 4097> t{};
        for (int i = 0; i <= 4096; ++i) t[size_t(i)] = float(std::sin(2.0 * M_PI * i / 4096.0));
        return t;
    }();
    return table;
}

double sine(double phase) {  // phase in cycles
    // Taking the floor away also brings negative phases into the period: -0.25 becomes 0.75, table
    // position 3072.
    const double p = (phase - std::floor(phase)) * 4096.0;
    // A phase just below a whole number can round to a full period.
    const int i = std::min(int(p), 4095);
    // When p has rounded to 4096, i is held at 4095 and f becomes 1, which reads the closing entry
    // exactly.
    const double f = p - i;
    const auto& t = sineTable();
    return t[size_t(i)] + (t[size_t(i) + 1] - t[size_t(i)]) * f;
}

// Equal temperament from note 69 at 440 Hz; twelve notes lower, 57 gives 220 Hz.
double frequencyOf(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Semitones above the key note for the seven degrees of the scale; minor lowers the third, the
// sixth and the seventh.
const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// Scale degree (any integer, 7 per octave) to a MIDI note.
int noteOfDegree(const SongRecipe& r, int degree) {
    // Division rounded down, since C++ rounds towards zero. Degree -1 gives octave -1 and step 6:
    // in major with tonic 57 that is 57 - 12 + 11 = 56, just under the key note.
    const int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    const int step = degree - octave * 7;
    return r.tonic + 12 * octave + (r.minor ? kMinor : kMajor)[step];
}

enum class Part { Intro, Verse, Chorus, Break, Outro };

// Bars are counted from the start of the song.
struct Section {
    Part part;
    int firstBar;
    int bars;
};

struct Layout {
    qint64 samples = 0;
    // Kept fractional: positions are worked out as bar number times this value, so rounding does
    // not add up along the song.
    double barSamples = 0;
    int bars = 0;  // whole bars; the rest of the song is the outro's ring
    std::vector<Section> sections;
};

Layout layoutOf(const SongRecipe& r) {
    Layout l;
    // Widened before multiplying, because three minutes (180,000 ms times 22,050) no longer fits
    // in 32 bits.
    l.samples = qint64(r.durationMs) * kSongSampleRate / 1000;
    // Four beats to a bar: at tempo 120 a bar lasts 2 seconds, 44,100 samples at 22,050 Hz. The
    // floor of 40 also keeps a zero tempo from dividing by zero.
    l.barSamples = 4.0 * 60.0 / std::max(40, r.tempo) * kRate;
    l.bars = int(double(l.samples) / l.barSamples);
    int bar = 0;
    // Cuts a section to the bars that remain and skips empty ones, so sections follow one another
    // without gaps and stay within l.bars.
    auto add = [&](Part p, int n) {
        n = std::min(n, l.bars - bar);
        if (n > 0) l.sections.push_back({p, bar, n});
        bar += std::max(0, n);
    };
    // The outro gets what is left after four bars of intro, at most four. A song of four bars or
    // fewer is all intro.
    const int outro = std::min(4, std::max(0, l.bars - 4));
    add(Part::Intro, std::min(4, l.bars));
    int round = 0;
    // Repeats verse and chorus, with a break after every second round. With 60 bars: intro 0-3,
    // verse 4-11, chorus 12-19, verse 20-27, chorus 28-35, break 36-39, verse 40-47, chorus 48-55,
    // outro 56-59.
    while (bar + 2 <= l.bars - outro) {
        const int left = l.bars - outro - bar;
        // Lengths are kept even because tunes and lyrics move in two-bar phrases; an odd bar left
        // over falls to the outro.
        add(Part::Verse, std::min(8, left - left % 2));
        // add() has already moved bar on, so what remains is worked out again. If the verse used
        // it up, the chorus has no bars and is skipped.
        add(Part::Chorus, std::min(8, (l.bars - outro - bar) - (l.bars - outro - bar) % 2));
        if (++round % 2 == 0) add(Part::Break, std::min(4, (l.bars - outro - bar) - (l.bars - outro - bar) % 2));
    }
    add(Part::Outro, l.bars - bar);
    return l;
}

// The chords of a section, one a bar, as scale degrees of their root.
struct Progressions {
    // Four chords that repeat every four bars, where 0 is the chord on the key note.
    std::array<int, 4> verse;
    std::array<int, 4> chorus;
};

Progressions progressionsOf(const SongRecipe& r) {
    static const std::array<int, 4> kMajorSets[] = {{0, 4, 5, 3}, {0, 5, 3, 4}, {0, 3, 4, 4}, {5, 3, 0, 4}, {0, 3, 0, 4}};
    static const std::array<int, 4> kMinorSets[] = {{0, 5, 2, 6}, {0, 3, 4, 0}, {0, 6, 5, 6}, {0, 3, 6, 2}, {5, 6, 0, 0}};
    const auto& sets = r.minor ? kMinorSets : kMajorSets;
    // Chords, tunes, drums and lyrics draw from generators of their own, so a change in the draws
    // of one leaves the others alone.
    Random rnd(r.seed * 2654435761u + 17);
    const int a = rnd.below(5);
    // An offset of 1 to 4 modulo 5 cannot come back to a, so verse and chorus differ. Both tables
    // need exactly five sets for this and for the draw above.
    const int b = (a + 1 + rnd.below(4)) % 5;
    return {sets[a], sets[b]};
}

// A bar has eight slots, so a full tune covers slots 0 to 63.
struct Note {
    int slot;    // eighth of the section
    int length;  // in eighths
    int degree;
};

// A melody of eight bars: four two-bar phrases, the third repeating the
// first (what makes a tune recognisable), the last ending on the key note.
std::vector<Note> melodyOf(const SongRecipe& r, const std::array<int, 4>& chords, quint32 salt, int lift) {
    Random rnd(r.seed * 747796405u + salt);
    // Each row adds up to eight eighths, one bar, so a phrase plays it twice; the zeros only fill
    // the row.
    static const int kRhythms[][8] = {
        {2, 1, 1, 2, 2, 0, 0, 0}, {1, 1, 1, 1, 2, 2, 0, 0}, {3, 1, 2, 2, 0, 0, 0, 0},
        {1, 1, 2, 1, 1, 2, 0, 0}, {2, 2, 1, 1, 1, 1, 0, 0}, {4, 2, 2, 0, 0, 0, 0, 0},
    };
    std::vector<Note> notes;
    std::vector<Note> first;
    // lift sets the register: 0 for the verse, 4 for the chorus. The final key note comes out as
    // degree 7 for both, the first multiple of seven above lift.
    int degree = lift + rnd.below(3);
    for (int phrase = 0; phrase < 4; ++phrase) {
        const int base = phrase * 16;
        if (phrase == 2) {
            // The note is copied, so `first` keeps its own slots. Bars 4 and 5 have the same
            // chords as bars 0 and 1, so the repeated phrase still fits its harmony.
            for (Note n : first) {
                n.slot += base;
                notes.push_back(n);
            }
            continue;
        }
        // The phrase's rhythm, repeated until its two bars are full.
        const int* rhythm = kRhythms[rnd.below(6)];
        int slot = 0;
        std::vector<Note> phraseNotes;
        // k moves along the row and returns to 0 at a zero or at the end of the row.
        for (int k = 0; slot < 16; k = k + 1 < 8 && rhythm[k + 1] > 0 ? k + 1 : 0) {
            const int len = std::min(rhythm[k], 16 - slot);
            // Eight slots to a bar and four chords in turn: slot 24 is in bar 3 and takes the
            // fourth chord.
            const int chordRoot = chords[size_t(((base + slot) / 8) % 4)];
            if (slot % 4 == 0) {
                // Strong beats land on a note of the chord, near the last note.
                int target = lift + chordRoot + 2 * rnd.below(3);
                while (target - degree > 3) target -= 7;
                while (degree - target > 3) target += 7;
                // The draw picked the root, third or fifth. Shifting by seven degrees keeps it
                // that same chord tone while bringing it within three degrees of the last note:
                // from degree 0, a target of 8 becomes 1.
                degree = target;
            } else {
                // Between strong beats the tune wanders by at most two degrees either way.
                degree += rnd.below(5) - 2;
            }
            // The limits keep the tune in a singable range, even where that pulls a strong beat
            // off its chord note.
            degree = std::clamp(degree, lift - 2, lift + 9);
            phraseNotes.push_back({base + slot, len, degree});
            slot += len;
        }
        // The tune comes home: the last note is the key note.
        if (phrase == 3) phraseNotes.back().degree = lift - ((lift % 7) + 7) % 7 + 7;
        if (phrase == 0) first = phraseNotes;
        notes.insert(notes.end(), phraseNotes.begin(), phraseNotes.end());
    }
    return notes;
}

struct Mix {
    std::vector<float> buffer;
    // Voices are summed here. Samples outside the song are dropped, so a ringing string or a drum
    // near the end may run past it without checks of its own.
    void add(qint64 at, qint64 index, double value) {
        const qint64 i = at + index;
        if (i >= 0 && i < qint64(buffer.size())) buffer[size_t(i)] += float(value);
    }
};

// Rises in a straight line, settles from full level towards 0.65 and falls to zero at the end of
// the note, which avoids clicks at both edges. Where a short note's attack and release overlap,
// the two factors multiply and it stays quieter. Attack and release must not be zero.
double envelope(qint64 i, qint64 length, double attack, double release) {
    const double t = double(i) / kRate;
    const double end = double(length - i) / kRate;
    double a = std::min(1.0, t / attack);
    a *= std::min(1.0, end / release);
    return std::max(0.0, a) * (0.65 + 0.35 * std::exp(-t * 6.0));
}

// One note of the lead voice, in its timbre.
void leadNote(Mix& mix, qint64 at, qint64 length, int midi, const std::string& timbre, double gain, Random& rnd) {
    const double f = frequencyOf(midi);
    const double step = f / kRate;
    if (timbre == "pluck") {
        // A plucked string: a burst of noise fed back through a damped delay.
        const int period = std::max(2, int(std::lround(kRate / f)));
        // The length of the delay line sets the pitch, to the nearest whole sample: 440 Hz gives a
        // period of 50, which sounds at 441 Hz.
        std::vector<double> line(static_cast<size_t>(period));
        // These draws come from the generator the drums use too, so in a plucked song the pitch of
        // a note shifts the noise that follows.
        for (double& v : line) v = rnd.noise();
        // The string rings for a quarter of a second after its note, fading in a straight line to
        // zero.
        const qint64 n = length + qint64(0.25 * kRate);
        double previous = 0;
        for (qint64 i = 0; i < n; ++i) {
            const size_t k = size_t(i % period);
            const double out = line[k];
            // Averaging neighbouring samples dulls the high partials a little on each pass, and
            // 0.996 makes the whole string die away.
            line[k] = 0.996 * 0.5 * (out + previous);
            previous = out;
            const double fade = i < length ? 1.0 : 1.0 - double(i - length) / (0.25 * kRate);
            mix.add(at, i, gain * 0.9 * out * fade);
        }
        return;
    }
    double phase = 0;
    for (qint64 i = 0; i < length; ++i, phase += step) {
        const double p = phase - std::floor(phase);
        // Timbre names not listed, "sine" included, end in the last branch, a sine with a little
        // of its octave. The bell bends its phase with a second sine at 3.5 times the pitch,
        // strong at the strike and soon gone.
        double v = 0;
        if (timbre == "square") v = (p < 0.5 ? 0.6 : -0.6);
        else if (timbre == "triangle") v = 4.0 * std::abs(p - 0.5) - 1.0;
        else if (timbre == "saw") v = 0.7 * (2.0 * p - 1.0);
        else if (timbre == "organ") v = 0.6 * sine(phase) + 0.3 * sine(2 * phase) + 0.2 * sine(3 * phase);
        else if (timbre == "bell") v = sine(phase + 0.9 * std::exp(-double(i) / (0.15 * kRate)) * sine(3.5 * phase));
        else v = sine(phase) + 0.15 * sine(2 * phase);
        mix.add(at, i, gain * v * envelope(i, length, timbre == "bell" ? 0.003 : 0.012, 0.05));
    }
}

void bassNote(Mix& mix, qint64 at, qint64 length, int midi, double gain) {
    const double step = frequencyOf(midi) / kRate;
    double phase = 0;
    for (qint64 i = 0; i < length; ++i, phase += step) {
        const double p = phase - std::floor(phase);
        // Mostly triangle, whose overtones keep the low notes audible on small speakers, with a
        // sine for body.
        const double v = 0.7 * (4.0 * std::abs(p - 0.5) - 1.0) + 0.3 * sine(phase);
        mix.add(at, i, gain * v * envelope(i, length, 0.008, 0.04));
    }
}

// The three notes are added separately, with a fade of 0.15 seconds at both ends so that chord
// changes do not click.
void padChord(Mix& mix, qint64 at, qint64 length, const int (&midi)[3], double gain) {
    for (int m : midi) {
        const double step = frequencyOf(m) / kRate;
        double phase = 0;
        for (qint64 i = 0; i < length; ++i, phase += step)
            mix.add(at, i, gain * sine(phase) * std::min(1.0, std::min(double(i), double(length - i)) / (0.15 * kRate)));
    }
}

void kick(Mix& mix, qint64 at, double gain) {
    const qint64 n = qint64(0.22 * kRate);
    double phase = 0;
    for (qint64 i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // The pitch drops from 135 Hz towards 45 Hz. Adding up the phase step by step keeps the
        // wave continuous while its frequency changes.
        phase += (45.0 + 90.0 * std::exp(-t * 30.0)) / kRate;
        mix.add(at, i, gain * sine(phase) * std::exp(-t * 14.0));
    }
}

void noiseHit(Mix& mix, qint64 at, double seconds, double decay, double gain, bool bright, Random& rnd) {
    const qint64 n = qint64(seconds * kRate);
    double previous = 0;
    for (qint64 i = 0; i < n; ++i) {
        const double x = rnd.noise();
        // The difference of two neighbours keeps the high frequencies, for the short ticks; their
        // average keeps the lower ones, for the backbeat.
        const double v = bright ? x - previous : 0.5 * (x + previous);
        previous = x;
        mix.add(at, i, gain * v * std::exp(-double(i) / kRate * decay));
    }
}

std::vector<std::string> wordsOf(const std::string& title) {
    std::vector<std::string> out;
    std::string word;
    // The added space pushes out the last word. Runs of spaces give no empty words, and UTF-8
    // letters stay whole because a space byte cannot occur inside one.
    for (char c : title + " ") {
        if (c == ' ') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

}  // namespace

// None when the song has no "_cancion" object or its duration is not positive; other missing
// fields get defaults.
std::optional<SongRecipe> songRecipeOf(const nlohmann::ordered_json& song) {
    const auto it = song.find("_cancion");
    if (it == song.end() || !it->is_object()) return std::nullopt;
    SongRecipe r;
    r.durationMs = it->value("duracion", 0);
    if (r.durationMs <= 0) return std::nullopt;
    // The clamps bound what the layout and the notes have to handle: a bar lasts between 1 second
    // at 240 and 6 seconds at 40.
    r.tempo = std::clamp(it->value("tempo", 110), 40, 240);
    r.tonic = std::clamp(it->value("tonica", 57), 36, 84);
    // Anything other than "menor" is played in major.
    r.minor = it->value("modo", std::string("mayor")) == "menor";
    r.timbre = it->value("timbre", std::string("sine"));
    r.seed = it->value("semilla", quint32(1));
    // The title belongs to the song, not to the recipe object, and is used for the lyrics alone.
    r.title = song.value("titulo", std::string());
    return r;
}

// Names the audio by what shapes its sound. The title is left out because it changes only the
// lyrics; a new field that alters the sound has to be added here, or old files would be taken for
// new ones.
QString songRecipeKey(const SongRecipe& r) {
    const QByteArray text = QStringLiteral("v%1|%2|%3|%4|%5|%6|%7")
                                .arg(kSynthVersion)
                                .arg(r.durationMs)
                                .arg(r.tempo)
                                .arg(r.tonic)
                                .arg(r.minor)
                                .arg(QString::fromStdString(r.timbre))
                                .arg(r.seed)
                                .toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(16));
}

QByteArray synthesizeSong(const SongRecipe& r) {
    const Layout l = layoutOf(r);
    Mix mix;
    mix.buffer.assign(size_t(std::max<qint64>(0, l.samples)), 0.0f);
    const Progressions prog = progressionsOf(r);
    // The salts 11 and 23 give the two tunes different draws from the same seed, and the chorus
    // lies four degrees higher.
    const std::vector<Note> verse = melodyOf(r, prog.verse, 11, 0);
    const std::vector<Note> chorus = melodyOf(r, prog.chorus, 23, 4);
    const double eighth = l.barSamples / 8.0;
    Random rnd(r.seed ^ 0x5bd1e995u);
    // Faster songs get bass in eighths, an extra kick and ticks in the verse; slower ones get
    // swing.
    const bool heavy = r.tempo >= 118;
    for (const Section& s : l.sections) {
        // Intro, break and outro borrow the verse's chords.
        const std::array<int, 4>& chords = s.part == Part::Chorus ? prog.chorus : prog.verse;
        const qint64 start = qint64(std::llround(s.firstBar * l.barSamples));
        for (int b = 0; b < s.bars; ++b) {
            const qint64 barAt = qint64(std::llround((s.firstBar + b) * l.barSamples));
            const int root = chords[size_t(b % 4)];
            // Every other degree makes a triad. With tonic 57 in major, root 4 uses degrees 4, 6
            // and 8: notes 64, 68 and 71.
            const int triad[3] = {noteOfDegree(r, root), noteOfDegree(r, root + 2), noteOfDegree(r, root + 4)};
            const double padGain = s.part == Part::Verse ? 0.035 : 0.06;
            qint64 padLength = qint64(l.barSamples);
            if (s.part == Part::Outro && b == s.bars - 1) padLength = l.samples - barAt;  // the last chord rings out
            padChord(mix, barAt, padLength, triad, padGain);
            // Bass: the root on every beat (eighths in the busier songs).
            const int steps = heavy && s.part != Part::Intro ? 8 : 4;
            for (int k = 0; k < steps; ++k) {
                const qint64 at = barAt + qint64(k * l.barSamples / steps);
                // The bass lies two octaves below the chord. In slower songs the third beat moves
                // up seven semitones, a fifth.
                const int note = noteOfDegree(r, root) - 24 + (k % 4 == 2 && !heavy ? 7 : 0);
                bassNote(mix, at, qint64(l.barSamples / steps * 0.9), note, 0.2);
            }
            // The quiet ends get one soft kick a bar, and the continue skips the rest of the
            // drums.
            if (s.part == Part::Intro || s.part == Part::Outro) {
                kick(mix, barAt, 0.25);
                continue;
            }
            for (int beat = 0; beat < 4; ++beat) {
                const qint64 at = barAt + qint64(beat * l.barSamples / 4);
                // Kicks fall on the first and third beats, with one more on the fourth in busy
                // songs; noise hits answer on the second and fourth.
                if (beat % 2 == 0 || (heavy && beat == 3)) kick(mix, at, 0.35);
                if (beat % 2 == 1) noiseHit(mix, at, 0.16, 22.0, 0.16, false, rnd);
            }
            if (s.part != Part::Verse || heavy)
                for (int k = 0; k < 8; ++k) {
                    // Swing in the slower songs: every second eighth comes late.
                    const double late = !heavy && k % 2 == 1 ? eighth * 0.33 : 0.0;
                    noiseHit(mix, barAt + qint64(k * eighth + late), 0.04, 80.0, 0.07, true, rnd);
                }
        }
        if (s.part == Part::Verse || s.part == Part::Chorus) {
            const std::vector<Note>& melody = s.part == Part::Chorus ? chorus : verse;
            for (const Note& n : melody) {
                // Notes are in slot order, so the first one past the section ends the loop: a
                // four-bar verse plays slots 0 to 31.
                if (n.slot >= s.bars * 8) break;
                const qint64 at = start + qint64(std::llround(n.slot * eighth));
                // A note that would cross the end of the section is cut there, and the factor 0.92
                // leaves a small gap before the next one.
                const qint64 len = qint64(std::llround(std::min(n.length, s.bars * 8 - n.slot) * eighth * 0.92));
                leadNote(mix, at, len, noteOfDegree(r, n.degree) + 12, r.timbre, 0.26, rnd);
            }
        } else if (s.part == Part::Break) {
            // An instrumental turn: the verse tune an octave lower, softer.
            for (const Note& n : verse) {
                if (n.slot >= s.bars * 8) break;
                const qint64 at = start + qint64(std::llround(n.slot * eighth));
                leadNote(mix, at, qint64(n.length * eighth * 0.9), noteOfDegree(r, n.degree), r.timbre, 0.18, rnd);
            }
        }
    }
    // The song fades in over a moment and out over its last six seconds.
    const qint64 fadeIn = qint64(0.03 * kRate);
    // Short songs fade over a quarter of their length instead: 10 seconds gives 2.5.
    const qint64 fadeOut = std::min<qint64>(qint64(6 * kRate), l.samples / 4);
    // Two bytes a sample. The memory can start uninitialised because the loop below writes all of
    // it.
    QByteArray pcm(qsizetype(l.samples * 2), Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(pcm.data());
    for (qint64 i = 0; i < l.samples; ++i) {
        double v = mix.buffer[size_t(i)];
        if (i < fadeIn) v *= double(i) / fadeIn;
        if (i > l.samples - fadeOut) v *= double(l.samples - i) / fadeOut;
        // Bends loud sums smoothly instead of clipping them: a mix value of 2 becomes about 0.976
        // and is written as about 29,270. The scale of 30000 leaves some room below the 16-bit
        // limit.
        v = std::tanh(v * 1.1);
        out[i] = qint16(std::lround(std::clamp(v, -1.0, 1.0) * 30000.0));
    }
    return pcm;
}

std::vector<SungLine> songLyrics(const SongRecipe& r) {
    const Layout l = layoutOf(r);
    const double barMs = l.barSamples * 1000.0 / kRate;
    std::vector<std::string> words = wordsOf(r.title);
    static const char* const kBank[] = {"la noche", "el camino", "tu voz", "la ciudad", "el mar", "mi calle",
                                        "la luz", "el tiempo", "tus manos", "la lluvia", "el viento", "un tren"};
    static const char* const kVerbs[] = {"se enciende", "me lleva", "regresa", "se queda", "no duerme", "me llama",
                                         "se va", "canta bajito", "me espera", "vuelve a sonar"};
    Random rnd(r.seed * 40503u + 7);
    std::vector<std::string> verseLines;
    // Four lines are drawn once and reused by every verse; the first and third get the longer
    // ending.
    for (int i = 0; i < 4; ++i)
        verseLines.push_back(std::string(kBank[rnd.below(12)]) + " " + kVerbs[rnd.below(10)] + (i % 2 ? "" : " y yo aquí"));
    const std::string title = r.title.empty() ? std::string("esta canción") : r.title;
    // The chorus is built around the title's last word; an untitled song uses "oh".
    const std::string key = words.empty() ? std::string("oh") : words.back();
    const std::vector<std::string> chorusLines = {title, std::string(kBank[rnd.below(12)]) + " y " + key,
                                                  title + ", " + title, "y " + key + " otra vez"};
    std::vector<SungLine> lines;
    int verseNo = 0;
    for (const Section& s : l.sections) {
        if (s.part != Part::Verse && s.part != Part::Chorus) continue;
        // One line for every two bars, so a full section of eight has four.
        for (int k = 0; k * 2 < s.bars; ++k) {
            SungLine line;
            // A verse that starts at bar 4 at tempo 120 has its first line from 8000 to 11850 ms;
            // the 150 ms taken off leave a pause before the next.
            line.startMs = int(std::lround((s.firstBar + 2 * k) * barMs));
            line.endMs = int(std::lround((s.firstBar + 2 * k + 2) * barMs)) - 150;
            if (s.part == Part::Chorus) {
                line.text = chorusLines[size_t(k % 4)];
            } else {
                // Later verses start one line further on, so they do not repeat the same order.
                line.text = verseLines[size_t((k + verseNo) % 4)];
            }
            lines.push_back(line);
        }
        if (s.part == Part::Verse) verseNo += 1;
    }
    return lines;
}

namespace {
// The casts to quint8 matter: a plain char may be signed and would spread its sign over the higher
// bytes. The caller makes sure that four bytes are there.
quint32 be32(const QByteArray& d, qsizetype p) {
    return (quint32(quint8(d[p])) << 24) | (quint32(quint8(d[p + 1])) << 16) | (quint32(quint8(d[p + 2])) << 8) |
           quint32(quint8(d[p + 3]));
}
void putBe32(QByteArray& d, qsizetype p, quint32 v) {
    for (int k = 0; k < 4; ++k) d[p + k] = char(quint8(v >> (24 - 8 * k)));
}

// The CRC the LAME tag closes with (CRC-16, polynomial 0x8005 reflected).
quint16 crc16(const QByteArray& d, qsizetype n) {
    quint16 crc = 0;
    for (qsizetype i = 0; i < n; ++i) {
        crc ^= quint8(d[i]);
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// MPEG-2 layer III at 22050 Hz, one channel: the layout of our files.
constexpr qsizetype kTagAt = 4 + 9;        // frame header, side information
constexpr qsizetype kLameAt = kTagAt + 120;  // "Info", flags, frames, bytes, TOC, quality
// One frame's worth of samples in MPEG-2 layer III, the delay that the arithmetic below assumes
// for the encoder.
constexpr int kEncoderDelay = 576;
constexpr int kFrameBytes = 208;             // a 64 kbit/s frame without padding

// The muxer's first frame gives way to an "Info" frame with a LAME tag of
// the encoder's delay and padding, so that every decoder trims them and
// plays exactly the samples that were encoded (the muxer writes neither).
// Empty when the encoded file is not what the muxer makes.
QByteArray withLameTag(const QByteArray& mp3, qint64 samples) {
    const qsizetype xing = mp3.indexOf("Xing");
    // The tag must sit exactly behind a mono MPEG-2 header, and the size check covers the fixed
    // reads further down.
    if (mp3.size() < 400 || xing != kTagAt || !(be32(mp3, xing + 4) & 0x7u)) return {};
    static const int kRates[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // The upper four bits of the third header byte index the bitrate; 0 and 15 name no usable
    // rate.
    const int index = (quint8(mp3[2]) >> 4) & 0xf;
    if (index == 0 || index >= 15) return {};
    // The length of the frame to cut out: 72 times the bitrate over the sample rate, plus the
    // padding bit. 64 kbit/s gives 208 or 209 bytes.
    const qsizetype first = 72 * kRates[index] * 1000 / kSongSampleRate + ((quint8(mp3[2]) >> 1) & 1);
    const qint64 frames = qint64(be32(mp3, xing + 8)) - 1;  // the muxer counts its own frame
    // Samples the frames hold beyond the song and the delay. One second, 22,050 samples, needs 40
    // frames: 23,040 - 22,050 - 576 = 414.
    const qint64 padding = frames * 576 - samples - kEncoderDelay;
    // The tag has twelve bits for the padding, hence 4095. A negative value means frames are
    // missing.
    if (frames <= 0 || padding < 0 || padding > 4095) return {};
    QByteArray frame(kFrameBytes, '\0');
    // Header of a 64 kbit/s MPEG-2 layer III frame at 22050 Hz, without CRC or padding. The fourth
    // byte is copied so that the channel mode matches the audio frames.
    frame[0] = char(0xff), frame[1] = char(0xf3), frame[2] = char(0x80), frame[3] = mp3[3];
    // The size of the finished file, with the old first frame out and the new one in.
    const qint64 total = kFrameBytes + mp3.size() - first;
    frame.replace(kTagAt, 4, "Info");
    putBe32(frame, kTagAt + 4, 0x0f);  // frames, bytes, TOC and quality follow
    putBe32(frame, kTagAt + 8, quint32(frames));
    putBe32(frame, kTagAt + 12, quint32(total));
    frame.replace(kTagAt + 16, 100, mp3.mid(xing + 16, 100));
    putBe32(frame, kTagAt + 116, 50);
    frame.replace(kLameAt, 9, "LAME3.100");
    frame[kLameAt + 9] = char(0x01);  // revision 0, constant bitrate
    frame[kLameAt + 10] = char(0x4b);
    frame[kLameAt + 20] = char(64);
    // Delay and padding share three bytes, twelve bits each: 576 (0x240) and 414 (0x19e) become 24
    // 01 9e.
    frame[kLameAt + 21] = char(quint8(kEncoderDelay >> 4));
    frame[kLameAt + 22] = char(quint8(((kEncoderDelay & 0xf) << 4) | ((padding >> 8) & 0xf)));
    frame[kLameAt + 23] = char(quint8(padding & 0xff));
    putBe32(frame, kLameAt + 28, quint32(total));
    // The checksum covers the 167 bytes before it, so it has to be computed after the other fields
    // are filled in.
    const qsizetype crcAt = kLameAt + 34;
    const quint16 crc = crc16(frame, crcAt);
    frame[crcAt] = char(quint8(crc >> 8));
    frame[crcAt + 1] = char(quint8(crc & 0xff));
    return frame + mp3.mid(first);
}
}  // namespace

// Reads just the first frame and undoes the arithmetic of withLameTag: 40 frames give 23,040 - 576
// - 414 = 22,050. Files that are missing, too short or without this tag give 0.
qint64 songMp3Samples(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray head = f.read(kFrameBytes);
    if (head.size() < kLameAt + 36 || head.mid(kTagAt, 4) != "Info" || head.mid(kLameAt, 4) != "LAME") return 0;
    const qint64 frames = be32(head, kTagAt + 8);
    const int delay = (quint8(head[kLameAt + 21]) << 4) | (quint8(head[kLameAt + 22]) >> 4);
    const int padding = ((quint8(head[kLameAt + 22]) & 0xf) << 8) | quint8(head[kLameAt + 23]);
    return std::max<qint64>(0, frames * 576 - delay - padding);
}

// Rounds to the nearest millisecond: 11 samples give 0 and 12 give 1.
int songSamplesMs(qint64 samples) { return int((samples * 1000 + kSongSampleRate / 2) / kSongSampleRate); }

// Returns the number of samples a decoder will play, or 0 with the reason in *error, which may be
// null.
qint64 encodeSongMp3(const QByteArray& pcm, const QString& path, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return qint64(0);
    };
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    // The Xing header is written last, over the first frame: the muxer
    // needs a sink it can seek back in, so the song goes to a file of its
    // own first and takes its place only when it is whole.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Named for this process and thread: two programs making the same song
    // at once each write their own.
    const QString part = QStringLiteral("%1.%2-%3.part")
                             .arg(path)
                             .arg(QCoreApplication::applicationPid())
                             .arg(quintptr(QThread::currentThreadId()));
    QFile::remove(part);
    GError* gerror = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "appsrc name=src format=time caps=audio/x-raw,format=S16LE,layout=interleaved,rate=22050,channels=1 "
        "! lamemp3enc target=bitrate bitrate=64 cbr=true encoding-engine-quality=fast mono=true "
        "! xingmux ! filesink name=sink",
        &gerror);
    if (gerror) {
        const QString why = QString::fromUtf8(gerror->message);
        g_error_free(gerror);
        // gst_parse_launch can report an error and still return a pipeline, so both have to be
        // released.
        if (pipeline) gst_object_unref(pipeline);
        return fail(why);
    }
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_object_set(sink, "location", QFile::encodeName(part).constData(), nullptr);
    // The buffer gets a heap copy that its release callback deletes, because streaming threads may
    // still hold it independently of the caller's array.
    auto* copy = new QByteArray(pcm);
    GstBuffer* buffer = gst_buffer_new_wrapped_full(
        GST_MEMORY_FLAG_READONLY, copy->data(), gsize(copy->size()), 0, gsize(copy->size()), copy,
        [](gpointer data) { delete static_cast<QByteArray*>(data); });
    // The source works in time format, so the buffer carries a start and a duration.
    // gst_util_uint64_scale avoids overflow in samples times nanoseconds.
    GST_BUFFER_PTS(buffer) = 0;
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(guint64(pcm.size() / 2), GST_SECOND, kSongSampleRate);
    // The limit lies above the song's size, so the whole song can be queued before the pipeline
    // runs.
    g_object_set(src, "max-bytes", guint64(pcm.size()) + 1, nullptr);
    // The push takes over the buffer, so it is not released here.
    gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    bool failed = gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE;
    GstBus* bus = gst_element_get_bus(pipeline);
    if (!failed) {
        // Waits up to two minutes. End of stream arrives once the sink has it, with the file
        // complete; an error or a timeout, which returns no message, counts as failure.
        GstMessage* m = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                   GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        failed = !m || GST_MESSAGE_TYPE(m) != GST_MESSAGE_EOS;
        if (m) gst_message_unref(m);
    }
    // Stopping the pipeline closes the file, so this comes before reading it. The bus, source and
    // sink were handed out with references of their own and are released one by one.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(src);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    QByteArray mp3;
    if (QFile made(part); !failed && made.open(QIODevice::ReadOnly)) mp3 = made.readAll();
    // The working file goes away on success and failure alike.
    QFile::remove(part);
    if (failed || mp3.isEmpty()) return fail(QStringLiteral("the encoder failed"));
    const QByteArray tagged = withLameTag(mp3, pcm.size() / 2);
    if (tagged.isEmpty()) return fail(QStringLiteral("the encoded song is not laid out as expected"));
    // QSaveFile writes beside the target and renames on commit, so a failed write leaves an
    // earlier song in place and readers do not meet half a file.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(tagged) != tagged.size() || !out.commit())
        return fail(QStringLiteral("cannot write %1").arg(path));
    // Read back from disk, so the returned length is the one the stored tag declares.
    return songMp3Samples(path);
}

}  // namespace standin
