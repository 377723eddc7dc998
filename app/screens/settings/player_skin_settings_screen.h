#pragma once
#include "interfaces/player_skins.h"
#include "screens/settings/settings_blocks.h"

class QLabel;
class QRadioButton;

// The choice of the full player's skin. It shows the stored choice
// (absent or unknown: the normal skin) and stores a new one under
// "player_skin" by member name; the full player reads it when it next opens.
// Nothing is written until the user picks another skin.
class PlayerSkinSettingsScreen : public SettingsPage {
    Q_OBJECT
public:
    static constexpr const char* kPreferenceKey = "player_skin";
    struct SkinEntry {
        PlayerSkin skin;
        QString label;
        QString icon;
    };
    // Every skin, in the order of the enumeration.
    static const QList<SkinEntry>& skins();
    static QString labelOf(PlayerSkin skin);

    explicit PlayerSkinSettingsScreen(QWidget* parent = nullptr);
    bool isLoading() const { return m_loading; }
    PlayerSkin selected() const { return m_selected; }
    SettingsOptionTile* rowOf(PlayerSkin skin) const;
    QLabel* previewLabel() const { return m_previewLabel; }
    void _load();
    void _select(PlayerSkin skin);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void refresh();
    PlayerSkin m_selected = PlayerSkin::modern;
    bool m_loading = true;
    QWidget* m_spinner = nullptr;
    QLabel* m_previewIcon = nullptr;
    QLabel* m_previewLabel = nullptr;
    QList<QPair<PlayerSkin, SettingsOptionTile*>> m_rows;
};
