#include "services/offline_metadata_cache.h"

OfflineMetadataCache& OfflineMetadataCache::instance() {
    static OfflineMetadataCache cache;
    return cache;
}

std::optional<Json> OfflineMetadataCache::getOfflineData(const QString& id) const {
    auto it = m_byId.constFind(id);
    if (it == m_byId.constEnd()) return std::nullopt;
    return *it;
}

void OfflineMetadataCache::replaceAll(QHash<QString, Json> recordsById) { m_byId = std::move(recordsById); }
void OfflineMetadataCache::put(const QString& id, Json record) { m_byId.insert(id, std::move(record)); }
void OfflineMetadataCache::remove(const QString& id) { m_byId.remove(id); }
