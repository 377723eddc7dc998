/*
 * Keeps download records in a hash by song id and answers lookups from memory. loadCache() reads
 * the index file and hands the outcome to loadFrom(), which builds a new hash aside and swaps it
 * in at the end, so a failed read leaves the earlier records usable.
 */
#include "services/offline_metadata_cache.h"
#include "platform/logging.h"
#include "services/downloads_index.h"
#include "utils/app_directories.h"

#include <QFileInfo>

OfflineMetadataCache& OfflineMetadataCache::instance() {
    static OfflineMetadataCache cache;
    return cache;
}

void OfflineMetadataCache::loadCache() {
    const auto path = AppDirectories::indexFilePath();
    if (!path) {
        VWARN << "❌ Error cargando metadata offline: " + path.error();
        return;
    }
    if (!QFileInfo::exists(path.value())) return;
    auto array = DownloadsIndex::readFile(path.value());
    DownloadsIndex::ReadOutcome read;
    if (array)
        read.array = std::move(array.value());
    else
        read.error = array.error();
    loadFrom(std::move(read));
}

void OfflineMetadataCache::loadFrom(DownloadsIndex::ReadOutcome read) {
    if (read.missing) return;
    if (!read.array) {
        VWARN << "❌ Error cargando metadata offline: " + read.error;
        return;
    }
    QHash<QString, Json> byId;
    int skipped = 0;
    for (Json& element : *read.array) {
        // Passed over before the count, so the number in the warning covers just the records that
        // recordId() refused.
        if (element.is_object() && !json::present(element, "id")) continue;
        const std::optional<QString> id = DownloadsIndex::recordId(element);
        if (!id) {
            ++skipped;
            continue;
        }
        // The element is moved out of the array, so its id has to be read before this line.
        byId.insert(*id, std::move(element));
    }
    if (skipped > 0) VWARN << QStringLiteral("⚠️ Registros de descargas omitidos por datos inválidos: %1").arg(skipped);
    // The swap also drops records added with put() since the last load, unless the file holds
    // them.
    m_byId = std::move(byId);
    VLOG << "✅ Offline metadata cache cargado";
}

// Returns a copy, which stays valid when the view is changed or reloaded later.
std::optional<Json> OfflineMetadataCache::getOfflineData(const QString& id) const {
    auto it = m_byId.constFind(id);
    if (it == m_byId.constEnd()) return std::nullopt;
    return *it;
}

void OfflineMetadataCache::replaceAll(QHash<QString, Json> recordsById) { m_byId = std::move(recordsById); }
void OfflineMetadataCache::put(const QString& id, Json record) { m_byId.insert(id, std::move(record)); }
void OfflineMetadataCache::remove(const QString& id) { m_byId.remove(id); }
void OfflineMetadataCache::clearCache() {
    m_byId.clear();
    VLOG << "[CACHE] Offline metadata cache limpiado";
}
