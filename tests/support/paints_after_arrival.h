#pragma once
// Counts the paints of a widget that come after a cover arrived for it, so
// a test can tell that a list repaints by itself when its images load.
#include "widgets/song_list_model.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

class PaintsAfterArrival : public QObject {
public:
    PaintsAfterArrival(SongCoverThumbnails* covers, QWidget* target) {
        connect(covers, &SongCoverThumbnails::thumbnailReady, this, [this] { arrived = true; });
        target->installEventFilter(this);
    }
    bool arrived = false;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (arrived && e->type() == QEvent::Paint) ++paints;
        return false;
    }
};
