#pragma once
// Small songs and files for the favourites library's tests.
#include "widgets/song.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

// A song from the stored-record keys: id, title, optional artist names,
// album and artist text.
inline SongPtr favoriteSong(const QString& id, const QString& title, const QStringList& artists = {},
                            const QString& album = {}, const QString& artistText = {}) {
    Json m = {{"id", toStd(id)}, {"title", toStd(title)}, {"mediaKey", "/media/canciones/" + toStd(id) + ".mp3"}};
    if (!artists.isEmpty()) {
        Json names = Json::array();
        for (const QString& a : artists) names.push_back(toStd(a));
        m["artist_es"] = names;
    }
    if (!album.isEmpty()) m["album"] = toStd(album);
    if (!artistText.isEmpty()) m["artist"] = toStd(artistText);
    return Song::fromJson(m);
}

inline QStringList songIds(const SongList& songs) {
    QStringList out;
    for (const SongPtr& s : songs) out << s->id;
    return out;
}

// A 4 KB file at `path`, its folders made first.
inline bool writeSmallFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QByteArray(4096, 'a')) == 4096;
}
