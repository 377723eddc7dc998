#pragma once
#include <QColor>
#include <QModelIndex>
#include <QRectF>
#include <functional>

class QAbstractItemView;
class QLineEdit;
class QPainter;
class QStyleOptionViewItem;

// The keyboard on a list of rows: Return or Enter activates the current
// row (what a click on it does), the arrows move the current row (the view
// does that itself), and the first row becomes current when the list takes
// the focus without one, so an arrow or Enter always has a row to act on.
void enableListKeys(QAbstractItemView* view, std::function<void(const QModelIndex&)> activate);

// Down (or Tab's reading order) from a search field: Down hands the focus
// to the list of results below it.
void downMovesIntoList(QLineEdit* field, QAbstractItemView* list);

// The focus mark of a painted row: an outline in the accent colour while
// the row is the view's current one and the view has the keyboard focus.
void paintRowFocus(QPainter* painter, const QStyleOptionViewItem& option, const QRectF& rect, const QColor& accent,
                   qreal radius);
