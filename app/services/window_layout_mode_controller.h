#pragma once
#include "domain/app_preference_enums.h"
#include "platform/notifier.h"

// The window's display mode (full desktop, phone-style, economy desktop).
// Every change re-applies the decoded-image memory budget of the mode; the
// root of the UI rebuilds itself on changes of displayMode().
class WindowLayoutModeController {
public:
    static constexpr const char* kModeKey = "desktop_display_mode";
    static constexpr const char* kDesktopEnabledKey = "desktop_mode_enabled";

    static ValueNotifier<AppDisplayMode>& displayMode();
    static AppDisplayMode currentMode() { return displayMode().value(); }
    static bool isEconomyMode() { return currentMode() == AppDisplayMode::economy; }

    // Once at start: the stored mode name, else the old desktop flag (true or
    // missing -> pc, false -> mobile). Anything unreadable gives pc.
    static void load();
    // Sets the mode, applies its image budget, then stores it; the new mode
    // stays in memory even when storing fails (the answer says whether it was
    // stored).
    static bool setMode(AppDisplayMode mode);

    // Applies the image memory budget of `mode` (economy also empties the
    // memory cache each time).
    static void applyImageBudget(AppDisplayMode mode);

    static AppDisplayMode _parseMode(const std::optional<QString>& name) { return parseAppDisplayMode(name); }

    // Tests: back to pc without touching the store.
    static void resetForTests();
};
