#pragma once
// Song lists for the desktop home tests: numbered songs from a maker, and
// the ids of a list in order.
#include "widgets/song.h"

#include <QStringList>

template <class Maker>
SongList numberedSongs(const QString& prefix, int n, Maker make) {
    SongList out;
    for (int i = 0; i < n; ++i) out << make(prefix + QString::number(i));
    return out;
}

inline QStringList songIds(const SongList& songs) {
    QStringList out;
    for (const SongPtr& s : songs) out << s->id;
    return out;
}
