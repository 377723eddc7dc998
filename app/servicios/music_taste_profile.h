#pragma once
#include "platform/json.h"

#include <QList>
#include <optional>

// The user's taste profile as the server keeps it: the chosen artists and
// genres, a weights map that also carries two interface choices (accent
// colour, device visibility), whether the server judges it complete, and,
// when asked for, the catalogue to choose from. Immutable; built only from
// the server's map, which is also its cached form.
class MusicTasteProfile {
public:
    static MusicTasteProfile fromJson(const Json& map);
    // A list of ids: each item's text parsed as an integer, the others
    // dropped (7 and "7" give 7; 7.5, "x" and null are dropped).
    static QList<qint64> parseIntList(const Json* value);

    QList<qint64> artistIds;
    QList<qint64> genreIds;
    bool profileComplete = false;
    Json weights = Json::object();
    Json availableArtists = Json::array();  // list of maps
    Json availableGenres = Json::array();   // list of maps

    // "uiColor", else "ui_color": the chosen colour as a 32-bit ARGB value.
    std::optional<qint64> preferredColorValue() const;
    // "remoteReceiverEnabled", else "mostrarDispositivo".
    bool receiverVisible() const;
};
