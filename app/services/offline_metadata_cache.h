#pragma once
#include "platform/json.h"
#include "services/downloads_index.h"
#include <QHash>
#include <QString>
#include <optional>

// In-memory view of the downloads index by song id, so that building a song
// from any map can take its offline fields without touching the disk. It is
// refreshed only by its own load (the index writers do not touch it).
class OfflineMetadataCache {
public:
    static OfflineMetadataCache& instance();

    // Reloads the map from "canciones.json". No file: the map stays as it is.
    // A file that cannot be read or is not a JSON array leaves the previous
    // map in place (logged). A record without an id is skipped; a numeric id
    // counts as its decimal text; a record that is not an object or whose id
    // is of another kind is skipped with a log line and the rest load. A
    // later record with the same id wins. Never fails its caller.
    void loadCache();
    // The same from an index already read (the start-up's one read).
    void loadFrom(DownloadsIndex::ReadOutcome read);

    // The downloads-index record of that id, or nothing.
    std::optional<Json> getOfflineData(const QString& id) const;

    // Replaces the whole view (after the index was read or rewritten).
    void replaceAll(QHash<QString, Json> recordsById);
    void put(const QString& id, Json record);
    void remove(const QString& id);
    void clear() { m_byId.clear(); }
    void clearCache();
    int size() const { return m_byId.size(); }
    int length() const { return m_byId.size(); }

private:
    OfflineMetadataCache() = default;
    QHash<QString, Json> m_byId;
};
