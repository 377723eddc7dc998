#pragma once
#include "platform/json.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QRgb>
#include <QString>

enum class AudioQualityPreference;

// The pure rules of the taste onboarding: catalogue clean-up and ordering,
// the bubble cloud's geometry, search folding, validation and the wording
// of a failed save. Nothing here touches a widget or the network.
namespace onboarding {

constexpr int kRequiredChoices = 10;
constexpr int kSteps = 6;
constexpr int kCatalogLimit = 40;
constexpr int kSearchDebounceMs = 380;
constexpr int kImportPollMs = 2000;
constexpr int kImportPollLimit = 90;

// The id of a catalogue map: the integer its `id` reads as text ("7" and 7
// give 7; 7.5, "x", null and a missing id give none).
std::optional<qint64> itemId(const Json& item);
// A copy of the map whose `nombre` is the trimmed `nombre_original` when
// that is not empty.
Json withDisplayName(const Json& item);
// The shown name: `nombre`, or "Sin nombre".
QString itemName(const Json& item);
// An artist's picture: `imagen_url`, else `cover_url`, else `image`, else "".
QString artistImage(const Json& item);

// The loaded catalogue: maps with an integer id, renamed, one per id (a
// later one replaces the value in the first one's place), sorted by song
// count descending and then by lower-cased name.
QList<Json> loadedCatalogue(const Json& list);
// A search reply: the maps with an integer id, renamed, in reply order.
QList<Json> searchResults(const Json& list);

// Lower case, the accented letters folded to their plain letter, trimmed.
QString foldForSearch(const QString& text);

// What the cloud shows for one kind: chosen items first (in selection
// order), then the others by lower-cased name; with a query of two or more
// folded letters the server's results stand in for the loaded list.
QList<Json> cloudList(const QList<Json>& loaded, const QList<Json>& results, const QString& query,
                      const QList<qint64>& chosen);
// Whether the bubble shows as chosen-and-matching.
bool isHighlighted(const Json& item, const QString& query, bool chosen);

// The recommended-artists switch turned on: the chosen ids plus loaded
// artists in order until at least ten are chosen.
QList<qint64> withRecommended(const QList<qint64>& chosen, const QList<Json>& loaded);

// The cloud's geometry.
QList<QPoint> hexCoordinates(int n);  // axial (q, r), index 0 in the centre
int ringsFor(int n);
double cloudSide(double width, double height, int n, double spacing);
double startScale(double width, double height, double side);
QPointF bubbleCentre(QPoint cell, double side, double spacing);

// Validation message when leaving `step` (empty: may go on).
QString stepError(int step, int artists, int genres, bool hasColour);
// The wording of a failed save.
QString saveErrorMessage(const QString& error);
QString incompleteSelectionMessage(int artists, int genres);

// The thirty accent colours, in the order offered.
const QList<QRgb>& accentPalette();
// The label of a download-quality choice; the bit rates are those the
// media resolver asks for, so this list and the playback settings agree.
QString qualityLabel(AudioQualityPreference preference);
QList<AudioQualityPreference> qualityChoices();

// The layout classes, measured on the window.
bool isCompact(QSize window);
bool isVeryCompact(QSize window);

// The welcome card's reveal of one part: eased value of the entrance on
// the window [begin, end].
double revealStage(double entrance, double begin, double end);
double easeOutCubic(double t);
double easeOutBack(double t);
double easeInCubic(double t);

}  // namespace onboarding
