#include "domain/search_ranking.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <initializer_list>
#include <memory>
#include <optional>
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

// Whether n bytes at a and b are the same, compared eight at a time (as
// two overlapping words when n is 8 to 16, the usual length of a key).
bool sameBytes(const char* a, const char* b, size_t n) {
    const auto word = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    if (n < 8) {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    for (size_t i = 0; i + 8 < n; i += 8)
        if (word(a + i) != word(b + i)) return false;
    return word(a + n - 8) == word(b + n - 8);
}

// The fields whose key has each length, so that a key is compared with
// the few names it could be.
struct FieldsByLength {
    static constexpr size_t kLongest = 26;
    static constexpr size_t kSameLength = 4;
    int8_t fields[kLongest + 1][kSameLength];
    constexpr FieldsByLength() : fields{} {
        for (auto& row : fields)
            for (int8_t& f : row) f = -1;
        for (int f = 0; f < fFieldCount; ++f) {
            int8_t* row = fields[kFieldNames[f].size()];
            size_t at = 0;
            while (row[at] >= 0) ++at;
            row[at] = int8_t(f);
        }
    }
};
constexpr FieldsByLength kFieldsByLength;

struct SongFields {
    const Json* v[fFieldCount] = {};
    explicit SongFields(const Json& song) {
        if (!song.is_object()) return;
        // The map's own list of entries, walked directly.
        for (const auto& [key, value] : song.get_ref<const Json::object_t&>()) {
            if (value.is_null() || key.size() > FieldsByLength::kLongest) continue;  // null reads as missing
            for (const int8_t f : kFieldsByLength.fields[key.size()]) {
                if (f < 0) break;
                if (sameBytes(kFieldNames[f].data(), key.data(), key.size())) {
                    v[f] = &value;
                    break;
                }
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
    // No song has a quadrillion favourites; the bound keeps a hostile count
    // from overflowing the score.
    constexpr qint64 kMostFavourites = 1'000'000'000'000'000;
    points += 100 * std::clamp<qint64>(lenientNumber(f.v[fFavourites]), -kMostFavourites, kMostFavourites);
    points += std::clamp<qint64>(lenientNumber(f.v[fPlays]), 0, 100);
    return points;
}

// The scores read a song's texts through views of one of two kinds: UTF-16
// views (any text; a missing text is a null view, read the way Qt reads it)
// or plain 8-bit views of Latin-1 text, one byte a character, for the batch
// ordering's fast reading. The helpers below give both kinds the same
// meaning on the same characters.

// Whether `part` occurs in `text` (an empty part always does), compared
// unit by unit. The texts are short, where a plain scan beats the general
// search's set-up.
bool holds(QStringView text, QStringView part) {
    return std::u16string_view(text.utf16(), size_t(text.size()))
               .find(std::u16string_view(part.utf16(), size_t(part.size()))) != std::u16string_view::npos;
}
bool starts(QStringView text, QStringView part) { return text.startsWith(part); }
bool starts(std::string_view text, std::string_view part) { return text.starts_with(part); }
QStringView after(QStringView text, qsizetype n) { return text.mid(n); }
std::string_view after(std::string_view text, size_t n) { return text.substr(n); }

// The ranker's normalised texts of one song, viewed where they are kept.
template <class V>
struct RankerTexts {
    V title, artist, album;
};

// The ranker's normalised query and its words. Its parts, the texts a
// song's texts are searched for: the query, then each word.
template <class V>
struct RankerQuery {
    V q;
    std::vector<V> words;
    size_t wordPart(size_t w) const { return 1 + w; }
    std::vector<V> parts() const {
        std::vector<V> all{q};
        all.insert(all.end(), words.begin(), words.end());
        return all;
    }
};

// Whether text k of a song holds part j of a query, searched for when asked.
template <class V>
auto searching(const V* texts, const std::vector<V>& parts) {
    return [texts, &parts](int k, size_t j) { return holds(texts[k], parts[j]); };
}

QStringList rankerWords(const QString& q) { return q.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// Views of a normalised query and of its words, which must outlive them.
struct RankerQueryText {
    QString q;
    QStringList words;
    explicit RankerQueryText(const QString& query) : q(SearchResultRanker::_norm(query)), words(rankerWords(q)) {}
    RankerQuery<QStringView> views() const {
        RankerQuery<QStringView> v{q, {}};
        for (const QString& w : words) v.words.emplace_back(w);
        return v;
    }
};

// Owns the ranker's texts of one song for the single-song calls.
struct RankerStore {
    QString title, artist, album;
    explicit RankerStore(const SongFields& f)
        : title(SearchResultRanker::_norm(f.text({fTitle, fTitulo}))),
          artist(SearchResultRanker::_norm(f.text({fArtist, fArtista, fArtistas}))),
          album(SearchResultRanker::_norm(f.text({fAlbum}))) {}
    RankerTexts<QStringView> views() const { return {title, artist, album}; }
    const QStringView texts[3] = {title, artist, album};
};

// `has(k, j)`: whether text k (title, artist, album) holds the query's
// part j.
template <class V, class Has>
qint64 rankerScore(const RankerTexts<V>& t, V q, qint64 popularity, const Has& has) {
    if (q.empty()) return 0;
    qint64 s = 0;
    if (has(0, 0)) {
        s += 220;
        if (starts(t.title, q)) s += 320;
        if (t.title == q) s += 1000;
    }
    if (has(1, 0)) {
        s += 140;
        if (t.artist == q) s += 200;
    }
    if (has(2, 0)) s += 90;
    return s + popularity - qint64(t.title.size());
}

// Whether q is a, one space, then b.
template <class V>
bool joinedEquals(V q, V a, V b) {
    return q.size() == a.size() + 1 + b.size() && starts(q, a) && q[a.size()] == u' ' && after(q, a.size() + 1) == b;
}

template <class V, class Has>
int rankerTier(const RankerTexts<V>& t, const RankerQuery<V>& query, const Has& has) {
    const V q = query.q;
    if (q.empty()) return 0;
    if (t.title == q || joinedEquals(q, t.title, t.artist) || joinedEquals(q, t.artist, t.title)) return 4;
    // Words hold no space, so a word is in "title artist" exactly when it is
    // in one of the two.
    size_t found = 0;
    for (size_t w = 0; w < query.words.size(); ++w)
        if (has(0, query.wordPart(w)) || has(1, query.wordPart(w))) ++found;
    if (!query.words.empty() && found == query.words.size()) return 3;
    return found > 0 ? 1 : 0;
}

}  // namespace

int SearchQueryPolicy::initialPageFor(const QObject*) { return 60; }

QString SearchResultRanker::_norm(const QString& text) { return simplifiedSpaces(loweredAndFolded(text, Fold::ranker)); }

qint64 SearchResultRanker::score(const Json& song, const QString& query) {
    const QString q = _norm(query);
    if (q.isEmpty()) return 0;
    const SongFields f(song);
    const RankerStore store(f);
    const std::vector<QStringView> parts{q};
    return rankerScore(store.views(), QStringView(q), popularityPoints(f), searching(store.texts, parts));
}

int SearchResultRanker::relevanceTier(const Json& song, const QString& query) {
    const RankerQueryText q(query);
    if (q.q.isEmpty()) return 0;
    const RankerStore store{SongFields(song)};
    const RankerQuery<QStringView> views = q.views();
    const std::vector<QStringView> parts = views.parts();
    return rankerTier(store.views(), views, searching(store.texts, parts));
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
template <class V>
struct PageTexts {
    V title, artist, album, lyrics;
};

// The page's normalised query, its words, the words joined again and the
// server's resolved forms, viewed where they are kept.
template <class V>
struct PageQuery {
    V q;
    std::vector<V> words;
    V phrase;
    std::vector<V> resolved;
    bool resolvedIsQuery = false;
    // The parts a song's texts are searched for: the query, each word, the
    // words joined, each resolved form.
    size_t wordPart(size_t w) const { return 1 + w; }
    size_t phrasePart() const { return 1 + words.size(); }
    size_t resolvedPart(size_t r) const { return 2 + words.size() + r; }
    std::vector<V> parts() const {
        std::vector<V> all{q};
        all.insert(all.end(), words.begin(), words.end());
        all.push_back(phrase);
        all.insert(all.end(), resolved.begin(), resolved.end());
        return all;
    }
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
    PageQuery<QStringView> views() const {
        PageQuery<QStringView> v{q, {}, phrase, {}, resolvedIsQuery};
        for (const QString& w : words) v.words.emplace_back(w);
        for (const QString& r : resolved) v.resolved.emplace_back(r);
        return v;
    }
};

// `has(k, j)`: whether text k (title, artist, album, lyrics) holds the
// query's part j.
template <class V, class Has>
qint64 scoreOnPage(bool lyricsMatched, const PageTexts<V>& t, const PageQuery<V>& query, qint64 popularity,
                   const Has& has) {
    const V q = query.q;
    bool hasQ[4];
    for (int k = 0; k < 4; ++k) hasQ[k] = has(k, 0);
    const V T = t.title;
    const V A = t.artist;
    const V L = t.album;
    qint64 s = 0;
    if (hasQ[0]) {
        s += 220;
        if (starts(T, q)) s += 320;
        if (T == q) s += 1000;
    }
    if (hasQ[1]) {
        s += 140;
        if (A == q) s += 200;
        if (starts(A, q)) s += 20;
    }
    if (hasQ[2]) {
        s += 90;
        if (L == q) s += 120;
        if (starts(L, q)) s += 12;
    }
    if (hasQ[3]) s += 55;
    // Which fields hold each word: the every-word rows and the word points
    // read the same answers.
    bool every[4] = {true, true, true, true};
    for (size_t w = 0; w < query.words.size(); ++w) {
        bool any = false;
        for (int k = 0; k < 4; ++k) {
            const bool in = has(k, query.wordPart(w));
            every[k] = every[k] && in;
            any = any || in;
        }
        if (any) s += 20;
    }
    if (!query.words.empty()) {
        if (every[0]) s += 240;
        if (every[1]) s += 150;
        if (every[2]) s += 95;
        if (every[3]) s += 65;
    }
    if (query.words.size() >= 2) {
        if (has(0, query.phrasePart())) s += 260;
        if (has(1, query.phrasePart())) s += 120;
    }
    if (query.resolvedIsQuery) {
        if (hasQ[0] || hasQ[1] || hasQ[2] || hasQ[3]) s += 60;
    } else {
        for (size_t r = 0; r < query.resolved.size(); ++r)
            if (const size_t j = query.resolvedPart(r);
                !query.resolved[r].empty() && (has(0, j) || has(1, j) || has(2, j) || has(3, j))) {
                s += 60;
                break;
            }
    }
    if (lyricsMatched) s += 25;
    return s + popularity - qint64(T.size());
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

// The views of a query and the parts its texts are searched for.
template <class Q>
struct Searched {
    Q query;
    decltype(query.parts()) parts = query.parts();
};

// The sort keys of one song read as UTF-16 text (any text). Each raw text
// is decoded and lower-cased once, then finished by each rule.
Keys wideKeys(const SongFields& f, const Searched<PageQuery<QStringView>>& page,
              const Searched<RankerQuery<QStringView>>& ranker, qint64 popularity, Scratch& b) {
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

    const QStringView rt[3] = {b.rankerTitle, b.rankerArtist, b.rankerAlbum};
    const RankerTexts<QStringView> t{rt[0], rt[1], rt[2]};
    // A song without artists has no artist text at all (not an empty
    // one), which the page's prefix check tells apart.
    const QStringView pt[4] = {b.pageTitle, pageArtist ? QStringView(b.pageArtist) : QStringView(), b.pageAlbum,
                               b.pageLyrics};
    const auto rankerHas = searching(rt, ranker.parts);
    return {rankerTier(t, ranker.query, rankerHas),
            scoreOnPage(isTrue(f.v[fMatchLetra]), PageTexts<QStringView>{pt[0], pt[1], pt[2], pt[3]}, page.query,
                        popularity, searching(pt, page.parts)),
            rankerScore(t, ranker.query.q, popularity, rankerHas), titleAt, b.titles.size() - titleAt, 0};
}

unsigned char byte(char c) { return static_cast<unsigned char>(c); }

// What each rule makes of one Latin-1 character, indexed by its code point
// and worked out once by the same steps the UTF-16 reading takes.
struct Latin1Rules {
    bool plain[256];            // its lower case is Latin-1 too
    char16_t lowered[256];      // lower case
    bool space[256];            // white space
    unsigned char ranker[256];  // lower case, the ranker's accents folded
    bool rankerSpace[256];
    char page[256];  // lower case, the page's accents folded, kept or a space
    Latin1Rules() {
        for (int c = 0; c < 256; ++c) {
            const char16_t l = c < 0x80 ? char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c) : QChar::toLower(char16_t(c));
            plain[c] = l < 0x100;
            lowered[c] = l;
            space[c] = QChar::isSpace(l);
            const char16_t r = fold(l, Fold::ranker);
            ranker[c] = static_cast<unsigned char>(r);
            rankerSpace[c] = QChar::isSpace(r);
            const char16_t p = fold(l, Fold::page);
            page[c] = (p >= u'a' && p <= u'z') || (p >= u'0' && p <= u'9') || p == u'_' ? char(p) : ' ';
        }
    }
};
const Latin1Rules& latin1() {
    static const Latin1Rules rules;
    return rules;
}

// The buffer one song's Latin-1 texts and their forms are written to, one
// after another. Reused for every song, it allocates only when a song needs
// more room than every song before it.
class TextArena {
public:
    // Room for `size` bytes, dropping what the last song kept.
    void start(size_t size) {
        if (size > m_capacity) {
            m_capacity = std::max(size, 2 * m_capacity);
            // Zeroed once, so that what is read past a text is never
            // indeterminate.
            m_data = std::make_unique<char[]>(m_capacity + kSlack);
        }
        m_used = 0;
    }
    // Bytes past the room that may be read and written over, so that a text
    // can be read and written sixteen bytes at a time.
    static constexpr size_t kSlack = 32;
    // Where the next text goes.
    char* next() { return m_data.get() + m_used; }
    // The n bytes written at next(), kept.
    std::string_view keep(size_t n) {
        const std::string_view text(next(), n);
        m_used += n;
        return text;
    }

    // The names of the song's list of artists, kept between songs too.
    std::vector<const Json*> names;

private:
    std::unique_ptr<char[]> m_data;
    size_t m_capacity = 0, m_used = 0;
};

// Writes the Latin-1 characters of UTF-8 text to `out`, one byte each, and
// returns how many; -1 when the text holds any other character.
ptrdiff_t latin1Of(std::string_view utf8, char* out) {
    const Latin1Rules& R = latin1();
    const char* s = utf8.data();
    const size_t n = utf8.size();
    size_t i = 0, j = 0;
    while (i < n) {
        // Runs of ASCII, the usual text, eight bytes at a time: a word is
        // copied whole (out has room, never more than the text's length) and
        // kept up to its first other byte.
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            std::memcpy(out + j, &w, 8);
            const uint64_t high = w & 0x8080808080808080ULL;
            if (high == 0) {
                i += 8;
                j += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) {
                const size_t ascii = size_t(std::countr_zero(high)) / 8;
                i += ascii;
                j += ascii;
            }
        }
        unsigned char c = byte(s[i++]);
        if (c >= 0x80) {
            if ((c != 0xC2 && c != 0xC3) || i >= n || (byte(s[i]) & 0xC0) != 0x80) return -1;
            c = static_cast<unsigned char>(((c & 0x1F) << 6) | (byte(s[i++]) & 0x3F));
            if (!R.plain[c]) return -1;
        }
        out[j++] = char(c);
    }
    return ptrdiff_t(j);
}

// The bytes of a text value (none when missing) added to `total`; false for
// a value that is not text.
bool addTextSize(const Json* v, size_t& total) {
    if (!v) return true;
    if (!v->is_string()) return false;
    total += v->get_ref<const std::string&>().size();
    return true;
}

// Each name of a list of artists: a map's "nombre", else its "name" (both
// read in one pass over the map); any other item itself. Null when a map has
// neither.
const Json* artistName(const Json& item) {
    if (!item.is_object()) return &item;
    const Json* name = nullptr;
    for (const auto& [key, value] : item.get_ref<const Json::object_t&>()) {
        if (value.is_null()) continue;
        if (key == "nombre") return &value;
        if (key == "name") name = &value;
    }
    return name;
}

// For a list of artists, its names (kept in `names`) too.
bool addArtistsSize(const Json* v, size_t& total, std::vector<const Json*>& names) {
    names.clear();
    if (!v || !v->is_array()) return addTextSize(v, total);
    for (const Json& item : *v) {
        const Json* name = artistName(item);
        if (!name) continue;
        if (!addTextSize(name, total)) return false;
        ++total;  // the space before it
        names.push_back(name);
    }
    return true;
}

// The Latin-1 text of a value, kept in the arena (empty when missing);
// false for a value that is not text or holds any other character.
bool keepLatin1(const Json* v, TextArena& arena, std::string_view& out) {
    out = {};
    if (!v) return true;
    if (!v->is_string()) return false;
    const ptrdiff_t n = latin1Of(v->get_ref<const std::string&>(), arena.next());
    if (n < 0) return false;
    out = arena.keep(size_t(n));
    return true;
}

// A list of artists as `_fieldText` joins it, in Latin-1.
// `names`: the list's names, as addArtistsSize found them.
bool keepArtists(const Json* v, const std::vector<const Json*>& names, TextArena& arena, std::string_view& out) {
    if (!v || !v->is_array()) return keepLatin1(v, arena, out);
    const Latin1Rules& R = latin1();
    char* const begin = arena.next();
    size_t n = 0;
    for (const Json* name : names) {
        char* const at = begin + n + (n > 0 ? 1 : 0);
        const ptrdiff_t k = latin1Of(name->get_ref<const std::string&>(), at);
        if (k < 0) return false;
        if (std::all_of(at, at + k, [&R](char c) { return R.space[byte(c)]; })) continue;
        if (n > 0) begin[n] = ' ';
        n = size_t(at + k - begin);
    }
    out = arena.keep(n);
    return true;
}

#if defined(__SSE2__)
// The rules' steps on ASCII, sixteen characters at a time. Characters from
// 0x80 up (negative as signed bytes) match no range and are left for the
// tables.
__m128i inRange(__m128i v, char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(char(low - 1))), _mm_cmplt_epi8(v, _mm_set1_epi8(char(high + 1))));
}
__m128i loweredAscii(__m128i v) { return _mm_add_epi8(v, _mm_and_si128(inRange(v, 'A', 'Z'), _mm_set1_epi8(32))); }
__m128i asciiSpace(__m128i v) { return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), inRange(v, 9, 13)); }
// `keep` where set, else a space.
__m128i keptOrSpace(__m128i keep, __m128i v) {
    return _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, _mm_set1_epi8(' ')));
}
__m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
unsigned mask16(__m128i v) { return unsigned(_mm_movemask_epi8(v)); }

