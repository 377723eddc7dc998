/*
 * Turns raw catalogue JSON into ordered lists for a bubble cloud, places the bubbles on a
 * hexagonal grid and words the onboarding messages. Items pass through itemId, which filters out
 * unusable ones, then withDisplayName; cloudList later merges loaded and searched items by id and
 * compares names through foldForSearch. For the geometry, hexCoordinates gives grid cells,
 * cloudSide sizes the square around them using ringsFor, and bubbleCentre turns a cell into
 * pixels. No state is kept between calls; the statics are constant tables and curves.
 */
#include "auth/onboarding_rules.h"

#include "domain/app_preference_enums.h"
#include "services/media_source_resolver.h"

#include <QEasingCurve>
#include <QHash>
#include <algorithm>
#include <cmath>

namespace onboarding {

std::optional<qint64> itemId(const Json& item) {
    if (!item.is_object()) return std::nullopt;
    const Json* id = json::present(item, "id");
    if (!id || id->is_boolean()) return std::nullopt;
    bool ok = false;
    const qint64 v = json::text(*id).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

Json withDisplayName(const Json& item) {
    Json copy = item;
    const QString original = json::textOf(item, "nombre_original").value_or(QString()).trimmed();
    if (!original.isEmpty()) copy["nombre"] = toStd(original);
    return copy;
}

QString itemName(const Json& item) {
    const QString name = json::textOf(item, "nombre").value_or(QString());
    return name.isEmpty() ? QStringLiteral("Sin nombre") : name;
}

QString artistImage(const Json& item) {
    for (const char* key : {"imagen_url", "cover_url", "image"})
        if (auto t = json::textOf(item, key); t && !t->isEmpty()) return *t;
    return QString();
}

namespace {
qint64 songCount(const Json& item) {
    const Json* c = json::present(item, "canciones");
    if (!c) return 0;
    bool ok = false;
    const qint64 v = json::text(*c).trimmed().toLongLong(&ok);
    return ok ? v : 0;
}
QString lowerName(const Json& item) { return json::textOf(item, "nombre").value_or(QString()).toLower(); }
}  // namespace

QList<Json> loadedCatalogue(const Json& list) {
    QList<Json> out;
    // Maps an id to its index in out. The indexes stay valid because nothing is sorted until the
    // loop ends: ids 5, 8, 5 leave the second 5 at index 0 and 8 at index 1.
    QHash<qint64, int> place;
    if (!list.is_array()) return out;
    for (const Json& item : list) {
        const auto id = itemId(item);
        if (!id) continue;
        Json fixed = withDisplayName(item);
        if (auto it = place.find(*id); it != place.end()) out[*it] = fixed;
        else {
            place.insert(*id, int(out.size()));
            out.push_back(fixed);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        const qint64 ca = songCount(a), cb = songCount(b);
        if (ca != cb) return ca > cb;
        return lowerName(a) < lowerName(b);
    });
    return out;
}

QList<Json> searchResults(const Json& list) {
    QList<Json> out;
    if (!list.is_array()) return out;
    for (const Json& item : list)
        if (itemId(item)) out.push_back(withDisplayName(item));
    return out;
}

QString foldForSearch(const QString& text) {
    // The two strings are read in parallel: the letter at index i of the first becomes the one at
    // index i of the second, so they must keep equal length and order. They hold lower-case
    // letters, which is why the text is lowered first; " Ñandú " ends as "nandu".
    static const QString from = QStringLiteral("áàäâãåéèëêíìïîóòöôõúùüûñçýÿ");
    static const QString to = QStringLiteral("aaaaaaeeeeiiiiooooouuuuncyy");
    QString s = text.toLower();
    for (QChar& c : s) {
        const int i = from.indexOf(c);
        if (i >= 0) c = to.at(i);
    }
    return s.trimmed();
}

QList<Json> cloudList(const QList<Json>& loaded, const QList<Json>& results, const QString& query,
                      const QList<qint64>& chosen) {
    const QString q = foldForSearch(query);
    const QList<Json>& base = q.size() < 2 ? loaded : results;
    QList<qint64> order;
    QHash<qint64, Json> byId;
    auto put = [&](const Json& item) {
        const auto id = itemId(item);
        if (!id) return;
        if (!byId.contains(*id)) order.push_back(*id);
        byId.insert(*id, item);
    };
    // The position of an id is set by its first put, its content by the last. Loaded items
    // therefore stay candidates during a search, chosen results survive a query too short to use
    // the results list, and the base's copy wins where an id is in both.
    for (const Json& item : loaded) put(item);
    for (const Json& item : results)
        if (auto id = itemId(item); id && chosen.contains(*id)) put(item);
    for (const Json& item : base) put(item);
    struct Entry {
        Json item;
        int chosenAt;
        QString name;
    };
    QList<Entry> kept;
    kept.reserve(order.size());
    for (qint64 id : order) {
        const Json& item = byId[id];
        const QString name = json::textOf(item, "nombre").value_or(QString());
        const int chosenAt = int(chosen.indexOf(id));
        // A chosen item is kept even when its name doesn't match, so a query alone doesn't hide
        // it. Results whose shown name lacks the query are dropped unless chosen.
        if (q.isEmpty() || chosenAt >= 0 || foldForSearch(name).contains(q))
            kept.push_back({item, chosenAt, name.toLower()});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        if ((a.chosenAt >= 0) != (b.chosenAt >= 0)) return a.chosenAt >= 0;
        if (a.chosenAt >= 0) return a.chosenAt < b.chosenAt;
        return a.name < b.name;
    });
    QList<Json> out;
    out.reserve(kept.size());
    for (Entry& e : kept) out.push_back(std::move(e.item));
    return out;
}

bool isHighlighted(const Json& item, const QString& query, bool chosen) {
    if (!chosen || query.trimmed().size() < 2) return false;
    return foldForSearch(json::textOf(item, "nombre").value_or(QString())).contains(foldForSearch(query));
}

QList<qint64> withRecommended(const QList<qint64>& chosen, const QList<Json>& loaded) {
    QList<qint64> out = chosen;
    for (const Json& item : loaded) {
        const auto id = itemId(item);
        // Ids of zero or below are not recommended, though itemId accepts them. With 8 chosen, the
        // first two loaded artists not among them complete the ten.
        if (!id || *id <= 0) continue;
        if (!out.contains(*id)) out.push_back(*id);
        if (out.size() >= kRequiredChoices) break;
    }
    return out;
}

// Walks outwards ring by ring: ring k starts at (-k, k) and takes k steps in each of the six
// directions, which closes it after 6k cells. The last ring may stay partial; n = 8 gives the
// centre, the six cells of ring 1 and (-2, 2).
QList<QPoint> hexCoordinates(int n) {
    QList<QPoint> out;
    if (n < 1) return out;
    out.push_back({0, 0});
    static const QPoint dirs[6] = {{1, 0}, {1, -1}, {0, -1}, {-1, 0}, {-1, 1}, {0, 1}};
    for (int k = 1; out.size() < n; ++k) {
        QPoint cell(-k, k);
        for (const QPoint& d : dirs)
            for (int j = 0; j < k; ++j) {
                if (out.size() >= n) return out;
                out.push_back(cell);
                cell += d;
            }
    }
    return out;
}

// A centre with l full rings holds 3l(l+1)+1 cells: 1, 7, 19, 37, 61. For n = 40, 37 is too few,
// so the result is 4.
int ringsFor(int n) {
    int l = 0;
    while (3 * l * (l + 1) + 1 < n) ++l;
    return l;
}

double cloudSide(double width, double height, int n, double spacing) {
    // Opposite outer centres are 2l spacings apart, and 2.8 more leave room around them. With n =
    // 40 the rings ask for 10.8 spacings.
    return std::max({width, height, (2.0 * ringsFor(n) + 2.8) * spacing});
}

double startScale(double width, double height, double side) {
    if (side <= 0) return 1.0;
    return std::clamp(1.7 * std::min(width / side, height / side), 0.68, 1.0);
}

QPointF bubbleCentre(QPoint cell, double side, double spacing) {
    // Each step down also shifts half a spacing sideways, and 0.86 is close to sqrt(3)/2, which
    // keeps neighbours almost equally far apart. Cell (-1, 1) lands half a spacing left of the
    // middle and 0.86 spacings below it.
    return {side / 2 + (cell.x() + cell.y() / 2.0) * spacing, side / 2 + 0.86 * cell.y() * spacing};
}

// Steps 1, 2 and 4 have a condition; other steps pass. The 10 is written out in the texts, so it
// has to change together with kRequiredChoices.
QString stepError(int step, int artists, int genres, bool hasColour) {
    if (step == 1 && artists < kRequiredChoices) return QStringLiteral("Selecciona al menos 10 artistas.");
    if (step == 2 && genres < kRequiredChoices) return QStringLiteral("Selecciona al menos 10 géneros.");
    if (step == 4 && !hasColour) return QStringLiteral("Elige un color principal.");
    return QString();
}

QString saveErrorMessage(const QString& error) {
    QString text = error;
    // Cuts the first 11-character marker wherever it stands, leaving a type's prefix for the
    // checks below: "TimeoutException: x" becomes "Timeoutx" and still matches "timeout".
    const int at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0) text.remove(at, 11);
    text = text.trimmed();
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("timeout")) || lower.contains(QLatin1String("socket")) ||
        lower.contains(QLatin1String("connection")))
        return QStringLiteral("No hubo respuesta del servidor. Revisa tu conexión e inténtalo nuevamente.");
    if (lower.contains(QLatin1String("format")))
        return QStringLiteral("El servidor respondió de forma inesperada. Inténtalo de nuevo; si continúa, repórtalo.");
    return text.isEmpty() ? QStringLiteral("No se pudo guardar la configuración. Inténtalo nuevamente.") : text;
}

