#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

// The app-wide services registered at the root of the UI tree. A widget
// reaches them with ServiceRegistry::of(this).get<T>(): the lookup walks up
// the widget's parents to the nearest widget that carries a registry (the
// root, or a test's own host widget) and falls back to the process-wide one.
// Services are registered by type with a factory and created on first read;
// each lives as long as the registry.
class ServiceRegistry {
public:
    ServiceRegistry() = default;
    ~ServiceRegistry();
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    // Registers T with a factory run on the first get<T>(). A second
    // registration of the same type replaces the first (before it was read).
    template <class T>
    void add(std::function<std::shared_ptr<T>()> factory) {
        Entry& e = m_entries[std::type_index(typeid(T))];
        e.order = m_nextOrder++;
        e.instance.reset();
        e.factory = [f = std::move(factory)]() -> std::shared_ptr<void> { return f(); };
    }
    // Registers an object that already exists.
    template <class T>
    void addInstance(std::shared_ptr<T> instance) {
        add<T>([instance] { return instance; });
    }
    template <class T>
    bool has() const {
        return m_entries.count(std::type_index(typeid(T))) > 0;
    }
    // The registered T (created now when first read), or null when T is not
    // registered here.
    template <class T>
    std::shared_ptr<T> get() {
        auto it = m_entries.find(std::type_index(typeid(T)));
        if (it == m_entries.end()) return nullptr;
        Entry& e = it->second;
        if (!e.instance && e.factory) {
            e.instance = e.factory();
            m_created.push_back(e.instance);
        }
        return std::static_pointer_cast<T>(e.instance);
    }

    // Makes this registry the one found from `host` and every widget below it.
    void attachTo(QWidget* host);
    // The registry of the nearest ancestor (or the widget itself) that
    // carries one; the process-wide registry when none does.
    static ServiceRegistry& of(const QWidget* widget);
    // The process-wide registry (the one the entry routine fills).
    static ServiceRegistry& global();

private:
    struct Entry {
        int order = 0;
        std::function<std::shared_ptr<void>()> factory;
        std::shared_ptr<void> instance;
    };
    std::unordered_map<std::type_index, Entry> m_entries;
    // Instances in creation order, released in reverse order.
    std::vector<std::shared_ptr<void>> m_created;
    int m_nextOrder = 0;
};
