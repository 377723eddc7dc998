#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;

// The pieces of a page drawn in the accent colour, recoloured in place when
// the accent changes: the page is not built again, so its scroll, focus and
// open sheets stay. A page adds each piece as it builds it; pieces deleted
// since are skipped (and forgotten) at the next change.
class AccentFollowers {
public:
    void add(QWidget* widget, std::function<void(const QColor&)> recolour);
    // A label whose text is the accent.
    void addLabel(QLabel* label);
    // A button whose icon is `icon` drawn in the accent, `size` px.
    void addIcon(QAbstractButton* button, const QString& icon, int size);
    void apply(const QColor& accent);
    void clear() { m_items.clear(); }
    int size() const { return int(m_items.size()); }

private:
    std::vector<std::pair<QPointer<QWidget>, std::function<void(const QColor&)>>> m_items;
};