// The characters from 0x80 up of a block (the places set in `high`) written
// through the rule's table; returns the places of those that are white space.
template <class Form>
unsigned finishHigh(const char* raw, char* d, unsigned high, const bool* space, const Form& form) {
    unsigned spaces = 0;
    for (; high; high &= high - 1) {
        const int at = std::countr_zero(high);
        const unsigned char c = byte(raw[at]);
        d[at] = form(c);
        if (space[c]) spaces |= 1U << at;
    }
    return spaces;
}
#endif

// Walks a text from place i in blocks of up to sixteen characters:
// `block(i, count, j)` finishes a whole block at once where it can (and says
// whether it did); else `step(c, j)` takes its characters one at a time. j
// is the length written so far, which both keep and which is returned.
template <class Block, class Step>
size_t walkBlocks(std::string_view raw, size_t i, const Block& block, const Step& step) {
    size_t j = 0;
    while (i < raw.size()) {
        const size_t count = std::min<size_t>(16, raw.size() - i);
        if (block(i, count, j)) {
            i += count;
            j += count;
            continue;
        }
        for (const size_t end = i + count; i < end; ++i) step(byte(raw[i]), j);
    }
    return j;
}

// The ranker's form of Latin-1 text, as `SearchResultRanker::_norm` gives,
// kept in the arena. Blocks without a run of white space (the usual text)
// are finished at once. Reads and writes up to TextArena::kSlack bytes past
// the texts.
std::string_view keepRankerForm(std::string_view raw, TextArena& arena) {
    const Latin1Rules& R = latin1();
    char* const d = arena.next();
    bool pending = false;
    const auto block = [&](size_t i, size_t count, size_t j) {
#if defined(__SSE2__)
        if (pending) return false;
        const unsigned valid = (1U << count) - 1;
        const __m128i v = load16(raw.data() + i);
        const __m128i spaceBytes = asciiSpace(v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j),
                         keptOrSpace(_mm_andnot_si128(spaceBytes, _mm_set1_epi8(-1)), loweredAscii(v)));
        const auto form = [&R](unsigned char c) { return R.rankerSpace[c] ? ' ' : char(R.ranker[c]); };
        const unsigned spaces =
            (mask16(spaceBytes) | finishHigh(raw.data() + i, d + j, mask16(v) & valid, R.rankerSpace, form)) & valid;
        // No white space to drop: none leading, none trailing, no run.
        return (spaces & ((spaces << 1) | unsigned(j == 0) | (1U << (count - 1)))) == 0;
#else
        static_cast<void>(i), static_cast<void>(count), static_cast<void>(j);
        return false;
#endif
    };
    // Without branches on the text: each character is written where the
    // next one goes and counted only when kept.
    const auto step = [&](unsigned char c, size_t& j) {
        const bool space = R.rankerSpace[c];
        d[j] = ' ';
        j += size_t(!space && pending);
        d[j] = char(R.ranker[c]);
        j += size_t(!space);
        pending = space ? j > 0 : false;
    };
    return arena.keep(walkBlocks(raw, 0, block, step));
}

