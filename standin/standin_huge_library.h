#pragma once
// User 6 ("coleccionista"): 100,000 favourite songs, made up on the fly
// (ids from 2,000,001), each with the audio and cover of a seed song, for
// the benchmarks of a very large library. Its answer is made once per
// version of the list and kept, so serving it costs the stand-in little.
#include "standin_catalogue.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace standin_huge {
inline const QString kUserId = QStringLiteral("6");
constexpr qint64 kFirstId = 2000001;
constexpr int kCount = 100000;

QList<qint64> songIds();
bool isSong(qint64 id);
Json song(const StandinCatalogue& c, qint64 id);
}  // namespace standin_huge
