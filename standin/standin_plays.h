// The playback events the stand-in received, newest last, shared by the
// event routes (which record them) and the user's song lists (most played,
// recently played). reset() empties them.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class StandinServer;

struct StandinPlay {
    QString userId;
    qint64 songId = 0;
    QString kind;  // "iniciar", "progreso" or "finalizar"
};

QList<StandinPlay>& standinPlays(const StandinServer& server);
