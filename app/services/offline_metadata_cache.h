#pragma once
#include "platform/json.h"
#include <QHash>
#include <QString>
#include <optional>

// In-memory view of the downloads index by song id, so that building a song
// from any map can take its offline fields without touching the disk.
class OfflineMetadataCache {
public:
    static OfflineMetadataCache& instance();

    // The downloads-index record of that id, or nothing.
    std::optional<Json> getOfflineData(const QString& id) const;

    // Replaces the whole view (after the index was read or rewritten).
    void replaceAll(QHash<QString, Json> recordsById);
    void put(const QString& id, Json record);
    void remove(const QString& id);
    void clear() { m_byId.clear(); }
    int size() const { return m_byId.size(); }

private:
    OfflineMetadataCache() = default;
    QHash<QString, Json> m_byId;
};
