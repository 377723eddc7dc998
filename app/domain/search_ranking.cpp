#include "domain/search_ranking.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

enum class Fold { page, ranker, suggestion };

// The accents each rule folds, on already lower-cased text.
char16_t fold(char16_t c, Fold rule) {
    switch (c) {
    case u'á': case u'à': case u'ä': case u'â': return u'a';
    case u'é': case u'è': case u'ë': case u'ê': return u'e';
    case u'í': case u'ì': case u'ï': case u'î': return u'i';
    case u'ó': case u'ò': case u'ö': case u'ô': return u'o';
    case u'ú': case u'ù': case u'ü': case u'û': return u'u';
    case u'ã': return rule == Fold::ranker ? c : u'a';
    case u'õ': return rule == Fold::ranker ? c : u'o';
    case u'ñ': return rule == Fold::page ? u'n' : c;
    default: return c;
    }
}

// Lower case, then the rule's accents. Text of Latin-1 characters only (the
// usual case) is lowered a character at a time; anything else goes through
// the full Unicode mapping first, which may change the length.
QString loweredAndFolded(const QString& text, Fold rule) {
    bool latin1 = true;
    for (const QChar c : text)
        if (c.unicode() >= 0x100) {
            latin1 = false;
            break;
        }
    QString s = latin1 ? text : text.toLower();
    for (QChar& c : s) {
        char16_t u = c.unicode();
        if (u < 0x80) {
            if (u >= u'A' && u <= u'Z') u = char16_t(u + 32);
        } else if (u < 0x100) {
            u = QChar::toLower(u);
        }
        c = QChar(fold(u, rule));
    }
    return s;
}

// Trims and collapses every run of white space into one space, in place.
QString simplifiedSpaces(QString s) {
    QChar* d = s.data();
    qsizetype j = 0;
    bool pending = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = d[i];
        if (c.isSpace()) {
            pending = j > 0;
            continue;
        }
        if (pending) d[j++] = QLatin1Char(' ');
        pending = false;
        d[j++] = c;
    }
    s.truncate(j);
    return s;
}

// The text form of any value: text as it is, a list as its elements' forms
// joined by ", " inside brackets, anything else its JSON text.
QString textForm(const Json& v) {
    if (v.is_string()) return fromStd(v.get_ref<const std::string&>());
    if (v.is_array()) {
        QStringList parts;
        for (const Json& e : v) parts << textForm(e);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return json::text(v);
}

// The first key present (and not null).
const Json* firstPresent(const Json& song, std::initializer_list<const char*> keys) {
    if (!song.is_object()) return nullptr;
    for (const char* k : keys)
        if (const Json* v = json::present(song, k)) return v;
    return nullptr;
}

QString firstText(const Json& song, std::initializer_list<const char*> keys) {
    const Json* v = firstPresent(song, keys);
    return v ? textForm(*v) : QString();
}

bool isTrue(const Json& song, const char* key) {
    const Json* v = song.is_object() ? json::present(song, key) : nullptr;
    return v && v->is_boolean() && v->get<bool>();
}

// What the version flags and figures add to either score.
qint64 popularityPoints(const Json& song) {
    qint64 points = 0;
    if (isTrue(song, "version_recomendada")) points += 5000;
    points += 100 * search_ordering::lenientInt(song, "favoritos_version");
    points += std::clamp<qint64>(search_ordering::lenientInt(song, "reproducciones_completadas"), 0, 100);
    return points;
}

struct RankerTexts {
    QString title, artist, album;
};

RankerTexts rankerTexts(const Json& song) {
    return {SearchResultRanker::norm(firstText(song, {"title", "titulo"})),
            SearchResultRanker::norm(firstText(song, {"artist", "artista", "artistas"})),
            SearchResultRanker::norm(firstText(song, {"album"}))};
}

// The raw title and album texts both rules read, taken from the map once.
struct RawTexts {
    QString title;        // "title"
    QString rankerTitle;  // "title", else "titulo"
    QString album;        // "album"
    QString pageAlbum;    // "album", else "album_titulo"
    bool hasTitle = false;
};

RawTexts rawTexts(const Json& song) {
    RawTexts r;
    const Json* title = firstPresent(song, {"title"});
    r.hasTitle = title != nullptr;
    r.title = title ? textForm(*title) : QString();
    r.rankerTitle = title ? r.title : firstText(song, {"titulo"});
    const Json* album = firstPresent(song, {"album"});
    r.album = album ? textForm(*album) : QString();
    r.pageAlbum = album ? r.album : firstText(song, {"album_titulo"});
    return r;
}

qint64 rankerScore(const Json& song, const RankerTexts& t, const QString& q) {
    if (q.isEmpty()) return 0;
    qint64 s = 0;
    if (t.title == q) s += 1000;
    if (t.title.startsWith(q)) s += 320;
    if (t.title.contains(q)) s += 220;
    if (t.artist == q) s += 200;
    if (t.artist.contains(q)) s += 140;
    if (t.album.contains(q)) s += 90;
    return s + popularityPoints(song) - t.title.size();
}

int rankerTier(const RankerTexts& t, const QString& q) {
    if (q.isEmpty()) return 0;
    const QChar sp = QLatin1Char(' ');
    if (t.title == q || t.title + sp + t.artist == q || t.artist + sp + t.title == q) return 4;
    const QStringList words = q.split(sp, Qt::SkipEmptyParts);
    const QString hay = t.title + sp + t.artist;
    int found = 0;
    for (const QString& w : words)
        if (hay.contains(w)) ++found;
    if (!words.isEmpty() && found == words.size()) return 3;
    return found > 0 ? 1 : 0;
}

}  // namespace

