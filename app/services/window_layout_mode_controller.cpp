/*
 * Pairs the window's display mode, kept in one process-wide notifier, with the image cache limits
 * that belong to it. load() and setMode() both change the notifier first and the limits second,
 * and setMode() then writes two keys: the mode's name and the older desktop flag. load() reads the
 * name first and uses the flag only when there is no name.
 */
#include "services/window_layout_mode_controller.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "services/artwork_cache.h"

ValueNotifier<AppDisplayMode>& WindowLayoutModeController::displayMode() {
    // Made on first use and never deleted, so a listener that disconnects late in shutdown still
    // finds a live object.
    static auto* notifier = new ValueNotifier<AppDisplayMode>(AppDisplayMode::pc);
    return *notifier;
}

void WindowLayoutModeController::applyImageBudget(AppDisplayMode mode) {
    auto& cache = ImageMemoryCache::instance();
    if (mode == AppDisplayMode::economy) {
        cache.setLimits(ImageMemoryCache::kEconomyMaxImages, ImageMemoryCache::kEconomyMaxBytes);
        cache.clear();
    } else {
        // Leaving economy mode changes the limits only; there is no clear() on this branch.
        cache.setLimits(ImageMemoryCache::kDefaultMaxImages, ImageMemoryCache::kDefaultMaxBytes);
    }
}

void WindowLayoutModeController::load() {
    auto& prefs = PreferencesStore::instance();
    AppDisplayMode mode = AppDisplayMode::pc;
    // With the store closed nothing is read and pc stands. An empty name counts as missing, so the
    // flag decides: no name and a flag of false give mobile.
    if (prefs.isOpen()) {
        const std::optional<QString> name = prefs.getString(kModeKey);
        if (name && !name->isEmpty())
            mode = _parseMode(name);
        else
            mode = prefs.getBool(kDesktopEnabledKey).value_or(true) ? AppDisplayMode::pc : AppDisplayMode::mobile;
    }
    displayMode().setValue(mode);
    applyImageBudget(mode);
}

bool WindowLayoutModeController::setMode(AppDisplayMode mode) {
    displayMode().setValue(mode);
    applyImageBudget(mode);
    auto& prefs = PreferencesStore::instance();
    // The flag is true for pc alone, so economy stores false just as mobile does; the name, which
    // load() prefers, tells them apart. When the name cannot be written, && skips the flag, and
    // the earlier flag stays.
    const bool stored = prefs.setString(kModeKey, memberName(mode)) &&
                        prefs.setBool(kDesktopEnabledKey, mode == AppDisplayMode::pc);
    if (!stored) VWARN << "⚠️ No se pudo guardar el modo de pantalla" << memberName(mode);
    return stored;
}

void WindowLayoutModeController::resetForTests() {
    displayMode().setValue(AppDisplayMode::pc);
    applyImageBudget(AppDisplayMode::pc);
}
