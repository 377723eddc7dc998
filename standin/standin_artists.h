// A generated artist with any number of songs, for figures that need a
// catalogue far larger than the seed (the songs are made per request, never
// stored). reset() removes it.
#pragma once

#include <QString>
#include <QtGlobal>

class StandinServer;

void setStandinGeneratedArtist(StandinServer& server, qint64 artistId, const QString& name, int songCount);