int SearchQueryPolicy::initialPageFor(const QObject*) { return 60; }

QString SearchResultRanker::norm(const QString& text) { return simplifiedSpaces(loweredAndFolded(text, Fold::ranker)); }

qint64 SearchResultRanker::score(const Json& song, const QString& query) {
    const QString q = norm(query);
    if (q.isEmpty()) return 0;
    return rankerScore(song, rankerTexts(song), q);
}

int SearchResultRanker::relevanceTier(const Json& song, const QString& query) {
    const QString q = norm(query);
    if (q.isEmpty()) return 0;
    return rankerTier(rankerTexts(song), q);
}

QString SearchSuggestion::norm(const QString& text) { return loweredAndFolded(text.trimmed(), Fold::suggestion); }

Json SearchSuggestion::filter(const Json& items, const QString& typed) {
    const QString q = norm(typed);
    if (q.isEmpty() || !items.is_array()) return items;
    std::vector<std::pair<int, const Json*>> kept;
    for (const Json& item : items) {
        int rank = 3;
        if (item.is_object()) {
            for (const char* key : {"termino", "titulo", "title", "nombre", "query"}) {
                const auto it = item.find(key);
                if (it == item.end() || !it->is_string()) continue;
                const QString c = norm(fromStd(it->get_ref<const std::string&>()));
                if (c == q) rank = 0;
                else if (c.startsWith(q)) rank = std::min(rank, 1);
                else if (c.contains(q)) rank = std::min(rank, 2);
            }
        }
        if (rank < 3) kept.emplace_back(rank, &item);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json out = Json::array();
    for (const auto& k : kept) out.push_back(*k.second);
    return out;
}

namespace search_ordering {

QString normalizeForSearch(const QString& text) {
    QString s = loweredAndFolded(text.trimmed(), Fold::page);
    // Anything but an ASCII letter, digit or underscore becomes a space, and
    // a run of spaces one space; compacted in place.
    QChar* d = s.data();
    qsizetype j = 0;
    bool lastSpace = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = d[i].unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_') {
            d[j++] = QChar(c);
            lastSpace = false;
        } else if (!lastSpace) {
            d[j++] = QLatin1Char(' ');
            lastSpace = true;
        }
    }
    s.truncate(j);
    return s;
}

QString fieldText(const Json& value) {
    if (!value.is_array()) return value.is_null() ? QString() : textForm(value);
    QStringList names;
    for (const Json& e : value) {
        QString name;
        if (e.is_object()) {
            const Json* v = firstPresent(e, {"nombre", "name"});
            name = v ? textForm(*v) : QString();
        } else {
            name = textForm(e);
        }
        if (!name.trimmed().isEmpty()) names << name;
    }
    return names.join(QLatin1Char(' '));
}

qint64 lenientInt(const Json& song, const char* key) {
    const Json* v = song.is_object() ? json::present(song, key) : nullptr;
    if (!v) return 0;
    if (const auto n = json::toInt(*v)) return *n;
    if (v->is_string())
        if (const auto d = json::toReal(*v); d && std::isfinite(*d) && std::fabs(*d) < 9.0e18)
            return static_cast<qint64>(std::trunc(*d));
    return 0;
}

