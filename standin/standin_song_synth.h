// Full-length songs of the stand-in's catalogue, made from a few numbers each
// (the "_cancion" record of a song in data/songs.json): tempo, key, mode,
// lead timbre and a seed for the melodies. The same record always gives the
// same samples, so the generated files are the same on every machine and
// nothing large is kept in the repository.
//
// A song is intro, verses and choruses (each its own melody over a chord
// progression, with bass and drums) and an outro that fades; its lyrics
// have one line per two bars of every verse and chorus, so they follow the
// music they are sung over.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

class StandinCatalogue;

namespace standin {

struct SongRecipe {
    int durationMs = 0;  // the length the song declares
    int tempo = 110;     // beats per minute
    int tonic = 57;      // MIDI note of the key's first degree
    bool minor = false;
    std::string timbre = "sine";  // lead voice: sine, square, triangle, saw, pluck, organ, bell
    quint32 seed = 1;
    std::string title;   // words of the lyrics come from it
};

// The recipe a song record names under "_cancion"; none when it has none or
// it is unusable (no positive duration).
std::optional<SongRecipe> songRecipeOf(const nlohmann::ordered_json& song);
// The recipe of a catalogue song (its "_cancion" with its title).
std::optional<SongRecipe> catalogueSongRecipe(const StandinCatalogue& c, qint64 songId);
// A text that changes whenever the recipe or the way songs are made changes:
// the cache keeps files under it.
QString songRecipeKey(const SongRecipe& recipe);

inline constexpr int kSongSampleRate = 22050;

// Mono 16-bit little-endian samples, exactly durationMs long.
QByteArray synthesizeSong(const SongRecipe& recipe);

struct SungLine {
    int startMs = 0;
    int endMs = 0;
    std::string text;
};
// The lines sung over the song, in time with its verses and choruses.
std::vector<SungLine> songLyrics(const SongRecipe& recipe);

// Encodes samples from synthesizeSong() as a 64 kbit/s CBR mono MP3 whose
// first frame carries the frame count, a seek table and the encoder's delay
// and padding (a LAME tag), so a player decodes exactly those samples.
// Written to `path` only when whole (an old file is kept when this fails).
// Returns the number of samples a player decodes, 0 on failure.
qint64 encodeSongMp3(const QByteArray& pcm, const QString& path, QString* error = nullptr);
// The samples a player decodes from a file made by encodeSongMp3 (from its
// tag); 0 when it is not one.
qint64 songMp3Samples(const QString& path);
// Samples at the songs' rate in milliseconds.
int songSamplesMs(qint64 samples);

}  // namespace standin