QString incompleteSelectionMessage(int artists, int genres) {
    // Each arg call fills the lowest-numbered marker left, so the order of the calls matters, and
    // the second one fills both places of %2: 8 and 10 give "8/10 artistas y 10/10 géneros".
    return QStringLiteral("El servidor guardó una selección incompleta: %1/%2 artistas y %3/%2 géneros.")
        .arg(artists)
        .arg(kRequiredChoices)
        .arg(genres);
}

const QList<QRgb>& accentPalette() {
    static const QList<QRgb> colours = {
        0xFF2196F3, 0xFF5F9EA0, 0xFF6495ED, 0xFF03A9F4, 0xFF3F51B5, 0xFF00BCD4, 0xFFF44336, 0xFFA0000D,
        0xFFFF6347, 0xFFA52A2A, 0xFF4CAF50, 0xFF00A008, 0xFF63A000, 0xFF009688, 0xFF8BC34A, 0xFFCDDC39,
        0xFFFF9800, 0xFFFF5722, 0xFFF08080, 0xFFFFC107, 0xFFF4A460, 0xFF9C27B0, 0xFF673AB7, 0xFF795548,
        0xFFFF4081, 0xFFE91E63, 0xFFFFD740, 0xFF607D8B, 0xFFD2B48C, 0xFFFFF5EE};
    return colours;
}

