// Generated artists with any number of songs each, for figures and paging
// that need a catalogue far larger than the seed (the songs are made per
// request, never stored). Setting an artist id again replaces that artist;
// reset() removes them all. The search endpoints find their songs by the
// artist's name when the seed catalogue has no match.
#pragma once

#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

class StandinServer;

void setStandinGeneratedArtist(StandinServer& server, qint64 artistId, const QString& name, int songCount);

// The generated songs of every artist whose name contains `text` (case and
// accents ignored), from `offset`, at most `limit` (-1: all); `total` gets
// the number of matches.
nlohmann::ordered_json standinGeneratedSongsMatching(const StandinServer& server, const QString& text, int offset,
                                                     int limit, int* total);
