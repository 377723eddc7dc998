/*
 * Maps types to lazily built services and finds the registry for a widget through a dynamic
 * property. attachTo stores the registry's address as an integer, which owns nothing, so the
 * registry must outlive lookups from that host and the widgets below it.
 */
#include "core/service_registry.h"

#include <QVariant>

namespace {
constexpr const char* kRegistryProperty = "vexaServiceRegistry";
}

ServiceRegistry::~ServiceRegistry() {
    // The entries let go first, so m_created holds the registry's last references and pop_back
    // releases them newest first.
    for (auto& e : m_entries) e.second.instance.reset();
    while (!m_created.empty()) m_created.pop_back();
}

void ServiceRegistry::attachTo(QWidget* host) {
    host->setProperty(kRegistryProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
}

ServiceRegistry& ServiceRegistry::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kRegistryProperty);
        if (v.isValid()) return *reinterpret_cast<ServiceRegistry*>(v.value<quintptr>());
    }
    return global();
}

ServiceRegistry& ServiceRegistry::global() {
    static ServiceRegistry* registry = new ServiceRegistry();  // lives until the process ends
    return *registry;
}
