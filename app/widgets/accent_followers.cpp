/*
 * Keeps a list of widgets paired with callbacks and runs those callbacks with a new colour on
 * request. The label and icon helpers wrap their widget in a callback and go through the same add;
 * nothing is recoloured until apply runs.
 */
#include "widgets/accent_followers.h"
#include "theme/app_icons.h"

#include <QAbstractButton>
#include <QLabel>
#include <algorithm>

void AccentFollowers::add(QWidget* widget, std::function<void(const QColor&)> recolour) {
    if (widget && recolour) m_items.emplace_back(widget, std::move(recolour));
}

void AccentFollowers::addLabel(QLabel* label) {
    add(label, [label](const QColor& a) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, a);
        label->setPalette(pal);
    });
}

void AccentFollowers::addIcon(QAbstractButton* button, const QString& icon, int size) {
    add(button, [button, icon, size](const QColor& a) { button->setIcon(AppIcons::icon(icon, a, size)); });
}

void AccentFollowers::apply(const QColor& accent) {
    std::erase_if(m_items, [](const auto& item) { return item.first.isNull(); });
    // A copy: a recolour may add pieces of its own.
    const auto items = m_items;
    // The guard is tested again here, since a callback earlier in this pass may have deleted a
    // later widget.
    for (const auto& [widget, recolour] : items)
        if (widget) recolour(accent);
}