// The page's form of Latin-1 text, as `_normalizeForSearch` gives, kept in
// the arena. The form of the text up to its last character that is not
// white space is the form of the trimmed text. Blocks without a run of
// spaces to fold are finished at once, as in keepRankerForm.
std::string_view keepPageForm(std::string_view raw, TextArena& arena) {
    const Latin1Rules& R = latin1();
    char* const d = arena.next();
    size_t from = 0;
    while (from < raw.size() && R.space[byte(raw[from])]) ++from;
    size_t trimmed = 0;
    bool lastSpace = false;
    const auto block = [&](size_t i, size_t count, size_t j) {
#if defined(__SSE2__)
        const unsigned valid = (1U << count) - 1;
        const __m128i v = load16(raw.data() + i);
        const __m128i l = loweredAscii(v);
        const __m128i keep =
            _mm_or_si128(_mm_or_si128(inRange(l, 'a', 'z'), inRange(l, '0', '9')), _mm_cmpeq_epi8(l, _mm_set1_epi8('_')));
        __m128i out = keptOrSpace(keep, l);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j), out);
        const unsigned high = mask16(v) & valid;
        const auto form = [&R](unsigned char c) { return R.page[c]; };
        const unsigned rawSpaces = mask16(asciiSpace(v)) | finishHigh(raw.data() + i, d + j, high, R.space, form);
        if (high) out = load16(d + j);
        const unsigned spaces = mask16(_mm_cmpeq_epi8(out, _mm_set1_epi8(' '))) & valid;
        if ((spaces & ((spaces << 1) | unsigned(lastSpace))) != 0) return false;
        if (const unsigned kept = ~rawSpaces & valid) trimmed = j + size_t(32 - std::countl_zero(kept));
        lastSpace = (spaces >> (count - 1)) & 1;
        return true;
