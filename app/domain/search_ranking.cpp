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

// Appends the lower-cased text form of a value to `out`. Text in ASCII and
// Latin-1 (the usual case) is decoded and lowered in one pass straight into
// the buffer, which keeps its storage between calls; other text takes the
// full Unicode mapping.
void appendLowered(const Json& v, QString& out) {
    if (!v.is_string()) {
        out += textForm(v).toLower();
        return;
    }
    const std::string& b = v.get_ref<const std::string&>();
    const qsizetype start = out.size();
    out.resize(start + qsizetype(b.size()));
    QChar* d = out.data() + start;
    qsizetype n = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) {
            d[n++] = QChar(char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < b.size() && (static_cast<unsigned char>(b[i + 1]) & 0xC0) == 0x80) {
            d[n++] = QChar(QChar::toLower(char16_t(((c & 0x1F) << 6) | (static_cast<unsigned char>(b[++i]) & 0x3F))));
        } else {
            out.resize(start);
            out += fromStd(b).toLower();
            return;
        }
    }
    out.resize(start + n);
}

// The page rule's last steps on trimmed, lower-cased text: its accents
// folded (again, which changes nothing on folded text), anything but an ASCII
// letter, digit or underscore a space and a run of spaces one space. Writes
// n characters of src to d, which may be src itself; returns the length.
qsizetype pageCompact(const QChar* src, qsizetype n, QChar* d) {
    qsizetype j = 0;
    bool lastSpace = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = fold(src[i].unicode(), Fold::page);
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_') {
            d[j++] = QChar(c);
            lastSpace = false;
        } else if (!lastSpace) {
            d[j++] = QLatin1Char(' ');
            lastSpace = true;
        }
    }
    return j;
}

QString pageCompacted(QString s) {
    QChar* d = s.data();
    s.truncate(pageCompact(d, s.size(), d));
    return s;
}

// The ranker's accents folded (again, which changes nothing on folded text),
// then trimmed and every run of white space one space. Writes n characters
// of src to d, which may be src itself; returns the length.
qsizetype rankerCompact(const QChar* src, qsizetype n, QChar* d) {
    qsizetype j = 0;
    bool pending = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c(fold(src[i].unicode(), Fold::ranker));
        if (c.isSpace()) {
            pending = j > 0;
            continue;
        }
        if (pending) d[j++] = QLatin1Char(' ');
        pending = false;
        d[j++] = c;
    }
    return j;
}

