/*
 * Turns a year's JSON summary into the ordered list of pages the review shows. build() reads the
 * summary through small helpers that accept missing keys and wrong types, works out the peak
 * month, favourite hour and month groups, then appends the pages one after another. Row builders
 * turn entries into ranking rows, and comparison() adds a page when a previous summary is given.
 * Nothing is sorted here: lists keep the summary's order, and their first entry counts as the top
 * one. No state is kept between calls beyond constant tables.
 */
#include "screens/year_review/review_stories.h"

#include <QDateTime>
#include <cmath>

namespace review_stories {
namespace {

// A static object, so that mapOf() can return a reference even when there is no map to refer to.
const Json& emptyMap() {
    static const Json e = Json::object();
    return e;
}

// The value under `key` of a map, or null for a missing key or a non-map.
const Json& field(const Json& map, const char* key) {
    // Returned by reference for a missing key, so it has to outlive the call. Any other result
    // points into the given map and is valid only as long as that map is.
    static const Json null;
    if (!map.is_object()) return null;
    auto it = map.find(key);
    return it == map.end() ? null : *it;
}

// A number used as a number: an integer, or a real truncated toward zero.
// Anything else (missing, text, a list) is no number.
std::optional<qint64> number(const Json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number_unsigned()) return static_cast<qint64>(std::min<quint64>(v.get<quint64>(), quint64(LLONG_MAX)));
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The limit lies just under the largest 64-bit value (about 9.22e18), so the cast below
        // cannot overflow. Infinity and NaN are no number either. A value such as 3.9 becomes 3,
        // and -2.7 becomes -2.
        if (!std::isfinite(d) || std::fabs(d) > 9e18) return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    return std::nullopt;
}
// Missing and non-numeric values count as zero, so sums and comparisons need no special case.
qint64 intOr0(const Json& v) { return number(v).value_or(0); }

// A shown value: its text form, "0" when missing.
QString shown(const Json& v) {
    const QString t = json::text(v);
    // Only null turns into "0"; any other value is shown as its own text, even one that is no
    // number.
    return v.is_null() ? QStringLiteral("0") : t;
}

// Trimming serves only the test: text that is not blank comes back with its spaces.
QString ifEmpty(const QString& text, const QString& fallback) { return text.trimmed().isEmpty() ? fallback : text; }
QString textOr(const Json& map, const char* key, const QString& fallback) {
    return ifEmpty(json::text(field(map, key)), fallback);
}
std::optional<QString> optionalText(const Json& map, const char* key) {
    const QString t = json::text(field(map, key));
    // Blank text counts as absent, so a row or page gets no empty subtitle or image address.
    if (t.trimmed().isEmpty()) return std::nullopt;
    return t;
}

// The string-keyed maps of a list; other entries and other shapes drop out.
QList<Json> maps(const Json& summary, const char* key) {
    // The entries are copied, so the result does not depend on the summary's lifetime, unlike the
    // references from field() and mapOf().
    QList<Json> out;
    const Json& list = field(summary, key);
    if (!list.is_array()) return out;
    for (const Json& e : list)
        if (e.is_object()) out.push_back(e);
    return out;
}
// Gives a reference into the summary, or to the shared empty map, so callers can look up keys
// without checking the shape first.
const Json& mapOf(const Json& summary, const char* key) {
    const Json& m = field(summary, key);
    return m.is_object() ? m : emptyMap();
}

QString capitalised(int month) {
    QString m = monthName(month);
    // monthName() answers an empty string for a month outside 1..12, and indexing that would be
    // out of bounds.
    if (!m.isEmpty()) m[0] = m[0].toUpper();
    return m;
}

// Caps the ranking rows and also the song lists of the top-ten pages, so the two stay in step.
constexpr int kRankingRows = 10;
// Takes entries from the front in the order given, at most ten, and lets the row function pick the
// keys. A shorter list gives fewer rows, an empty one none.
template <class Row>
QList<ReviewRankItem> rows(const QList<Json>& entries, Row row) {
    QList<ReviewRankItem> out;
    for (qsizetype i = 0; i < entries.size() && i < kRankingRows; ++i) out.push_back(row(entries[i]));
    return out;
}
// The row builders share one shape and differ in keys, fallback title and unit. A count goes
// through shown(), so an entry without one reads "0".
ReviewRankItem searchRow(const Json& e) {
    return {textOr(e, "termino", QStringLiteral("Búsqueda")), std::nullopt, shown(field(e, "busquedas")),
            QStringLiteral("veces"), std::nullopt};
}
ReviewRankItem artistRow(const Json& e) {
    return {textOr(e, "nombre", QStringLiteral("Artista")), std::nullopt, shown(field(e, "reproducciones")),
            QStringLiteral("escuchas"), optionalText(e, "imagen_url")};
}
ReviewRankItem songRow(const Json& e) {
    return {textOr(e, "titulo", QStringLiteral("Canción")), optionalText(e, "artista"),
            shown(field(e, "reproducciones")), QStringLiteral("veces"), optionalText(e, "portada_url")};
}
ReviewRankItem albumRow(const Json& e) {
    return {textOr(e, "titulo", QStringLiteral("Álbum")), optionalText(e, "artista"),
            shown(field(e, "reproducciones")), QStringLiteral("escuchas"), std::nullopt};
}
ReviewRankItem genreRow(const Json& e) {
    return {textOr(e, "nombre", QStringLiteral("Género")), std::nullopt, shown(field(e, "reproducciones")),
            QStringLiteral("escuchas"), std::nullopt};
}
// A discovery has no count: the fixed word "nuevo" stands in its place, without a unit or an
// image.
ReviewRankItem discoveryRow(const Json& e) {
    return {textOr(e, "titulo", QStringLiteral("Canción")), optionalText(e, "artista"), QStringLiteral("nuevo"),
            std::nullopt, std::nullopt};
}
// Like a discovery, a favourite carries a fixed mark instead of a count, but it keeps its cover.
ReviewRankItem favouriteRow(const Json& e) {
    return {textOr(e, "titulo", QStringLiteral("Canción")), optionalText(e, "artista"), QStringLiteral("♥"),
            std::nullopt, optionalText(e, "portada_url")};
}

// A list with fewer than n songs is returned whole.
QList<Json> firstSongs(const QList<Json>& songs, int n) { return songs.mid(0, n); }

// Fills the parts every page has. Metric, image, songs, ranking and the final mark keep their
// defaults until the caller sets them.
ReviewStory story(QString kicker, QString title, QString body, QString icon, std::array<QRgb, 3> colors,
                  StoryMotion motion) {
    ReviewStory s;
    s.kicker = std::move(kicker);
    s.title = std::move(title);
    s.body = std::move(body);
    s.icon = std::move(icon);
    s.colors = colors;
    s.motion = motion;
    return s;
}

// "+120 vs 2024", "-30 vs 2024", "igual que 2024".
QString changeText(qint64 now, qint64 before, int previousYear) {
    // A negative number brings its own minus sign, so only the plus is added by hand: 150 against
    // 30 gives "+120", 30 against 60 gives "-30".
    const qint64 d = now - before;
    if (d == 0) return QStringLiteral("igual que ") + QString::number(previousYear);
    return (d > 0 ? QStringLiteral("+") : QString()) + QString::number(d) + QStringLiteral(" vs ") +
           QString::number(previousYear);
}

ReviewStory comparison(const Json& summary, const Json& previous, int year) {
    // The previous summary's own year wins, even if it is not the year just before. Without a
    // numeric "anio", the year before the current one is assumed.
    const int y0 = number(field(previous, "anio")) ? int(*number(field(previous, "anio"))) : year - 1;
    ReviewStory s = story(QString::number(year) + QStringLiteral(" FRENTE A ") + QString::number(y0),
                          QStringLiteral("Así cambió tu forma de escuchar"), QString(), QStringLiteral("swap-vertical"),
                          {0xFF8A5CF6, 0xFF402071, 0xFF08030F}, StoryMotion::unfold);
    // A side without minutes counts as 0. With 5200 now and 4000 before, the sentence says 1200
    // minutes "más"; the absolute difference is used because the word already tells the direction.
    const qint64 m = intOr0(field(summary, "minutos"));
    const qint64 m0 = intOr0(field(previous, "minutos"));
    if (m == m0)
        s.body = QStringLiteral("Escuchaste exactamente los mismos minutos.");
    else
        s.body = QStringLiteral("Escuchaste ") + QString::number(std::llabs(m - m0)) + QStringLiteral(" minutos ") +
                 (m > m0 ? QStringLiteral("más") : QStringLiteral("menos")) + QStringLiteral(" que en ") +
                 QString::number(y0) + QStringLiteral(".");
    // Uses the same conversion as the numbers shown in the rows, so a row's value and its change
    // agree.
    const auto change = [&](const char* key) {
        return changeText(intOr0(field(summary, key)), intOr0(field(previous, key)), y0);
    };
    QList<ReviewRankItem> r;
    r.push_back({QStringLiteral("Minutos escuchados"), std::nullopt, QString::number(m), change("minutos"), std::nullopt});
    r.push_back({QStringLiteral("Reproducciones"), std::nullopt, QString::number(intOr0(field(summary, "reproducciones"))),
                 change("reproducciones"), std::nullopt});
    r.push_back({QStringLiteral("Canciones diferentes"), std::nullopt,
                 QString::number(intOr0(field(summary, "cancionesDistintas"))), change("cancionesDistintas"),
                 std::nullopt});
    // Only the first entry of each list is used. The current name becomes the row's title and the
    // earlier one its "Antes:" subtitle, which is left out when the previous list is empty.
    const QList<Json> artists = maps(summary, "artistas"), artists0 = maps(previous, "artistas");
    const QList<Json> songs = maps(summary, "canciones"), songs0 = maps(previous, "canciones");
    ReviewRankItem artist{artists.isEmpty() ? QStringLiteral("Sin artista principal")
                                            : textOr(artists.first(), "nombre", QStringLiteral("Artista")),
                          std::nullopt, QStringLiteral("artista #1"), std::nullopt, std::nullopt};
    if (!artists0.isEmpty())
        artist.subtitle = QStringLiteral("Antes: ") + textOr(artists0.first(), "nombre", QStringLiteral("Artista"));
    ReviewRankItem song{songs.isEmpty() ? QStringLiteral("Sin canción principal")
                                        : textOr(songs.first(), "titulo", QStringLiteral("Canción")),
                        std::nullopt, QStringLiteral("canción #1"), std::nullopt, std::nullopt};
    if (!songs0.isEmpty())
        song.subtitle = QStringLiteral("Antes: ") + textOr(songs0.first(), "titulo", QStringLiteral("Canción"));
    r.push_back(artist);
    r.push_back(song);
    // The ranking has five rows whatever is missing: three counts, then the artist and the song,
    // with a placeholder title when a list is empty.
    s.ranking = r;
    return s;
}

}  // namespace