#else
        static_cast<void>(i), static_cast<void>(count), static_cast<void>(j);
        return false;
#endif
    };
    // Without branches on the text, as in keepRankerForm.
    const auto step = [&](unsigned char c, size_t& j) {
        const char p = R.page[c];
        const bool space = p == ' ';
        d[j] = p;
        j += size_t(!(space && lastSpace));
        lastSpace = space;
        trimmed = R.space[c] ? trimmed : j;
    };
    walkBlocks(raw, from, block, step);
    return arena.keep(trimmed);
}

std::string latin1Text(const QString& s) { return s.toLatin1().toStdString(); }

// Which of a query's parts (at most 64) occur in a text, found in one pass
// over the text: only at the places that hold the first two characters of
// some part are the parts that begin with them compared. With few such
// beginnings, those places are found sixteen at a time.
class PartSet {
public:
    static constexpr size_t kMost = 64;
    PartSet() = default;
    explicit PartSet(std::vector<std::string_view> parts) : m_parts(std::move(parts)) {
        for (size_t j = 0; j < m_parts.size(); ++j) {
            const std::string_view part = m_parts[j];
            if (part.empty()) {
                m_always |= uint64_t(1) << j;
                continue;
            }
            m_byFirst[byte(part[0])] |= uint64_t(1) << j;
            // A one-character part begins wherever its character stands.
            const Beginning b{part[0], part.size() > 1, part.size() > 1 ? part[1] : '\0'};
            const auto same = [&b](const Beginning& o) {
                return o.first == b.first && (!o.hasSecond || (b.hasSecond && o.second == b.second));
            };
            if (std::none_of(m_beginnings, m_beginnings + std::min(m_beginningCount, kBeginnings), same)) {
                if (m_beginningCount < kBeginnings) m_beginnings[m_beginningCount] = b;
                ++m_beginningCount;
            }
        }
#if defined(__SSE2__)
        for (size_t k = 0; k < std::min(m_beginningCount, kBeginnings); ++k) {
            const Beginning& b = m_beginnings[k];
            m_firstBytes[k] = _mm_set1_epi8(b.first);
            m_secondBytes[k] = _mm_set1_epi8(b.second);
            // All ones where any second character will do.
            m_anySecond[k] = b.hasSecond ? _mm_setzero_si128() : _mm_set1_epi8(char(0xFF));
        }
#endif
    }
    // `text` must be followed by kSlack readable bytes (a TextArena's texts
    // are); what they hold does not count.
    static constexpr size_t kSlack = 16;
    uint64_t in(std::string_view text) const {
        uint64_t found = m_always;
        const size_t n = text.size();
#if defined(__SSE2__)
        if (m_beginningCount <= kBeginnings) {
            for (size_t i = 0; i < n; i += 16) {
                const auto* at = reinterpret_cast<const __m128i*>(text.data() + i);
                const __m128i block = _mm_loadu_si128(at);
                const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 1));
                __m128i hit = _mm_setzero_si128();
                for (size_t k = 0; k < m_beginningCount; ++k) {
                    const __m128i second = _mm_or_si128(_mm_cmpeq_epi8(next, m_secondBytes[k]), m_anySecond[k]);
                    hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(block, m_firstBytes[k]), second));
                }
                unsigned places = unsigned(_mm_movemask_epi8(hit));
                if (n - i < 16) places &= (1U << (n - i)) - 1;
                for (; places; places &= places - 1) found |= startingAt(text, i + size_t(std::countr_zero(places)), found);
            }
            return found;
        }
