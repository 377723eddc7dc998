#pragma once
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// The dialogs and sheets the song menu opens, the same in every shell: the
// playlist dialogs, the report and versions sheets and the share sheet. Each
// is a replaceable call (tests hand in their own).
struct SongMenuSheets {
    // True when a playlist was created.
    static std::function<QCoro::Task<bool>(QWidget* context, SongList songs, QString userId)> createPlaylist;
    static std::function<QCoro::Task<void>(QWidget* context, SongPtr song, QString userId,
                                           std::function<void()> onPlaylistUpdated)>
        addToPlaylist;
    static std::function<QCoro::Task<void>(QWidget* context, SongPtr song, QString userId)> alternatives;
    static std::function<QCoro::Task<void>(QWidget* context, SongPtr song, QString userId)> report;
    static std::function<QCoro::Task<void>(QWidget* context, QString id, QString title, QString kind,
                                           QString userId, std::optional<qint64> durationMs)>
        share;
    static void resetForTests();
};