QString simplifiedSpaces(QString s) {
    QChar* d = s.data();
    s.truncate(rankerCompact(d, s.size(), d));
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
        // The map's own list of entries, walked directly.
        for (const auto& [key, value] : song.get_ref<const Json::object_t&>()) {
            if (value.is_null()) continue;  // a null value reads as missing
            for (int f = 0; f < fFieldCount; ++f)
                if (kFieldNames[f].size() == key.size() && kFieldNames[f][0] == key[0] && kFieldNames[f] == key) {
                    v[f] = &value;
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

// Whether `part` occurs in `text` (an empty part always does), compared
// unit by unit. The texts are short, where a plain scan beats the general
// search's set-up.
bool holds(QStringView text, QStringView part) {
    return std::u16string_view(text.utf16(), size_t(text.size()))
               .find(std::u16string_view(part.utf16(), size_t(part.size()))) != std::u16string_view::npos;
}

// The ranker's normalised texts of one song, viewed where they are kept.
struct RankerTexts {
    QStringView title, artist, album;
};

// Owns the ranker's texts of one song for the single-song calls.
struct RankerStore {
    QString title, artist, album;
    explicit RankerStore(const SongFields& f)
        : title(SearchResultRanker::_norm(f.text({fTitle, fTitulo}))),
          artist(SearchResultRanker::_norm(f.text({fArtist, fArtista, fArtistas}))),
          album(SearchResultRanker::_norm(f.text({fAlbum}))) {}
    RankerTexts views() const { return {title, artist, album}; }
};

qint64 rankerScore(const RankerTexts& t, const QString& q, qint64 popularity) {
    if (q.isEmpty()) return 0;
    qint64 s = 0;
    if (holds(t.title, q)) {
        s += 220;
        if (t.title.startsWith(q)) s += 320;
        if (t.title == q) s += 1000;
    }
    if (holds(t.artist, q)) {
        s += 140;
        if (t.artist == q) s += 200;
    }
    if (holds(t.album, q)) s += 90;
    return s + popularity - t.title.size();
}

// Whether q is a, one space, then b.
bool joinedEquals(const QString& q, QStringView a, QStringView b) {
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
        if (holds(t.title, w) || holds(t.artist, w)) ++found;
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
    return rankerScore(RankerStore(f).views(), q, popularityPoints(f));
}

int SearchResultRanker::relevanceTier(const Json& song, const QString& query) {
    const QString q = _norm(query);
    if (q.isEmpty()) return 0;
    return rankerTier(RankerStore(SongFields(song)).views(), q, rankerWords(q));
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
    // The lower-cased title, as a span of the ordering's title buffer.
    qsizetype titleAt;
    qsizetype titleSize;
    int index;
};

// The page's normalised texts of one song, viewed where they are kept.
struct PageTexts {
    QStringView title, artist, album, lyrics;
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
    const QStringView fields[4] = {t.title, t.artist, t.album, t.lyrics};
    bool hasQ[4];
    for (int k = 0; k < 4; ++k) hasQ[k] = holds(fields[k], q);
    const QStringView T = t.title;
    const QStringView A = t.artist;
    const QStringView L = t.album;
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
            const bool in = holds(fields[k], w);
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
        if (holds(T, query.phrase)) s += 260;
        if (holds(A, query.phrase)) s += 120;
    }
    if (query.resolvedIsQuery) {
        if (hasQ[0] || hasQ[1] || hasQ[2] || hasQ[3]) s += 60;
    } else {
        for (const QString& r : query.resolved)
            if (!r.isEmpty() && (holds(T, r) || holds(A, r) || holds(L, r) || holds(t.lyrics, r))) {
                s += 60;
                break;
            }
    }
    if (isTrue(f.v[fMatchLetra])) s += 25;
    return s + popularity - T.size();
}

// The rules' last steps on lower-cased text, written into `out`, which
// keeps its storage.
void rankerInto(QStringView lowered, QString& out) {
    out.resize(lowered.size());
    out.resize(rankerCompact(lowered.data(), lowered.size(), out.data()));
}
void pageInto(QStringView lowered, QString& out) {
    qsizetype from = 0, to = lowered.size();
    while (from < to && lowered[from].isSpace()) ++from;
    while (to > from && lowered[to - 1].isSpace()) --to;
    out.resize(to - from);
    out.resize(pageCompact(lowered.data() + from, to - from, out.data()));
}

// The lower-cased text of a value (empty when missing) into `out`.
void loweredInto(const Json* v, QString& out) {
    out.resize(0);
    if (v) appendLowered(*v, out);
}

// The lower-cased text of a list of artists as `_fieldText` joins it.
void loweredArtistsInto(const Json& value, QString& out) {
    out.resize(0);
    if (!value.is_array()) {
        appendLowered(value, out);
        return;
    }
    for (const Json& e : value) {
        const Json* name = e.is_object() ? firstPresent(e, {"nombre", "name"}) : &e;
        if (!name) continue;
        const qsizetype start = out.size();
        if (start > 0) out += QLatin1Char(' ');
        const qsizetype nameAt = out.size();
        appendLowered(*name, out);
        bool blank = true;
        for (qsizetype k = nameAt; k < out.size() && blank; ++k) blank = out.at(k).isSpace();
        if (blank) out.resize(start);
    }
}

// The buffers one ordering reuses for every song, so that after the first
// songs no text allocates. Each starts with storage, so a view of an empty
// text is an empty text, never a missing one.
struct Scratch {
    QString lowered, other;
    QString rankerTitle, rankerArtist, rankerAlbum;
    QString pageTitle, pageArtist, pageAlbum, pageLyrics;
    // Every song's lower-cased title, one after another.
    QString titles;
    explicit Scratch(size_t songs) {
        for (QString* s : {&lowered, &other, &rankerTitle, &rankerArtist, &rankerAlbum, &pageTitle, &pageArtist,
                           &pageAlbum, &pageLyrics})
            s->reserve(128);
        titles.reserve(qsizetype(songs) * 24);
    }
};

// The sort keys of every song, in input order.
std::vector<Keys> sortKeys(const Json& songs, const QString& query, const QStringList& resolved) {
    const Query page(query, resolved);
    const QString rankerQuery = SearchResultRanker::_norm(query);
    const QStringList words = rankerWords(rankerQuery);
    std::vector<Keys> keys;
    keys.reserve(songs.size());
    Scratch b(songs.size());
    int i = 0;
    for (const Json& song : songs) {
        const SongFields f(song);
        // Each raw text is decoded and lower-cased once, then finished by
        // each rule.
        loweredInto(f.v[fTitle], b.lowered);
        const qsizetype titleAt = b.titles.size();
        b.titles += b.lowered;
        pageInto(b.lowered, b.pageTitle);
        if (!f.v[fTitle]) loweredInto(f.v[fTitulo], b.lowered);
        rankerInto(b.lowered, b.rankerTitle);

        loweredInto(f.v[fAlbum], b.lowered);
        rankerInto(b.lowered, b.rankerAlbum);
        if (!f.v[fAlbum]) loweredInto(f.v[fAlbumTitulo], b.lowered);
        pageInto(b.lowered, b.pageAlbum);

        loweredInto(f.first({fArtist, fArtista, fArtistas}), b.lowered);
        rankerInto(b.lowered, b.rankerArtist);
        const Json* pageArtist = f.first({fArtistEs, fArtistas, fArtist, fArtista});
        if (pageArtist) {
            loweredArtistsInto(*pageArtist, b.other);
            pageInto(b.other, b.pageArtist);
        }

        loweredInto(f.first({fLyricsPreview, fLyricsMatch, fLyrics}), b.lowered);
        pageInto(b.lowered, b.pageLyrics);

        const RankerTexts t{b.rankerTitle, b.rankerArtist, b.rankerAlbum};
        // A song without artists has no artist text at all (not an empty
        // one), which the page's prefix check tells apart.
        const PageTexts pt{b.pageTitle, pageArtist ? QStringView(b.pageArtist) : QStringView(), b.pageAlbum,
                           b.pageLyrics};
        const qint64 popularity = popularityPoints(f);
        keys.push_back({rankerTier(t, rankerQuery, words), scoreOnPage(f, pt, page, popularity),
                        rankerScore(t, rankerQuery, popularity), titleAt, b.titles.size() - titleAt, i++});
    }
    // The input position as the last key makes the order the stable one
    // without the extra buffer a stable sort allocates.
    const QStringView titles(b.titles);
    std::sort(keys.begin(), keys.end(), [titles](const Keys& x, const Keys& y) {
        if (x.tier != y.tier) return x.tier > y.tier;
        if (x.score != y.score) return x.score > y.score;
        if (x.domain != y.domain) return x.domain > y.domain;
        if (const int c = titles.mid(x.titleAt, x.titleSize).compare(titles.mid(y.titleAt, y.titleSize))) return c < 0;
        return x.index < y.index;
    });
    return keys;
}
}  // namespace

qint64 pageScore(const Json& song, const QString& query, const QStringList& resolved) {
    const SongFields f(song);
    const Json* artist = f.first({fArtistEs, fArtistas, fArtist, fArtista});
    const QString title = _normalizeForSearch(f.text({fTitle}));
    const QString artists = _normalizeForSearch(artist ? _fieldText(*artist) : QString());
    const QString album = _normalizeForSearch(f.text({fAlbum, fAlbumTitulo}));
    const QString lyrics = _normalizeForSearch(f.text({fLyricsPreview, fLyricsMatch, fLyrics}));
    return scoreOnPage(f, {title, artists, album, lyrics}, Query(query, resolved), popularityPoints(f));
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
