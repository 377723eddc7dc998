#pragma once
#include "screens/settings/settings_blocks.h"

class QAbstractButton;
class WrapRow;

// The look of the app: the glass switch, a live preview of the accent, the
// accent palette, the economy display mode and the visual-effects switches.
// It keeps nothing: each control calls the window's notifiers, and every
// value shown is read from them again when one of them changes.
class InterfaceSettingsScreen : public SettingsPage {
    Q_OBJECT
public:
    explicit InterfaceSettingsScreen(QWidget* parent = nullptr);
    SettingsOptionTile* row(const QString& title) const;
    // The palette tiles, in palette order.
    QList<QAbstractButton*> colorTiles() const { return m_tiles; }
    // The index of the selected tile, or -1 (an accent taken from a cover).
    int selectedTile() const;

private:
    void build();
    void refresh();
    QList<SettingsOptionTile*> m_rows;
    QList<QAbstractButton*> m_tiles;
    QWidget* m_preview = nullptr;
};
