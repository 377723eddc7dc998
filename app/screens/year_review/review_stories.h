#pragma once
#include "platform/json.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <array>
#include <optional>

// The pages of the yearly review, built from the year's summary map (and the
// year before, for the comparison page). Pure: the same maps give the same
// pages; nothing is cached, so a year change gives the new pages at once.

// How a page's visual flies in and how its background particles move.
enum class StoryMotion { burst, unfold, cascade, pulse, orbit, count, spotlight, recordDrop, fan, wave, hearts, finale };

// One row of a ranking page.
struct ReviewRankItem {
    QString title;
    std::optional<QString> subtitle;
    QString value;
    std::optional<QString> unit;
    std::optional<QString> imageUrl;
    bool operator==(const ReviewRankItem&) const = default;
};

// One page of the review.
struct ReviewStory {
    QString kicker;
    QString title;
    QString body;
    std::optional<QString> imageUrl;
    QString icon;                   // bundled icon name
    std::array<QRgb, 3> colors{};   // gradient from the centre outwards; the first is the accent
    std::optional<QString> metric;
    std::optional<QString> metricLabel;
    std::optional<QList<ReviewRankItem>> ranking;
    bool isFinal = false;
    StoryMotion motion = StoryMotion::burst;
    QList<Json> songs;              // songs whose snippets play under the page
};

namespace review_stories {
// The year a summary stands for: its `anio` as an integer, else `currentYear`.
int yearOf(const Json& summary, int currentYear);
// The pages in their order. `currentYear` stands in for a missing `anio`.
QList<ReviewStory> build(const Json& summary, const std::optional<Json>& previous, int currentYear);
// The listener's name as the intro greets them ("tú" when blank).
QString displayName(const Json& summary);
QString monthName(int month);       // "enero".."diciembre", "" outside 1..12
QString weekdayName(int day);       // 1 = "domingo" .. 7 = "sábado"
QString partOfDay(std::optional<int> hour);
}  // namespace review_stories