QString monthName(int month) {
    static const char* names[] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                                  "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
    // Months count from 1 while the table starts at 0. Out-of-range months give an empty string,
    // which callers can test or print.
    if (month < 1 || month > 12) return QString();
    return QString::fromUtf8(names[month - 1]);
}

// Day 1 is Sunday and day 7 Saturday, which differs from Qt's own numbering, where Monday is 1.
// The names hold accents and are therefore read as UTF-8.
QString weekdayName(int day) {
    static const char* names[] = {"domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "sábado"};
    if (day < 1 || day > 7) return QString();
    return QString::fromUtf8(names[day - 1]);
}

// The groups are up to 5, 6 to 11, 12 to 18, and 19 onwards. The range is not checked here:
// build() passes only 0..23 or nothing.
QString partOfDay(std::optional<int> hour) {
    if (!hour) return QStringLiteral("a cualquier hora");
    if (*hour < 6) return QStringLiteral("cuando el mundo dormía");
    if (*hour <= 11) return QStringLiteral("para empezar tus mañanas");
    if (*hour <= 18) return QStringLiteral("durante tus tardes");
    return QStringLiteral("para cerrar tus noches");
}

int yearOf(const Json& summary, int currentYear) {
    // Only a JSON number counts: a year stored as text falls back to currentYear.
    const auto y = number(field(summary, "anio"));
    return y ? int(*y) : currentYear;
}

QString displayName(const Json& summary) {
    return ifEmpty(json::text(field(summary, "usuario")).trimmed(), QStringLiteral("tú"));
}

// Thirteen pages are added whatever the summary holds, so even an empty one gives a full review.
// The first listen, the months, the peak month, the searches and the comparison appear only when
// they have data. The order of the blocks below is the order of the pages.
QList<ReviewStory> build(const Json& summary, const std::optional<Json>& previous, int currentYear) {
    const int year = yearOf(summary, currentYear);
    const QString yearText = QString::number(year);
    const QString name = displayName(summary);
    const QList<Json> artists = maps(summary, "artistas");
    const QList<Json> songs = maps(summary, "canciones");
    const QList<Json> albums = maps(summary, "albumes");
    const QList<Json> genres = maps(summary, "generos");
    const QList<Json> discoveries = maps(summary, "descubrimientos");
    const QList<Json> favourites = maps(summary, "favoritos");
    const QList<Json> searches = maps(summary, "busquedasFrecuentes");
    // This and the minutes below are references into the summary, not copies.
    const Json& first = mapOf(summary, "primeraEscucha");
    const Json& minutes = field(summary, "minutos");

    // Peak month: the most plays, the earlier entry on a tie.
    int peakMonth = 0;
    // Keeps the original JSON value, so the page shows it through shown() rather than as the
    // truncated integer used for comparing.
    Json peakPlays;
    {
        qint64 best = 0;
        bool any = false;
        for (const Json& e : maps(summary, "actividadMensual")) {
            const qint64 plays = intOr0(field(e, "reproducciones"));
            // The flag lets the first entry win even with 0 plays, which the strict comparison
            // with the initial 0 would refuse. Being strict, the comparison also keeps the earlier
            // month on a tie. An entry without "mes" can win too; it sets month 0, and the page is
            // then left out.
            if (!any || plays > best) {
                any = true;
                best = plays;
                peakMonth = int(intOr0(field(e, "mes")));
                peakPlays = field(e, "reproducciones");
            }
        }
    }
    // Hours outside a day count as no favourite hour.
    std::optional<int> hour;
    if (auto h = number(field(mapOf(summary, "horaFavorita"), "hora")); h && *h >= 0 && *h <= 23) hour = int(*h);
    // An unknown hour counts as daytime. The span 6..18 covers the morning and afternoon groups of
    // partOfDay(), so the icon and the wording agree.
    const bool daytime = !hour || (*hour >= 6 && *hour <= 18);
    // A missing day becomes 0, which fails the 1..7 check below and selects the general title.
    const int day = int(intOr0(field(mapOf(summary, "diaFavorito"), "dia")));

    // Month groups in the order their month first appears.
    QList<int> monthOrder;
    // The hash has no useful order of its own, so monthOrder remembers when each month was first
    // seen.
    QHash<int, QList<Json>> byMonth;
    for (const Json& e : maps(summary, "cancionesPorMes")) {
        const auto m = number(field(e, "mes"));
        // Dropping months outside 1..12 also keeps the colour index computed from the month within
        // its table.
        if (!m || *m < 1 || *m > 12) continue;
        if (!byMonth.contains(int(*m))) monthOrder.push_back(int(*m));
        byMonth[int(*m)].push_back(e);
    }
    bool minutesParsed = false;
    // Parsed from the text form, so minutes stored as the text "12000" count here although
    // number() would refuse them. Text that is no whole number leaves the flag false and counts as
    // 0 on the style page.
    const qint64 styleMinutes = json::text(minutes).toLongLong(&minutesParsed);

    QList<ReviewStory> out;
    {
        ReviewStory s = story(QStringLiteral("ANTES DE EMPEZAR"),
                              QStringLiteral("Gracias por pasar ") + yearText + QStringLiteral(" con nosotros, ") + name,
                              QStringLiteral("Cada canción dejó una huella. Hoy vamos a volver a sentirlas."),
                              QStringLiteral("creation"), {0xFFFF512F, 0xFF7A1732, 0xFF090409}, StoryMotion::burst);
        s.metric = yearText;
        s.metricLabel = QStringLiteral("tu historia comienza aquí");
        out.push_back(s);
    }
    // A missing first listen and an empty map look the same here, and both leave the page out.
    if (!first.empty()) {
        QString created = json::text(field(first, "creado_en"));
        // Only the first space is replaced, the one between date and time: "2024-01-05 10:20:00"
        // becomes "2024-01-05T10:20:00", the ISO form, and the body then begins "El 5 de enero".
        const qsizetype space = created.indexOf(QLatin1Char(' '));
        if (space >= 0) created[space] = QLatin1Char('T');
        const QDateTime when = QDateTime::fromString(created, Qt::ISODate);
        QString body;
        // Without a readable date the sentence leaves the day out. The outer trim removes the
        // leading space that remains when the artist is missing as well.
        if (when.isValid())
            body = QStringLiteral("El ") + QString::number(when.date().day()) + QStringLiteral(" de ") +
                   monthName(when.date().month()) + QStringLiteral(", ") +
                   textOr(first, "artista", QStringLiteral("esta canción")) + QStringLiteral(" abrió el primer capítulo.");
        else
            body = (json::text(field(first, "artista")).trimmed() + QStringLiteral(" abrió el primer capítulo.")).trimmed();
        ReviewStory s = story(QStringLiteral("TODO COMENZÓ AQUÍ"), textOr(first, "titulo", QStringLiteral("Tu primera canción")),
                              body, QStringLiteral("chevron-double-left"), {0xFF00B4D8, 0xFF3A0CA3, 0xFF050519},
                              StoryMotion::unfold);
        s.imageUrl = optionalText(first, "portada_url");
        s.songs = {first};
        out.push_back(s);
    }
    // Four palettes repeat through the year: month 1 takes the first, month 4 the last, and month
    // 5 the first again.
    static const std::array<std::array<QRgb, 3>, 4> monthColours = {{{0xFF5F0FDD, 0xFF9D174D, 0xFF10020C},
                                                                    {0xFF0077B6, 0xFF3A0CA3, 0xFF03020E},
                                                                    {0xFFFF6A00, 0xFFB5281A, 0xFF120303},
                                                                    {0xFF00A896, 0xFF07546B, 0xFF020B10}}};
    for (int month : monthOrder) {
        // Never empty, because a month enters monthOrder together with its first song;
        // group.first() below relies on that. A month with fewer than three songs keeps those it
        // has.
        const QList<Json> group = firstSongs(byMonth.value(month), 3);
        const QString cap = capitalised(month);
        ReviewStory s = story((cap + QStringLiteral(" EN 3 CANCIONES")).toUpper(),
                              QStringLiteral("Así sonó ") + cap + QStringLiteral(" para ti"),
                              textOr(group.first(), "titulo", QStringLiteral("Canción")) +
                                  QStringLiteral(" fue la canción que más volvió ese mes."),
                              QStringLiteral("view-dashboard"), monthColours[(month - 1) % 4], StoryMotion::cascade);
        // The ranking holds display text, while songs keeps the full JSON entries, in the same
        // order.
        s.ranking = rows(group, songRow);
        s.songs = group;
        out.push_back(s);
    }
    // The month is still 0 when there was no monthly activity, so this check also covers an empty
    // list.
    if (peakMonth >= 1 && peakMonth <= 12) {
        ReviewStory s = story(QStringLiteral("TU MOMENTO MÁS MUSICAL"), capitalised(peakMonth) + QStringLiteral(" lo cambió todo"),
                              QStringLiteral("Fue el mes en que más buscaste refugio, energía o compañía en la música."),
                              QStringLiteral("history"), {0xFFFFB000, 0xFFE33D1A, 0xFF190604}, StoryMotion::pulse);
        s.metric = shown(peakPlays);
        s.metricLabel = QStringLiteral("reproducciones en ese capítulo");
        out.push_back(s);
    }
    {
        ReviewStory s = story(QStringLiteral("TU RITUAL MUSICAL"),
                              day >= 1 && day <= 7
                                  ? QStringLiteral("Los ") + weekdayName(day) + QStringLiteral(" eran más tuyos")
                                  : QStringLiteral("La música encontró tus momentos"),
                              QStringLiteral("Escuchabas más ") + partOfDay(hour) +
                                  QStringLiteral(". Quizá ahí la música decía lo que tú necesitabas."),
                              daytime ? QStringLiteral("star") : QStringLiteral("star-outline"),
                              {0xFF4361EE, 0xFF240046, 0xFF03020E}, StoryMotion::orbit);
        // Padded to two digits: hour 7 reads "07:00". Without a valid hour a note sign takes the
        // place of the time.
        s.metric = hour ? QStringLiteral("%1:00").arg(*hour, 2, 10, QLatin1Char('0')) : QStringLiteral("♫");
        s.metricLabel = QStringLiteral("tu hora con más música");
        out.push_back(s);
    }
    {
        // The hour picks the title and the minutes pick the body: up to and including 10000 gives
        // the first text, 10001 the second.
        const qint64 m = minutesParsed ? styleMinutes : 0;
        ReviewStory s = story(
            QStringLiteral("LO QUE DICE TU FORMA DE ESCUCHAR"),
            daytime ? QStringLiteral("Convertiste la música en parte de tu impulso diario")
                    : QStringLiteral("La música también fue un espacio para bajar el ruido"),
            m <= 10000 ? QStringLiteral("Tus elecciones muestran momentos concretos de energía, calma y conexión. Este año "
                                        "escuchaste con intención.")
                       : QStringLiteral("Tu constancia sugiere que no escuchas por accidente: construyes momentos "
                                        "alrededor de canciones que te acompañan."),
            QStringLiteral("blur"), {0xFF00B4D8, 0xFF5F0FDD, 0xFF090414}, StoryMotion::burst);
        s.metric = QStringLiteral("♫");
        s.metricLabel = QStringLiteral("tu banda sonora emocional");
        out.push_back(s);
    }
    // Without searches there is no page, unlike the top-ten pages below, which are added even when
    // their ranking is empty.
    if (!searches.isEmpty()) {
        ReviewStory s = story(QStringLiteral("LO QUE MÁS QUISISTE ENCONTRAR"),
                              QStringLiteral("Tus búsquedas también cuentan una historia"),
                              QStringLiteral("Estas fueron las canciones, artistas o recuerdos que saliste a buscar."),
                              QStringLiteral("magnify"), {0xFF00B4D8, 0xFF5F0FDD, 0xFF050519}, StoryMotion::wave);
        s.ranking = rows(searches, searchRow);
        out.push_back(s);
    }
    {
        ReviewStory s = story(QStringLiteral("TODO EL TIEMPO QUE COMPARTIMOS"), QStringLiteral("No fueron sólo minutos"),
                              QStringLiteral("Fueron trayectos, días tranquilos, noches largas y momentos que sólo tú "
                                             "conoces."),
                              QStringLiteral("timer-sand"), {0xFF00A896, 0xFF07546B, 0xFF020B10}, StoryMotion::count);
        // Shows the stored value itself, not the parsed number of the style page; missing minutes
        // read "0".
        s.metric = shown(minutes);
        s.metricLabel = QStringLiteral("minutos de tu vida con música");
        out.push_back(s);
    }
    {
        ReviewStory s = story(QStringLiteral("TU ARTISTA PRINCIPAL"), QStringLiteral("Todavía estamos reuniendo datos"),
                              QStringLiteral("Escucha más música para completar esta historia."),
                              QStringLiteral("microphone"), {0xFFBC2C68, 0xFF511B6F, 0xFF080310}, StoryMotion::spotlight);
        // The page starts with its "not enough data" wording, and an existing artist replaces
        // title and body. The image is set only here, so the placeholder has none.
        if (!artists.isEmpty()) {
            const Json& a = artists.first();
            s.title = textOr(a, "nombre", QStringLiteral("Artista"));
            s.body = QStringLiteral("Volviste ") + shown(field(a, "reproducciones")) +
                     QStringLiteral(" veces. Su música terminó siendo parte de tu año.");
            s.imageUrl = optionalText(a, "imagen_url");
        }
        out.push_back(s);
    }
    {
        ReviewStory s = story(QStringLiteral("TU TOP 10 DE ARTISTAS"), QStringLiteral("Los artistas que definieron tu año"),
                              QStringLiteral("Tu ranking personal, escucha por escucha."), QStringLiteral("account-group"),
                              {0xFF7B2CBF, 0xFF3C096C, 0xFF080210}, StoryMotion::cascade);
        s.ranking = rows(artists, artistRow);
        out.push_back(s);
    }
    {
        ReviewStory s = story(QStringLiteral("LA QUE MÁS REPETISTE"), QStringLiteral("Tu canción está por descubrirse"),
                              QStringLiteral("Aún no hay suficientes escuchas."), QStringLiteral("music-note"),
                              {0xFFFF6A00, 0xFFB5281A, 0xFF120303}, StoryMotion::recordDrop);
        // Same pattern as the artist page: the placeholder texts stand unless there is a top song.
        // Only then does the page carry a song.
        if (!songs.isEmpty()) {
            const Json& top = songs.first();
            s.title = textOr(top, "titulo", QStringLiteral("Canción"));
            s.body = QStringLiteral("La repetiste ") + shown(field(top, "reproducciones")) + QStringLiteral(" veces. Algo en ") +
                     textOr(top, "artista", QStringLiteral("esta canción")) + QStringLiteral(" siempre te hizo volver.");
            s.imageUrl = optionalText(top, "portada_url");
            s.songs = {top};
        }
        out.push_back(s);
    }
    {
        ReviewStory s = story(QStringLiteral("TU TOP 10 DE CANCIONES"), QStringLiteral("Las que siempre volvieron"),
                              QStringLiteral("Estas canciones dominaron tus reproducciones."),
                              QStringLiteral("playlist-music"), {0xFFFF4D6D, 0xFF800F2F, 0xFF120207}, StoryMotion::cascade);
        s.ranking = rows(songs, songRow);
        // Cut at the same limit as the rows above, so song i belongs to row i.
        s.songs = firstSongs(songs, kRankingRows);
        out.push_back(s);
    }
    {
        ReviewStory s = story(QStringLiteral("TU TOP 10 DE ÁLBUMES"), QStringLiteral("Los discos que marcaron tu año"),
                              QStringLiteral("Los álbumes donde más tiempo pasaste."), QStringLiteral("album"),
                              {0xFF4361EE, 0xFF3A0CA3, 0xFF050519}, StoryMotion::fan);
        s.ranking = rows(albums, albumRow);
        out.push_back(s);
    }
    {
        ReviewStory s = story(QStringLiteral("TU TOP 10 DE GÉNEROS"), QStringLiteral("Así suena tu universo"),
                              QStringLiteral("Los estilos que más estuvieron contigo."), QStringLiteral("equalizer"),
                              {0xFF00B4D8, 0xFF0077B6, 0xFF020B16}, StoryMotion::wave);
        s.ranking = rows(genres, genreRow);
        out.push_back(s);
    }
    {
        // The title counts the whole list while the ranking stops at ten: 25 discoveries read "25
        // nuevos hallazgos" above ten rows.
        ReviewStory s = story(QStringLiteral("LO QUE DESCUBRISTE"),
                              QString::number(discoveries.size()) + QStringLiteral(" nuevos hallazgos"),
                              QStringLiteral("No las conocías al comenzar el año. Ahora también forman parte de tu historia."),
                              QStringLiteral("compass"), {0xFF00A896, 0xFF07546B, 0xFF020B10}, StoryMotion::cascade);
        s.ranking = rows(discoveries, discoveryRow);
        s.songs = firstSongs(discoveries, kRankingRows);
        out.push_back(s);
    }
    {
        // With no favourites the title avoids a count of zero. Otherwise it counts all of them,
        // even though at most ten are listed.
        ReviewStory s = story(QStringLiteral("LO QUE TE GUSTÓ"),
                              favourites.isEmpty()
                                  ? QStringLiteral("Tus favoritos cuentan tu historia")
                                  : QString::number(favourites.size()) + QStringLiteral(" canciones llegaron a tus favoritos"),
                              QStringLiteral("No podemos saber qué sentiste, pero sí que decidiste no dejarlas ir."),
                              QStringLiteral("heart"), {0xFFF72585, 0xFF72095A, 0xFF10020C}, StoryMotion::hearts);
        s.ranking = rows(favourites, favouriteRow);
        s.songs = firstSongs(favourites, kRankingRows);
        out.push_back(s);
    }
    // A previous summary that is present but not a map, such as JSON null, gives no page. An empty
    // map does: its counts are 0 and its year is taken as the one before.
    if (previous && previous->is_object()) out.push_back(comparison(summary, *previous, year));
    {
        // Up to three artist names, in ranking order. With no artists the joined text is empty,
        // and ifEmpty() puts the closing sentence in its place.
        QStringList names;
        for (qsizetype i = 0; i < artists.size() && i < 3; ++i) names << json::text(field(artists[i], "nombre"));
        const QString joined = names.join(QStringLiteral("  •  "));
        ReviewStory s = story(QStringLiteral("GRACIAS POR ESCUCHAR CON NOSOTROS"),
                              QStringLiteral("Ésta fue tu historia. La siguiente ya comenzó."),
                              ifEmpty(joined, QStringLiteral("Un año listo para llenarse de música.")),
                              QStringLiteral("crown"), {0xFFFFB000, 0xFFE33D1A, 0xFF190604}, StoryMotion::finale);
        s.metric = shown(minutes);
        s.metricLabel = QStringLiteral("minutos contigo");
        // Set on this page alone, and it is appended last, so the marked page is also the end of
        // the list.
        s.isFinal = true;
        out.push_back(s);
    }
    return out;
}

}  // namespace review_stories
