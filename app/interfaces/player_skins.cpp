/*
 * Converts skin enum members to the names they are stored under and back, with the enum value as
 * the index into a name table.
 */
#include "interfaces/player_skins.h"

#include <array>

namespace {
// Kept in the order of PlayerSkin, since both directions go by index: 3 is "w7a" and w7a.
const std::array<const char*, 11> kPlayerNames{"modern", "wmp",      "aero",     "w7a", "cyber",      "mys",
                                               "medieval", "noventas", "gd", "gatos", "mobileFocus"};
const std::array<const char*, 5> kMiniNames{"glass", "taskbar", "wmp", "aero", "w7"};
}  // namespace

namespace player_skins {
QString memberName(PlayerSkin skin) { return QString::fromLatin1(kPlayerNames.at(size_t(skin))); }
QString memberName(MiniSkin skin) { return QString::fromLatin1(kMiniNames.at(size_t(skin))); }

PlayerSkin parsePlayerSkin(const std::optional<QString>& stored) {
    if (!stored) return PlayerSkin::modern;
    for (size_t i = 0; i < kPlayerNames.size(); ++i)
        if (*stored == QLatin1String(kPlayerNames[i])) return PlayerSkin(i);
    return PlayerSkin::modern;
}

MiniSkin parseMiniSkin(const std::optional<QString>& stored) {
    // Only taskbar is matched: a stored "wmp" is a real member name but still gives glass.
    if (stored && *stored == QLatin1String("taskbar")) return MiniSkin::taskbar;
    return MiniSkin::glass;
}

MiniSkin nextMiniSkin(MiniSkin current) { return current == MiniSkin::glass ? MiniSkin::taskbar : MiniSkin::glass; }
}  // namespace player_skins