#endif
        for (size_t i = 0; i < n; ++i) found |= startingAt(text, i, found);
        return found;
    }

private:
    // The parts not yet found that occur at place i.
    uint64_t startingAt(std::string_view text, size_t i, uint64_t found) const {
        uint64_t hits = 0;
        for (uint64_t m = m_byFirst[byte(text[i])] & ~found; m; m &= m - 1) {
            const int j = std::countr_zero(m);
            const std::string_view part = m_parts[size_t(j)];
            if (part.size() > text.size() - i) continue;
            size_t k = 1;
            while (k < part.size() && part[k] == text[i + k]) ++k;
            if (k == part.size()) hits |= uint64_t(1) << j;
        }
        return hits;
    }
    struct Beginning {
        char first;
        bool hasSecond;
        char second;
    };
    static constexpr size_t kBeginnings = 4;
    std::vector<std::string_view> m_parts;
    std::array<uint64_t, 256> m_byFirst{};
    uint64_t m_always = 0;
    Beginning m_beginnings[kBeginnings] = {};
    size_t m_beginningCount = 0;
#if defined(__SSE2__)
    __m128i m_firstBytes[kBeginnings] = {}, m_secondBytes[kBeginnings] = {}, m_anySecond[kBeginnings] = {};
#endif
};

