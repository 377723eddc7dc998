#pragma once
// Short views of JSON answers for assertions.
#include "platform/json.h"
#include <QStringList>

// The "id" text of every item.
inline QStringList jsonIds(const Json& items) {
    QStringList out;
    for (const Json& s : items) out << json::text(s["id"]);
    return out;
}
// The keys of a map, in order.
inline QStringList jsonKeys(const Json& map) {
    QStringList out;
    for (auto it = map.begin(); it != map.end(); ++it) out << QString::fromStdString(it.key());
    return out;
}
