/*
 * Creates the one shared hook table on first use and never deletes it.
 */
#include "core/app_hooks.h"

AppHooks& AppHooks::instance() {
    static AppHooks* hooks = new AppHooks();
    return *hooks;
}
