#pragma once
#include <QString>
#include <optional>

// The full player's looks, in index order; stored by member name under
// "player_skin".
enum class PlayerSkin { modern, wmp, aero, w7a, cyber, mys, medieval, noventas, gd, gatos, mobileFocus };
// The mini player window's styles; the window shows only glass and taskbar.
// Stored by member name under "mini_player_skin".
enum class MiniSkin { glass, taskbar, wmp, aero, w7 };

namespace player_skins {
QString memberName(PlayerSkin skin);
QString memberName(MiniSkin skin);
// The member whose name is the stored text; absent or unknown: modern.
PlayerSkin parsePlayerSkin(const std::optional<QString>& stored);
// Absent, unknown, or a style the window does not show: glass.
MiniSkin parseMiniSkin(const std::optional<QString>& stored);
// The other style of the pair the window shows (anything else: glass).
MiniSkin nextMiniSkin(MiniSkin current);
}  // namespace player_skins
