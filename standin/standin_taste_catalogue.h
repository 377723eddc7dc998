// The catalogue the taste onboarding chooses from: the seed artists and
// genres plus enough made-up ones to fill a real first-run screen, each
// with a picture the stand-in draws itself, and the outside-playlist
// import audits of the onboarding's demo links.
#pragma once

#include "standin_catalogue.h"

#include <QByteArray>
#include <QList>
#include <QString>

class StandinServer;

namespace standin {

// Artists (at least 60) and genres (at least 40): maps with `id`,
// `nombre`, `canciones` and an absolute `imagen_url` under `baseUrl`.
QList<Json> tasteArtists(const StandinCatalogue& c, const QString& baseUrl);
QList<Json> tasteGenres(const StandinCatalogue& c, const QString& baseUrl);

// The PNG behind "/media/gustos/<name>.png": a round-cornered gradient
// square whose colours come from the name.
QByteArray tastePicture(const QString& name);
void registerTastePictureRoute(StandinServer& server);

// An import audit of one of the demo links after `reads` reads (1 for the
// first), or nullopt for any other link; pictures are absolute under baseUrl:
//   .../playlist/vexa-demo    "en_proceso" twice, then "completado" with songs
//   .../playlist/vexa-falla   "en_proceso" once, then "error" with a message
//   .../playlist/vexa-eterna  "en_proceso" for ever
std::optional<Json> demoAuditAfter(const StandinCatalogue& c, const QString& baseUrl, const QString& url, int reads);

}  // namespace standin
