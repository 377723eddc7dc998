/*
 * Creates the two services on first use and does not delete them, so their references stay valid.
 */
#include "services/platform_integrations.h"

IOSHomeIntegrationService& IOSHomeIntegrationService::instance() {
    static auto* service = new IOSHomeIntegrationService();
    return *service;
}

MacOSMediaIntegrationService& MacOSMediaIntegrationService::instance() {
    static auto* service = new MacOSMediaIntegrationService();
    return *service;
}
