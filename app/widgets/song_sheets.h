#pragma once
// The song menu's two bottom sheets for one song: the report sheet and the
// other-versions sheet. Each returns when its sheet closes.
#include "widgets/song.h"

#include <QCoro/QCoroTask>

class QWidget;

// Pick one of six reasons, add details if wanted, send a report.
QCoro::Task<void> showReportDialog(QWidget* context, SongPtr song);
// Other editions of the song by the same artist, to queue one by one or all.
QCoro::Task<void> showSongAlternatives(QWidget* context, SongPtr song);
