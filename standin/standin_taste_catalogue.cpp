/*
 * Builds JSON lists of artists and genres, draws their pictures and answers for a few demo
 * playlist links. Each list takes the catalogue's own entries first and then a fixed table of
 * names, and each entry carries a picture URL built from its kind and id. The registered route
 * takes the name back out of such a URL and draws the PNG on request, with colours hashed from
 * that name, so no image is stored. The playlist audits keep no state here either: the caller
 * passes in how many times the link has been read, and the answer follows from that number.
 */
#include "standin_taste_catalogue.h"

#include "standin_server.h"

#include <QHash>
#include <cstring>
#include <zlib.h>

namespace standin {
namespace {

// Sixty made-up artists beside the seed ones; a few carry accents so the
// search's folding has something to fold.
const char* const kArtistNames[] = {
    "Aurora Valdés",      "Bruno Cienfuegos",   "Camila Ortúzar",    "Dante Olmedo",      "Elena Bustamante",
    "Fermín Arrieta",     "Gala Montiel",       "Héctor Ibarra",     "Inés Carvajal",     "Joaquín Ledesma",
    "Karla Benítez",      "León Sarmiento",     "Maite Echeverría",  "Nicolás Urrutia",   "Olivia Sáenz",
    "Pablo Zamudio",      "Quima Roig",         "Rafael Añorve",     "Sofía Lagos",       "Tomás Villalba",
    "Úrsula Peñalver",    "Valeria Soto",       "Wilmer Castañeda",  "Ximena Robles",     "Yago Ferrán",
    "Zoe Altamirano",     "Los Faros del Sur",  "Niebla Azul",       "Brisa de Cádiz",    "Cometa Rojo",
    "Trío Alborada",      "La Banda del Río",   "Marea Alta",        "Ciudad Papel",      "Eco de Mármol",
    "Orquesta Malvarrosa", "Sierra Nevada Club", "Los Mapaches",     "Volcán Dormido",    "Medianoche Exprés",
    "Björk Almagro",      "Chloé Durán",        "Ñandú Eléctrico",   "Café Tacvba Sur",   "Río Índigo",
    "Amparo Quiñones",    "Benjamín Oyarzún",   "Carmen Alcázar",    "Diego Maldonado",   "Estrella Fugaz",
    "Flor de Loto",       "Gonzalo Íñiguez",    "Helena Mistral",    "Iker Goñi",         "Julia Céspedes",
    "Kiko Barrancos",     "Luna Menguante",     "Manuel Ávila",      "Noa Castelló",      "Óscar Peláez",
};
// These are 35 names, so the header's minimum of 40 genres relies on the catalogue adding at least
// five.
const char* const kGenreNames[] = {
    "Indie",          "Reguetón",      "Salsa",         "Bachata",      "Cumbia",       "Hip hop",
    "R&B",            "Soul",          "Funk",          "Blues",        "Metal",        "Punk",
    "Reggae",         "Ska",           "Bolero",        "Tango",        "Ranchera",     "Bossa nova",
    "Clásica",        "Ópera",         "Folk",          "Country",      "House",        "Techno",
    "Trap",           "Lo-fi",         "Ambient",       "Disco",        "Synthpop",     "Rumba",
    "Merengue",       "Vallenato",     "Canción de autor", "Gospel",    "Bandas sonoras",
};
// Made-up ids count up from here in table order. The catalogue's own ids must stay below it, or
// two entries would share an id and therefore a picture. Inserting a name in the middle of a table
// shifts the id, song count and picture of those after it.
constexpr qint64 kFirstMadeUpId = 101;

// The path must keep matching the pattern in registerTastePictureRoute, and the name must contain
// no dot or slash, since the route refuses those.
QString pictureUrl(const QString& baseUrl, const QString& name) {
    return baseUrl + QStringLiteral("/media/gustos/") + name + QStringLiteral(".png");
}

// A minimal PNG writer: 8-bit RGB rows, one zlib stream.
void chunk(QByteArray& out, const char* type, const QByteArray& data) {
    // PNG integers are big-endian, hence the high byte first. The length counts the data alone,
    // without the type or the CRC.
    const quint32 n = quint32(data.size());
    const char len[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    out.append(len, 4);
    QByteArray body(type, 4);
    body.append(data);
    out.append(body);
    // The CRC covers the type and the data but not the length, which is why both are joined in one
    // buffer first.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    const char c[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    out.append(c, 4);
}

}  // namespace

// The song counts are invented but repeatable. Catalogue artists get 40 minus their id, which
// stays positive only for ids below 40. Made-up ones get a value from 0 to 28: id 101 gives 3737 %
// 29 = 25.
QList<Json> tasteArtists(const StandinCatalogue& c, const QString& baseUrl) {
    QList<Json> out;
    for (const Json& a : c.artists()) {
        const qint64 id = a.value("id", 0);
        out.push_back(Json{{"id", id},
                           {"nombre", a.value("nombre", std::string())},
                           {"canciones", 40 - id},
                           {"imagen_url", pictureUrl(baseUrl, QStringLiteral("artista_%1").arg(id)).toStdString()}});
    }
    qint64 id = kFirstMadeUpId;
    for (const char* name : kArtistNames) {
        out.push_back(Json{{"id", id},
                           {"nombre", name},
                           {"canciones", (id * 37) % 29},
                           {"imagen_url", pictureUrl(baseUrl, QStringLiteral("artista_%1").arg(id)).toStdString()}});
        ++id;
    }
    return out;
}

// Works like tasteArtists with its own numbers: made-up genres get 0 to 30 songs, so id 101 gives
// 1313 % 31 = 11. The "genero_" prefix keeps a genre's picture apart from that of an artist with
// the same id.
QList<Json> tasteGenres(const StandinCatalogue& c, const QString& baseUrl) {
    QList<Json> out;
    for (const Json& g : c.genres()) {
        const qint64 id = g.value("id", 0);
        out.push_back(Json{{"id", id},
                           {"nombre", g.value("nombre", std::string())},
                           {"canciones", 50 - id},
                           {"imagen_url", pictureUrl(baseUrl, QStringLiteral("genero_%1").arg(id)).toStdString()}});
    }
    qint64 id = kFirstMadeUpId;
    for (const char* name : kGenreNames) {
        out.push_back(Json{{"id", id},
                           {"nombre", name},
                           {"canciones", (id * 13) % 31},
                           {"imagen_url", pictureUrl(baseUrl, QStringLiteral("genero_%1").arg(id)).toStdString()}});
        ++id;
    }
    return out;
}

QByteArray tastePicture(const QString& name) {
    constexpr int kSide = 96;
    // Called directly, qHash does not take the random per-process seed that QHash containers use.
    // The three lowest bytes become the starting red, green and blue.
    const uint h = qHash(name);
    const int r0 = int(h & 0xFF), g0 = int((h >> 8) & 0xFF), b0 = int((h >> 16) & 0xFF);
    QByteArray raw;
    raw.reserve(kSide * (kSide * 3 + 1));
    for (int y = 0; y < kSide; ++y) {
        // Each PNG row starts with a filter byte, and 0 means the pixels are stored unfiltered. It
        // is the + 1 in the reserved size.
        raw.append('\0');
        for (int x = 0; x < kSide; ++x) {
            // x + y reaches at most 190, so t runs from 0 to 252 and the weight 255 - t below
            // never goes negative.
            const int t = (x + y) * 255 / (2 * kSide);
            // A soft diagonal gradient with a lighter disc in the middle.
            const int dx = x - kSide / 2, dy = y - kSide / 3;
            // The disc is centred at (48, 32), above the middle, with radius 96 / 5 = 19.
            // Comparing squares (below 361) avoids a square root.
            const int light = dx * dx + dy * dy < (kSide / 5) * (kSide / 5) ? 70 : 0;
            // Blends from the hashed colour at the top left towards a fixed dark one at the bottom
            // right. With r0 = 200 at (48, 48), t is 127, the blend gives 120 and the disc lifts
            // it to 190. The cap matters because 325 would wrap to 69 when cast to a byte.
            raw.append(char(std::min(255, (r0 * (255 - t) + 40 * t) / 255 + light)));
            raw.append(char(std::min(255, (g0 * (255 - t) + 20 * t) / 255 + light)));
            raw.append(char(std::min(255, (b0 * (255 - t) + 90 * t) / 255 + light)));
        }
    }
    // compressBound gives the worst-case size, so the buffer is large enough even if the data does
    // not shrink. compress then overwrites size with the real length, and the resize below drops
    // the unused tail.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(int(size), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
             uLong(raw.size()));
    packed.resize(int(size));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // Width and height are four-byte big-endian values with only the last byte filled, so kSide
    // must not exceed 255. Then come 8 bits per channel, colour type 2 (RGB without alpha) and the
    // standard compression, filter and no-interlace settings.
    const char ihdr[13] = {0, 0, 0, char(kSide), 0, 0, 0, char(kSide), 8, 2, 0, 0, 0};
    chunk(png, "IHDR", QByteArray(ihdr, 13));
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", QByteArray());
    return png;
}

// The name is not looked up in the lists, so any name without a dot or slash gets a picture, not
// just those that the lists hand out.
void registerTastePictureRoute(StandinServer& server) {
    server.on("GET", QStringLiteral("/media/gustos/{name}.png"), [](StandinRequest& r) {
        const QString name = r.params.value(QStringLiteral("name"));
        if (name.isEmpty() || name.contains(QLatin1Char('.')) || name.contains(QLatin1Char('/')))
            return StandinReply::notFound();
        return StandinReply::text(tastePicture(name), 200, "image/png");
    });
}

std::optional<Json> demoAuditAfter(const StandinCatalogue& c, const QString& baseUrl, const QString& url, int reads) {
    // The query is cut off for matching only, so a link ending in "vexa-demo?x=1" still matches
    // while the audit returns the URL as it was given. A trailing slash does match nothing.
    const QString link = url.section(QLatin1Char('?'), 0, 0);
    Json audit = {{"estado", "en_proceso"}, {"url", url.toStdString()}};
    if (link.endsWith(QLatin1String("/playlist/vexa-demo"))) {
        // The count starts at 1, so reads 1 and 2 are still in progress and the third and later
        // ones get the finished result.
        if (reads < 3) return audit;
        Json songs = Json::array();
        int n = 0;
        for (const Json& s : c.songs()) {
            if (n++ >= 8) break;
            std::string artist;
            if (s.contains("artistas") && s["artistas"].is_array() && !s["artistas"].empty())
                artist = s["artistas"][0].value("nombre", std::string());
            // "id" and "titulo" are read without a default, so every catalogue song must have
            // them. The cover is stored as a path and needs baseUrl in front, while the audio URL
            // is passed on as stored and the other optional fields become null when absent.
            Json vexa = {{"id", s["id"]},          {"titulo", s["titulo"]},
                         {"artista", artist},      {"album", s.value("album", Json())},
                         {"portada_url", baseUrl.toStdString() + s.value("portada_url", std::string())},
                         {"audio_url", s.value("audio_url", Json())},
                         {"duracion", s.value("duracion", Json())}};
            songs.push_back(Json{{"disponibleEnVexa", true}, {"name", s["titulo"]}, {"vexa", vexa}});
        }
        // One song that is not available closes the list, so both outcomes appear in a finished
        // import. It has "artists" and no "vexa" object, so readers must check "disponibleEnVexa"
        // first.
        songs.push_back(Json{{"disponibleEnVexa", false}, {"name", "Canción que no tenemos"},
                             {"artists", Json::array({"Grupo Lejano"})}});
        audit["estado"] = "completado";
        audit["canciones"] = songs;
        return audit;
    }
    if (link.endsWith(QLatin1String("/playlist/vexa-falla"))) {
        if (reads < 2) return audit;
        audit["estado"] = "error";
        audit["error"] = "No pudimos leer esa playlist: es privada o ya no existe.";
        return audit;
    }
    if (link.endsWith(QLatin1String("/playlist/vexa-eterna"))) return audit;
    return std::nullopt;
}

}  // namespace standin
