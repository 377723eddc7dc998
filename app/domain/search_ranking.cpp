#include "domain/search_ranking.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>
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

QString textForm(const Json& v);

// Folds the rule's accents of lower-cased text in place.
QString foldedInPlace(QString s, Fold rule) {
    for (QChar& c : s) c = QChar(fold(c.unicode(), rule));
    return s;
}

// The lower-cased text form of a value. Text in ASCII and Latin-1 (the usual
// case) is decoded and lowered in one pass into one buffer; other text takes
// the full Unicode mapping.
QString loweredText(const Json& v) {
    if (!v.is_string()) return textForm(v).toLower();
    const std::string& b = v.get_ref<const std::string&>();
    QString out(qsizetype(b.size()), Qt::Uninitialized);
    QChar* d = out.data();
    qsizetype n = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) {
            d[n++] = QChar(char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < b.size() && (static_cast<unsigned char>(b[i + 1]) & 0xC0) == 0x80) {
            d[n++] = QChar(QChar::toLower(char16_t(((c & 0x1F) << 6) | (static_cast<unsigned char>(b[++i]) & 0x3F))));
        } else {
            return fromStd(b).toLower();
        }
    }
    out.truncate(n);
    return out;
}

// The page rule's last steps on trimmed, lower-cased, folded text: anything
// but an ASCII letter, digit or underscore becomes a space, and a run of
// spaces one space; compacted in place.
QString pageCompacted(QString s) {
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


bool isTrue(const Json* v) { return v && v->is_boolean() && v->get<bool>(); }

// The keys either ordering reads, found in one pass over a song map (a map
// keeps its keys in a list, so every separate look-up would walk it again).
enum Field {
    fTitle, fTitulo, fArtistEs, fArtistas, fArtist, fArtista, fAlbum, fAlbumTitulo, fLyricsPreview, fLyricsMatch,
    fLyrics, fMatchLetra, fRecommended, fFavourites, fPlays, fFieldCount
};
constexpr std::string_view kFieldNames[fFieldCount] = {
    "title", "titulo", "artist_es", "artistas", "artist", "artista", "album", "album_titulo", "vista_previa_letra",
    "letra_match", "letra", "match_letra", "version_recomendada", "favoritos_version", "reproducciones_completadas"};

struct SongFields {
    const Json* v[fFieldCount] = {};
    explicit SongFields(const Json& song) {
        if (!song.is_object()) return;
        for (auto it = song.begin(); it != song.end(); ++it) {
            if (it->is_null()) continue;  // a null value reads as missing
            const std::string& key = it.key();
            for (int f = 0; f < fFieldCount; ++f)
                if (kFieldNames[f] == key) {
                    v[f] = &*it;
                    break;
                }
        }
    }
    const Json* first(std::initializer_list<Field> fields) const {
        for (Field f : fields)
            if (v[f]) return v[f];
        return nullptr;
    }
    QString text(std::initializer_list<Field> fields) const {
        const Json* value = first(fields);
        return value ? textForm(*value) : QString();
    }
};

qint64 lenientNumber(const Json* v);

// What the version flags and figures add to either score.
qint64 popularityPoints(const SongFields& f) {
    qint64 points = 0;
    if (isTrue(f.v[fRecommended])) points += 5000;
    points += 100 * lenientNumber(f.v[fFavourites]);
    points += std::clamp<qint64>(lenientNumber(f.v[fPlays]), 0, 100);
    return points;
}

struct RankerTexts {
    QString title, artist, album;
};

RankerTexts rankerTexts(const SongFields& f) {
    return {SearchResultRanker::_norm(f.text({fTitle, fTitulo})),
            SearchResultRanker::_norm(f.text({fArtist, fArtista, fArtistas})),
            SearchResultRanker::_norm(f.text({fAlbum}))};
}

qint64 rankerScore(const RankerTexts& t, const QString& q, qint64 popularity) {
    if (q.isEmpty()) return 0;
    qint64 s = 0;
    if (t.title.contains(q)) {
        s += 220;
        if (t.title.startsWith(q)) s += 320;
        if (t.title == q) s += 1000;
    }
    if (t.artist.contains(q)) {
        s += 140;
        if (t.artist == q) s += 200;
    }
    if (t.album.contains(q)) s += 90;
    return s + popularity - t.title.size();
}

// Whether q is a, one space, then b.
bool joinedEquals(const QString& q, const QString& a, const QString& b) {
    return q.size() == a.size() + 1 + b.size() && q.startsWith(a) && q.at(a.size()) == QLatin1Char(' ') &&
           QStringView(q).mid(a.size() + 1) == b;
}

int rankerTier(const RankerTexts& t, const QString& q, const QStringList& words) {
    if (q.isEmpty()) return 0;
    if (t.title == q || joinedEquals(q, t.title, t.artist) || joinedEquals(q, t.artist, t.title)) return 4;
    // Words hold no space, so a word is in "title artist" exactly when it is
    // in one of the two.
    int found = 0;
    for (const QString& w : words)
        if (t.title.contains(w) || t.artist.contains(w)) ++found;
    if (!words.isEmpty() && found == words.size()) return 3;
    return found > 0 ? 1 : 0;
}

QStringList rankerWords(const QString& q) { return q.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

}  // namespace

int SearchQueryPolicy::initialPageFor(const QObject*) { return 60; }

QString SearchResultRanker::_norm(const QString& text) { return simplifiedSpaces(loweredAndFolded(text, Fold::ranker)); }

qint64 SearchResultRanker::score(const Json& song, const QString& query) {
    const QString q = _norm(query);
    if (q.isEmpty()) return 0;
    const SongFields f(song);
    return rankerScore(rankerTexts(f), q, popularityPoints(f));
}

int SearchResultRanker::relevanceTier(const Json& song, const QString& query) {
    const QString q = _norm(query);
    if (q.isEmpty()) return 0;
    return rankerTier(rankerTexts(SongFields(song)), q, rankerWords(q));
}

QString SearchSuggestion::_norm(const QString& text) { return loweredAndFolded(text.trimmed(), Fold::suggestion); }

Json SearchSuggestion::filter(const Json& items, const QString& typed) {
    const QString q = _norm(typed);
    if (q.isEmpty() || !items.is_array()) return items;
    std::vector<std::pair<int, const Json*>> kept;
    for (const Json& item : items) {
        int rank = 3;
        if (item.is_object()) {
            for (const char* key : {"termino", "titulo", "title", "nombre", "query"}) {
                const auto it = item.find(key);
                if (it == item.end() || !it->is_string()) continue;
                const QString c = _norm(fromStd(it->get_ref<const std::string&>()));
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

QString _normalizeForSearch(const QString& text) { return pageCompacted(loweredAndFolded(text.trimmed(), Fold::page)); }

QString _fieldText(const Json& value) {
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
    return lenientNumber(song.is_object() ? json::present(song, key) : nullptr);
}
}  // namespace search_ordering

namespace {
qint64 lenientNumber(const Json* v) {
    if (!v) return 0;
    if (const auto n = json::toInt(*v)) return *n;
    if (v->is_string())
        if (const auto d = json::toReal(*v); d && std::isfinite(*d) && std::fabs(*d) < 9.0e18)
            return static_cast<qint64>(std::trunc(*d));
    return 0;
}
}  // namespace

namespace search_ordering {

namespace {
struct Keys {
    int tier;
    qint64 score;
    qint64 domain;
    QString title;
    int index;
};

// The page's normalised texts of one song.
struct PageTexts {
    QString title, artist, album, lyrics;
};

struct Query {
    QString q;
    QStringList words;
    QString phrase;
    QStringList resolved;
    bool resolvedIsQuery = false;  // every non-empty resolved form equals q
    explicit Query(const QString& query, const QStringList& resolvedQueries)
        : q(_normalizeForSearch(query)), words(q.split(QLatin1Char(' '), Qt::SkipEmptyParts)),
          phrase(words.join(QLatin1Char(' '))) {
        bool allQ = true, anyNonEmpty = false;
        for (const QString& text : resolvedQueries) {
            resolved << _normalizeForSearch(text);
            if (!resolved.last().isEmpty()) {
                anyNonEmpty = true;
                allQ = allQ && resolved.last() == q;
            }
        }
        resolvedIsQuery = anyNonEmpty && allQ;
    }
};

qint64 scoreOnPage(const SongFields& f, const PageTexts& t, const Query& query, qint64 popularity) {
    const QString& q = query.q;
    const QString* fields[4] = {&t.title, &t.artist, &t.album, &t.lyrics};
    bool hasQ[4];
    for (int k = 0; k < 4; ++k) hasQ[k] = fields[k]->contains(q);
    const QString& T = t.title;
    const QString& A = t.artist;
    const QString& L = t.album;
    qint64 s = 0;
    if (hasQ[0]) {
        s += 220;
        if (T.startsWith(q)) s += 320;
        if (T == q) s += 1000;
    }
    if (hasQ[1]) {
        s += 140;
        if (A == q) s += 200;
        if (A.startsWith(q)) s += 20;
    }
    if (hasQ[2]) {
        s += 90;
        if (L == q) s += 120;
        if (L.startsWith(q)) s += 12;
    }
    if (hasQ[3]) s += 55;
    // Which fields hold each word: the every-word rows and the word points
    // read the same answers.
    bool every[4] = {true, true, true, true};
    for (const QString& w : query.words) {
        bool any = false;
        for (int k = 0; k < 4; ++k) {
            const bool in = fields[k]->contains(w);
            every[k] = every[k] && in;
            any = any || in;
        }
        if (any) s += 20;
    }
    if (!query.words.isEmpty()) {
        if (every[0]) s += 240;
        if (every[1]) s += 150;
        if (every[2]) s += 95;
        if (every[3]) s += 65;
    }
    if (query.words.size() >= 2) {
        if (T.contains(query.phrase)) s += 260;
        if (A.contains(query.phrase)) s += 120;
    }
    if (query.resolvedIsQuery) {
        if (hasQ[0] || hasQ[1] || hasQ[2] || hasQ[3]) s += 60;
    } else {
        for (const QString& r : query.resolved)
            if (!r.isEmpty() && (T.contains(r) || A.contains(r) || L.contains(r) || t.lyrics.contains(r))) {
                s += 60;
                break;
            }
    }
    if (isTrue(f.v[fMatchLetra])) s += 25;
    return s + popularity - T.size();
}

// The rules' last steps on text already lower-cased.
QString rankerFromLowered(QString lowered) { return simplifiedSpaces(foldedInPlace(std::move(lowered), Fold::ranker)); }
QString pageFromLowered(QString lowered) {
    return pageCompacted(foldedInPlace(std::move(lowered).trimmed(), Fold::page));
}
QString loweredOf(const Json* v) { return v ? loweredText(*v) : QString(); }

PageTexts pageTexts(const SongFields& f, const QString& title, const QString& album) {
    const Json* artist = f.first({fArtistEs, fArtistas, fArtist, fArtista});
    return {_normalizeForSearch(title), _normalizeForSearch(artist ? _fieldText(*artist) : QString()),
            _normalizeForSearch(album), _normalizeForSearch(f.text({fLyricsPreview, fLyricsMatch, fLyrics}))};
}

// The sort keys of every song, in input order.
std::vector<Keys> sortKeys(const Json& songs, const QString& query, const QStringList& resolved) {
    const Query page(query, resolved);
    const QString rankerQuery = SearchResultRanker::_norm(query);
    const QStringList words = rankerWords(rankerQuery);
    std::vector<Keys> keys;
    keys.reserve(songs.size());
    int i = 0;
    for (const Json& song : songs) {
        const SongFields f(song);
        // Each raw text is decoded and lower-cased once, then finished by
        // each rule.
        const QString title = loweredOf(f.v[fTitle]);
        const QString album = loweredOf(f.v[fAlbum]);
        const Json* pageArtist = f.first({fArtistEs, fArtistas, fArtist, fArtista});
        const RankerTexts t{rankerFromLowered(f.v[fTitle] ? title : loweredOf(f.v[fTitulo])),
                            rankerFromLowered(loweredOf(f.first({fArtist, fArtista, fArtistas}))),
                            rankerFromLowered(album)};
        const PageTexts pt{pageFromLowered(title),
                           pageArtist ? _normalizeForSearch(_fieldText(*pageArtist)) : QString(),
                           pageFromLowered(f.v[fAlbum] ? album : loweredOf(f.v[fAlbumTitulo])),
                           pageFromLowered(loweredOf(f.first({fLyricsPreview, fLyricsMatch, fLyrics})))};
        const qint64 popularity = popularityPoints(f);
        keys.push_back({rankerTier(t, rankerQuery, words), scoreOnPage(f, pt, page, popularity),
                        rankerScore(t, rankerQuery, popularity), title, i++});
    }
    // The input position as the last key makes the order the stable one
    // without the extra buffer a stable sort allocates.
    std::sort(keys.begin(), keys.end(), [](const Keys& a, const Keys& b) {
        if (a.tier != b.tier) return a.tier > b.tier;
        if (a.score != b.score) return a.score > b.score;
        if (a.domain != b.domain) return a.domain > b.domain;
        if (const int c = a.title.compare(b.title)) return c < 0;
        return a.index < b.index;
    });
    return keys;
}
}  // namespace

qint64 pageScore(const Json& song, const QString& query, const QStringList& resolved) {
    const SongFields f(song);
    const PageTexts t = pageTexts(f, f.text({fTitle}), f.text({fAlbum, fAlbumTitulo}));
    return scoreOnPage(f, t, Query(query, resolved), popularityPoints(f));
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
