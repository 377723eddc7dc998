#pragma once
// Keyboard checks of a painted list: what a row looks like now, and whether
// the row is in sight in the page that shows the list.
#include <QAbstractItemView>
#include <QImage>
#include <QScrollArea>

// The row's part of the list's picture.
inline QImage rowPicture(QAbstractItemView* view, const QModelIndex& index) {
    const QImage all = view->viewport()->grab().toImage();
    const qreal dpr = all.devicePixelRatio();
    const QRect r = view->visualRect(index);
    return all.copy(QRect((QPointF(r.topLeft()) * dpr).toPoint(), (QSizeF(r.size()) * dpr).toSize()));
}

// Whether the whole row shows: inside the list's own viewport and inside
// every scroll area of the page around the list.
inline bool rowInSight(QAbstractItemView* view, const QModelIndex& index) {
    const QRect row = view->visualRect(index);
    if (!view->viewport()->rect().contains(row)) return false;
    for (QWidget* w = view->parentWidget(); w; w = w->parentWidget()) {
        auto* page = qobject_cast<QScrollArea*>(w);
        if (!page) continue;
        const QRect inPage(view->viewport()->mapTo(page->viewport(), row.topLeft()), row.size());
        if (!page->viewport()->rect().contains(inPage)) return false;
    }
    return true;
}
