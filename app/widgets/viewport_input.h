#pragma once
// The input events a filter on a list's viewport acts on.
//
// A viewport is still filtered while its view is torn down (it is hidden and
// deleted then), when asking the view anything, even for its viewport, is
// undefined. So a filter keeps the viewport it was installed on, compares
// only that pointer, and lets nothing but the input it handles reach the view.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <initializer_list>

template <class Viewport>
bool isViewportInput(const QPointer<Viewport>& viewport, const QObject* watched, const QEvent* event,
                     std::initializer_list<QEvent::Type> kinds) {
    if (!viewport || watched != viewport.data()) return false;
    return std::find(kinds.begin(), kinds.end(), event->type()) != kinds.end();
}
