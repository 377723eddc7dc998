/*
 * Keeps the glass switch in memory and in the preferences store, telling listeners after each load
 * or change.
 */
#include "services/liquid_glass_controller.h"
#include "platform/preferences_store.h"

void LiquidGlassController::load() {
    m_enabled = PreferencesStore::instance().getBool(kEnabledKey).value_or(false);
    notifyListeners();
}

bool LiquidGlassController::setEnabled(bool value) {
    m_enabled = value;
    notifyListeners();
    return PreferencesStore::instance().setBool(kEnabledKey, value);
}