static_assert(PartSet::kSlack <= TextArena::kSlack);

bool isLatin1(QStringView s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// The query's forms as Latin-1 text, and views of them.
struct Latin1Query {
    std::string pageQ, phrase, rankerQ;
    std::vector<std::string> words, resolved, rankerWords;
    PageQuery<std::string_view> page;
    RankerQuery<std::string_view> ranker;
    PartSet pageParts, rankerParts;
    Latin1Query(const Query& p, const RankerQueryText& r)
        : pageQ(latin1Text(p.q)), phrase(latin1Text(p.phrase)), rankerQ(latin1Text(r.q)) {
        for (const QString& w : p.words) words.push_back(latin1Text(w));
        for (const QString& t : p.resolved) resolved.push_back(latin1Text(t));
        for (const QString& w : r.words) rankerWords.push_back(latin1Text(w));
        page = {pageQ, {words.begin(), words.end()}, phrase, {resolved.begin(), resolved.end()}, p.resolvedIsQuery};
        ranker = {rankerQ, {rankerWords.begin(), rankerWords.end()}};
        pageParts = PartSet(page.parts());
        rankerParts = PartSet(ranker.parts());
    }
    // Whether a query has few enough parts for the sets.
    static bool fits(const Query& p, const RankerQueryText& r) {
        return size_t(2 + p.words.size() + p.resolved.size()) <= PartSet::kMost &&
               size_t(1 + r.words.size()) <= PartSet::kMost;
    }
    Latin1Query(const Latin1Query&) = delete;
    Latin1Query& operator=(const Latin1Query&) = delete;
};

// The sort keys of one song read as Latin-1 text, one byte a character,
// which most replies are; false, with nothing kept, when any text it reads
// is something else. Only for queries whose forms are not empty: then a
// missing text and an empty one score alike.
bool latin1Keys(const SongFields& f, const Latin1Query& query, qint64 popularity, TextArena& arena, QString& titles,
                Keys& keys) {
    // Each raw text is decoded once and finished by each rule that reads it.
    const Json* title = f.v[fTitle];
    const Json* titleOrTitulo = title ? title : f.v[fTitulo];
    const Json* album = f.v[fAlbum];
    const Json* albumOrTitulo = album ? album : f.v[fAlbumTitulo];
    const Json* rankerArtist = f.first({fArtist, fArtista, fArtistas});
    const Json* pageArtist = f.first({fArtistEs, fArtistas, fArtist, fArtista});
    const Json* lyrics = f.first({fLyricsPreview, fLyricsMatch, fLyrics});
    size_t size = 0;
    if (!addTextSize(titleOrTitulo, size) || !addTextSize(albumOrTitulo, size) || !addTextSize(rankerArtist, size) ||
        !addArtistsSize(pageArtist, size, arena.names) || !addTextSize(lyrics, size))
        return false;
    // No form is longer than its text, and no text has more than two.
    arena.start(3 * size);
    std::string_view titleText, albumText, rankerArtistText, pageArtistText, lyricsText;
    if (!keepLatin1(titleOrTitulo, arena, titleText) || !keepLatin1(albumOrTitulo, arena, albumText) ||
        !keepLatin1(rankerArtist, arena, rankerArtistText) || !keepArtists(pageArtist, arena.names, arena, pageArtistText) ||
        !keepLatin1(lyrics, arena, lyricsText))
        return false;
    const RankerTexts<std::string_view> t{keepRankerForm(titleText, arena), keepRankerForm(rankerArtistText, arena),
                                          keepRankerForm(album ? albumText : std::string_view(), arena)};
    const PageTexts<std::string_view> pt{keepPageForm(title ? titleText : std::string_view(), arena),
                                         keepPageForm(pageArtistText, arena), keepPageForm(albumText, arena),
                                         keepPageForm(lyricsText, arena)};

    const Latin1Rules& R = latin1();
    const std::string_view lowered = title ? titleText : std::string_view();
    const qsizetype titleAt = titles.size();
    titles.resize(titleAt + qsizetype(lowered.size()));
    QChar* d = titles.data() + titleAt;
    for (const char c : lowered) *d++ = QChar(R.lowered[byte(c)]);

    // Which parts each text holds, one pass over each text.
    const uint64_t rankerIn[3] = {query.rankerParts.in(t.title), query.rankerParts.in(t.artist),
                                  query.rankerParts.in(t.album)};
    const uint64_t pageIn[4] = {query.pageParts.in(pt.title), query.pageParts.in(pt.artist),
                                query.pageParts.in(pt.album), query.pageParts.in(pt.lyrics)};
    const auto rankerHas = [&rankerIn](int k, size_t j) { return (rankerIn[k] >> j) & 1; };
    keys = {rankerTier(t, query.ranker, rankerHas),
            scoreOnPage(isTrue(f.v[fMatchLetra]), pt, query.page, popularity,
                        [&pageIn](int k, size_t j) { return (pageIn[k] >> j) & 1; }),
            rankerScore(t, query.ranker.q, popularity, rankerHas), titleAt, qsizetype(lowered.size()), 0};
    return true;
}
// Reading a reply is mostly waiting for its maps to come in from memory, one
// pointer after another. While one song is read, the processor is asked for
// what the next ones will need, a step further for each: the map four songs
// on, the entry list of the map three on (its map already in), the keys and
// text values the entries two on point to, and the characters of the next
// song's texts.
void prefetchAhead(const Json::array_t& list, size_t at) {
    const auto map = [&list](size_t k) -> const Json::object_t* {
        return k < list.size() ? list[k].get_ptr<const Json::object_t*>() : nullptr;
    };
    if (const Json::object_t* m = map(at + 4)) __builtin_prefetch(m);
    if (const Json::object_t* m = map(at + 3)) {
        const char* const end = reinterpret_cast<const char*>(m->data() + m->size());
        for (const char* p = reinterpret_cast<const char*>(m->data()); p < end; p += 64) __builtin_prefetch(p);
    }
    if (const Json::object_t* m = map(at + 2)) {
        for (const auto& [key, value] : *m) {
            __builtin_prefetch(key.data());
            if (const std::string* text = value.get_ptr<const std::string*>()) __builtin_prefetch(text);
        }
    }
    if (const Json::object_t* m = map(at + 1)) {
        for (const auto& entry : *m)
            if (const std::string* text = entry.second.get_ptr<const std::string*>()) __builtin_prefetch(text->data());
    }
}

// The sort keys of every song, in input order.
std::vector<Keys> sortKeys(const Json& songs, const QString& query, const QStringList& resolved) {
    const Query page(query, resolved);
    const RankerQueryText ranker(query);
    const Searched<PageQuery<QStringView>> pageViews{page.views()};
    const Searched<RankerQuery<QStringView>> rankerViews{ranker.views()};
    // The page's forms are plain ASCII; when the ranker's is Latin-1 too,
    // songs of Latin-1 text take the Latin-1 reading.
    std::optional<Latin1Query> plain;
    if (!page.q.isEmpty() && !ranker.q.isEmpty() && isLatin1(ranker.q) && Latin1Query::fits(page, ranker))
        plain.emplace(page, ranker);
    std::vector<Keys> keys;
    keys.reserve(songs.size());
    Scratch b(songs.size());
    TextArena arena;
    int i = 0;
    const Json::array_t& list = songs.get_ref<const Json::array_t&>();
    for (size_t at = 0; at < list.size(); ++at) {
        prefetchAhead(list, at);
        const SongFields f(list[at]);
        const qint64 popularity = popularityPoints(f);
        Keys k;
        if (!plain || !latin1Keys(f, *plain, popularity, arena, b.titles, k)) k = wideKeys(f, pageViews, rankerViews, popularity, b);
        k.index = i++;
        keys.push_back(k);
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
    const Query q(query, resolved);
    const Searched<PageQuery<QStringView>> page{q.views()};
    const QStringView texts[4] = {title, artists, album, lyrics};
    return scoreOnPage(isTrue(f.v[fMatchLetra]), PageTexts<QStringView>{title, artists, album, lyrics}, page.query,
                       popularityPoints(f), searching(texts, page.parts));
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
