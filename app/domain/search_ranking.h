#pragma once
#include "platform/json.h"

#include <QString>
#include <QStringList>

class QObject;

// How much of a search the first request asks for.
class SearchQueryPolicy {
public:
    // Songs asked for in the first page of a search; the same for every
    // screen size, so `context` (the asking screen) does not change it.
    static int initialPageFor(const QObject* context = nullptr);
    // Songs asked for in every further page.
    static constexpr int kFurtherPageSize = 120;
};

// A score and a relevance tier of one song map against one query.
class SearchResultRanker {
public:
    // 0 when the query normalises to empty.
    static qint64 score(const Json& song, const QString& query);
    // 4, 3, 1 or 0 (higher is more relevant); 0 for an empty query.
    static int relevanceTier(const Json& song, const QString& query);
    // Lower case, the common accents folded (ã, õ and ñ kept), trimmed,
    // white-space runs collapsed; punctuation kept.
    static QString _norm(const QString& text);
};

// Narrows and orders suggestion items (popular and recent searches) by the
// typed text: equal first, then prefix, then substring, input order within
// a rank.
class SearchSuggestion {
public:
    static Json filter(const Json& items, const QString& typed);
    // Trimmed, lower case, accents folded (ñ kept); inner text unchanged.
    static QString _norm(const QString& text);
};

namespace search_ordering {
// The page's own rule: lower case, trimmed, accents and ñ folded, every
// character other than an ASCII letter, digit, underscore or white space
// turned into a space, white-space runs collapsed (no trim afterwards, so
// "hola!" gives "hola ").
QString _normalizeForSearch(const QString& text);
// One text for a list of artists: names (maps give "nombre", else "name"),
// blanks dropped, joined by single spaces. Any other value: its text.
QString _fieldText(const Json& value);
// Numeric fields of a song: a number truncated toward zero, numeric text
// read as its number, anything else (missing, null, garbage) 0.
qint64 lenientInt(const Json& song, const char* key);
// The page's score of one song (the ordering's second key).
qint64 pageScore(const Json& song, const QString& query, const QStringList& resolved);
// Copies of every song map of `songs`, most relevant first: tier, then the
// page's score, then the ranker's score, then the lower-cased title.
// `query` is the trimmed search text; `resolved` the server's resolved
// forms of it.
Json ordenarCancionesPorRelevancia(const Json& songs, const QString& query, const QStringList& resolved);
// The same, taking the list over: its maps move into the result instead of
// being copied (for a caller that keeps no other use of it).
Json ordenarCancionesPorRelevancia(Json&& songs, const QString& query, const QStringList& resolved);
}  // namespace search_ordering
