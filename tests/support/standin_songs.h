#pragma once
// Helpers for tests that work with the stand-in's seed catalogue and its
// fault cases.
#include "standin_catalogue.h"
#include "support/test_env.h"
#include "widgets/song.h"

// A song of the seed catalogue, read as the client reads server maps.
inline SongPtr catalogueSong(qint64 id) {
    auto s = Song::fromJson(*TestEnv::server().catalogue().song(id));
    if (!s) qFatal("seed song %lld unreadable", static_cast<long long>(id));
    return s;
}

// A fault case answering with a redirect to `location`.
inline StandinBehaviour redirectBehaviour(const QByteArray& location, int status = 302) {
    StandinBehaviour b;
    b.status = status;
    b.body = "{}";
    b.headers.append(qMakePair(QByteArray("Location"), location));
    return b;
}

// An answer text with catalogue songs put in by id: "$S1" becomes song 1's
// map as the stand-in serves it.
inline QByteArray answerWithSongs(QString answer) {
    for (qint64 id = 1; id <= 9; ++id)
        if (const auto song = TestEnv::server().catalogue().song(id))
            answer.replace(QStringLiteral("$S%1").arg(id), QString::fromStdString(song->dump()));
    return answer.toUtf8();
}
