#pragma once
#include <QSize>

class QWidget;

// The size a screen is told the window has. Every responsive rule reads this,
// never the real window: the phone frame tells its content 430 x 932, so the
// screens inside keep their phone layouts on a wide window. A widget that
// was told nothing (and none of its ancestors was) sees the size of its
// top-level widget.
namespace ToldSize {
// The nearest told size among `widget` and its ancestors, else the size of
// its top-level widget.
QSize of(const QWidget* widget);
// Tells `host` and everything below it that the window measures `size`.
void tell(QWidget* host, const QSize& size);
// Removes what `host` was told.
void forget(QWidget* host);
bool wasTold(const QWidget* host);
}  // namespace ToldSize