namespace {
struct Keys {
    int tier;
    qint64 score;
    qint64 domain;
    QString title;
    int index;
};

bool allIn(const QStringList& words, const QString& field) {
    if (words.isEmpty()) return false;
    for (const QString& w : words)
        if (!field.contains(w)) return false;
    return true;
}

// The page's normalised texts of one song.
struct PageTexts {
    QString title, artist, album, lyrics;
};

struct Query {
    QString q;
    QStringList words;
    QString phrase;
    QStringList resolved;
    explicit Query(const QString& query, const QStringList& resolvedQueries)
        : q(normalizeForSearch(query)), words(q.split(QLatin1Char(' '), Qt::SkipEmptyParts)),
          phrase(words.join(QLatin1Char(' '))) {
        for (const QString& text : resolvedQueries) resolved << normalizeForSearch(text);
    }
};

qint64 scoreOnPage(const Json& song, const PageTexts& t, const Query& query) {
    const QString& q = query.q;
    const QString& T = t.title;
    const QString& A = t.artist;
    const QString& L = t.album;
    const QString& Y = t.lyrics;
    qint64 s = 0;
    if (T == q) s += 1000;
    if (A == q) s += 200;
    if (L == q) s += 120;
    if (T.startsWith(q)) s += 320;
    if (T.contains(q)) s += 220;
    if (A.contains(q)) s += 140;
    if (L.contains(q)) s += 90;
    if (Y.contains(q)) s += 55;
    if (allIn(query.words, T)) s += 240;
    if (allIn(query.words, A)) s += 150;
    if (allIn(query.words, L)) s += 95;
    if (allIn(query.words, Y)) s += 65;
    if (query.words.size() >= 2) {
        if (T.contains(query.phrase)) s += 260;
        if (A.contains(query.phrase)) s += 120;
    }
    for (const QString& w : query.words)
        if (T.contains(w) || A.contains(w) || L.contains(w) || Y.contains(w)) s += 20;
    for (const QString& r : query.resolved)
        if (!r.isEmpty() && (T.contains(r) || A.contains(r) || L.contains(r) || Y.contains(r))) {
            s += 60;
            break;
        }
    if (A.startsWith(q)) s += 20;
    if (L.startsWith(q)) s += 12;
    if (isTrue(song, "match_letra")) s += 25;
    return s + popularityPoints(song) - T.size();
}

PageTexts pageTexts(const Json& song, const RawTexts& raw) {
    const Json* artist = firstPresent(song, {"artist_es", "artistas", "artist", "artista"});
    return {normalizeForSearch(raw.title), normalizeForSearch(artist ? fieldText(*artist) : QString()),
            normalizeForSearch(raw.pageAlbum),
            normalizeForSearch(firstText(song, {"vista_previa_letra", "letra_match", "letra"}))};
}

// The sort keys of every song, in input order.
std::vector<Keys> sortKeys(const Json& songs, const QString& query, const QStringList& resolved) {
    const Query page(query, resolved);
    const QString rankerQuery = SearchResultRanker::norm(query);
    std::vector<Keys> keys;
    keys.reserve(songs.size());
    int i = 0;
    for (const Json& song : songs) {
        const RawTexts raw = rawTexts(song);
        const RankerTexts t{SearchResultRanker::norm(raw.rankerTitle),
                            SearchResultRanker::norm(firstText(song, {"artist", "artista", "artistas"})),
                            SearchResultRanker::norm(raw.album)};
        keys.push_back({rankerTier(t, rankerQuery), scoreOnPage(song, pageTexts(song, raw), page),
                        rankerScore(song, t, rankerQuery), raw.title.toLower(), i++});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Keys& a, const Keys& b) {
        if (a.tier != b.tier) return a.tier > b.tier;
        if (a.score != b.score) return a.score > b.score;
        if (a.domain != b.domain) return a.domain > b.domain;
        return a.title < b.title;
    });
    return keys;
}
}  // namespace

qint64 pageScore(const Json& song, const QString& query, const QStringList& resolved) {
    return scoreOnPage(song, pageTexts(song, rawTexts(song)), Query(query, resolved));
}

Json ordenarCancionesPorRelevancia(const Json& songs, const QString& query, const QStringList& resolved) {
    Json out = Json::array();
    if (!songs.is_array() || songs.empty()) return out;
    for (const Keys& k : sortKeys(songs, query, resolved)) out.push_back(songs[static_cast<size_t>(k.index)]);
    return out;
}

Json ordenarCancionesPorRelevancia(Json&& songs, const QString& query, const QStringList& resolved) {
    Json out = Json::array();
    if (!songs.is_array() || songs.empty()) return out;
    const std::vector<Keys> keys = sortKeys(songs, query, resolved);
    out.get_ref<Json::array_t&>().reserve(keys.size());
    for (const Keys& k : keys) out.push_back(std::move(songs[static_cast<size_t>(k.index)]));
    return out;
}

}  // namespace search_ordering