QString qualityLabel(AudioQualityPreference preference) {
    const QString kbps = QString::number(MediaSourceResolver::bitrateForAudioPreference(preference));
    switch (preference) {
    case AudioQualityPreference::automatic: return QStringLiteral("Automática (recomendada)");
    case AudioQualityPreference::high: return QStringLiteral("Alta / FLAC cuando esté disponible");
    case AudioQualityPreference::medium: return QStringLiteral("Media / ") + kbps + QStringLiteral(" kbps");
    case AudioQualityPreference::low: return QStringLiteral("Ahorro / ") + kbps + QStringLiteral(" kbps");
    }
    return QString();
}

QList<AudioQualityPreference> qualityChoices() {
    return {AudioQualityPreference::automatic, AudioQualityPreference::high, AudioQualityPreference::medium,
            AudioQualityPreference::low};
}

bool isCompact(QSize window) { return window.width() < 430 || window.height() < 760; }
bool isVeryCompact(QSize window) { return window.width() < 370 || window.height() < 680; }

double revealStage(double entrance, double begin, double end) {
    // The two early returns also cover begin equal to end, so the division never sees zero.
    if (entrance <= begin) return 0;
    if (entrance >= end) return 1;
    return easeOutCubic((entrance - begin) / (end - begin));
}

namespace {
// A cubic Bézier easing from (0,0) to (1,1) through (x1,y1), (x2,y2).
QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}
}  // namespace

double easeOutCubic(double t) {
    static const QEasingCurve c = bezier(0.215, 0.61, 0.355, 1);
    return c.valueForProgress(t);
}
double easeOutBack(double t) {
    // The second control point lies at 1.275, above the end value, so the result passes 1 before
    // it settles there.
    static const QEasingCurve c = bezier(0.175, 0.885, 0.32, 1.275);
    return c.valueForProgress(t);
}
double easeInCubic(double t) {
    static const QEasingCurve c = bezier(0.55, 0.055, 0.675, 0.19);
    return c.valueForProgress(t);
}

}  // namespace onboarding
