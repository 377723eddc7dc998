/*
 * Asks the server for a song's audio quality and paints the result as a small chip or as a panel
 * with a source line and a status line. rebuild derives a request from the song and the quality
 * setting, and starts a load when the request's key differs from the last one. The answer is kept
 * in m_answer, from which chip and panel make their texts, with the song's own fields filling the
 * gaps. The same key later decides whether an arriving answer still counts. Text building is kept
 * in free functions that need no widget.
 */
#include "widgets/audio_quality_badge.h"
#include "services/network_health_service.h"
#include "core/service_registry.h"
#include "platform/http.h"
#include "servicios/settings_notifier.h"
#include "services/app_api_config.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>

#include "platform/detach.h"

const QColor AudioQualityBadge::kLosslessColour(0xFF67E8C2);
const QColor AudioQualityBadge::kLossyColour(0xFFFF70B7);

namespace {
const QColor kAmber(0xFFFFCC80);
const QColor kMint(0xFF9AF0D6);

// Compares exactly, so the caller must pass upper case; "flac" would not match.
bool losslessFormat(const QString& upper) {
    static const QStringList kFormats{QStringLiteral("FLAC"), QStringLiteral("ALAC"), QStringLiteral("WAV"),
                                      QStringLiteral("AIFF"), QStringLiteral("AIF")};
    return kFormats.contains(upper);
}

std::optional<QUrl> mediaUri(const Song& song) {
    const QUrl url(song.mediaKey(), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

// Takes the song's own format, else the extension of its media URL, in lower case. The dot is
// sought in the last path segment alone: "/a.b/song.FLAC" gives "flac", while "/a.b/song" gives
// nothing.
QString localFormat(const Song& song) {
    if (song.audioFormat && !song.audioFormat->trimmed().isEmpty()) return song.audioFormat->trimmed().toLower();
    if (auto uri = mediaUri(song)) {
        const QString last = uri->path().section(QLatin1Char('/'), -1);
        const int dot = last.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0) return last.mid(dot + 1).toLower();
    }
    return {};
}

bool localLossless(const Song& song) { return song.isLossless || losslessFormat(localFormat(song).toUpper()); }

// A number rounded, else the integer its text spells; below 1: none.
std::optional<qint64> positiveInt(const Json* v) {
    if (!v || v->is_null()) return std::nullopt;
    std::optional<qint64> n;
    if (v->is_number()) {
        const double d = v->get<double>();
        if (std::isfinite(d)) n = static_cast<qint64>(std::llround(d));
    } else {
        bool ok = false;
        const qint64 parsed = json::text(*v).trimmed().toLongLong(&ok);
        if (ok) n = parsed;
    }
    // 319.6 has become 320 here and passes; 0.4 has become 0 and counts as unknown. The text
    // "320.5" is no integer and is unknown as well.
    if (!n || *n < 1) return std::nullopt;
    return n;
}

// Gives an empty object when the answer, the member or its type is not as needed, so callers can
// look up keys without further checks and use empty() to see that nothing came.
Json objectMember(const std::optional<Json>& answer, const char* key) {
    if (!answer || !answer->is_object()) return Json::object();
    const Json* v = json::present(*answer, key);
    return v && v->is_object() ? *v : Json::object();
}

// Strict about the type: the number 1 or the text "true" does not count as true.
bool isTrue(const Json& obj, const char* key) {
    const Json* v = json::present(obj, key);
    return v && v->is_boolean() && v->get<bool>();
}

// Absent (or not a boolean) counts as `fallback`.
bool flag(const std::optional<Json>& answer, const char* key, bool fallback) {
    if (!answer || !answer->is_object()) return fallback;
    const Json* v = json::present(*answer, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

QString textOf(const Json& obj, const char* key) {
    const Json* v = json::present(obj, key);
    return v && !v->is_null() ? json::text(*v).trimmed() : QString();
}

// The unit is added to a non-empty value alone, so a missing depth yields an empty string that
// nonEmpty drops, not a bare "-bit".
QString bitDepth(const Json& obj) {
    const Json* v = json::present(obj, "bit_depth");
    if (!v || v->is_null()) return {};
    const QString t = json::text(*v).trimmed();
    return t.isEmpty() ? QString() : t + QStringLiteral("-bit");
}

QString kbps(const Json& obj) {
    const Json* v = json::present(obj, "bitrate_kbps");
    if (!v || v->is_null()) return {};
    const QString t = json::text(*v).trimmed();
    return t.isEmpty() ? QString() : t + QStringLiteral(" kbps");
}

QStringList nonEmpty(std::initializer_list<QString> parts) {
    QStringList out;
    for (const QString& p : parts)
        if (!p.isEmpty()) out << p;
    return out;
}
}  // namespace

// The automatic setting has no bitrate of its own; the request then carries no bitrate parameter
// unless the song's URL names one.
std::optional<int> streamQualityBitrate(AudioQualityPreference preference) {
    switch (preference) {
    case AudioQualityPreference::high: return 320;
    case AudioQualityPreference::medium: return 220;
    case AudioQualityPreference::low: return 160;
    case AudioQualityPreference::automatic: break;
    }
    return std::nullopt;
}

QString streamQualityWord(AudioQualityPreference preference) {
    return preference == AudioQualityPreference::automatic ? QStringLiteral("auto") : memberName(preference);
}

// Works out which quality to ask about. Parameters in the song's media URL win over the setting,
// because they describe the stream that URL loads.
AudioQualityRequest audioQualityRequestFor(const Song& song, AudioQualityPreference preference) {
    AudioQualityRequest r;
    r.preferenceWord = streamQualityWord(preference);
    const std::optional<QUrl> uri = mediaUri(song);
    const QUrlQuery query(uri ? uri->query() : QString());
    const QString q = query.queryItemValue(QStringLiteral("quality"), QUrl::FullyDecoded);
    r.quality = query.hasQueryItem(QStringLiteral("quality")) ? q : r.preferenceWord;
    bool ok = false;
    const int k = query.queryItemValue(QStringLiteral("bitrate")).trimmed().toInt(&ok);
    if (query.hasQueryItem(QStringLiteral("bitrate")) && ok)
        r.bitrate = k;
    else if (r.quality == r.preferenceWord)
        r.bitrate = streamQualityBitrate(preference);
    // The setting is part of the key even when the URL fixes the quality, so changing it asks
    // again. Song 7 with the automatic setting and no URL parameters gives "7:auto:auto:null".
    r.key = song.id + QLatin1Char(':') + r.preferenceWord + QLatin1Char(':') + r.quality + QLatin1Char(':') +
            (r.bitrate ? QString::number(*r.bitrate) : QStringLiteral("null"));
    return r;
}

// Builds the chip's text from what is played, then the source, then the song. Format and bitrate
// fall back separately, so one may come from the playback data and the other from the song.
AudioQualityChip audioQualityChip(const std::optional<Json>& answer, const Song& song) {
    const Json source = objectMember(answer, "source");
    const Json playback = objectMember(answer, "playback");
    QString format = textOf(playback, "format");
    if (format.isEmpty()) format = textOf(source, "format");
    if (format.isEmpty()) format = localFormat(song);
    format = format.trimmed().toUpper();
    std::optional<qint64> bitrate = positiveInt(json::present(playback, "bitrate_kbps"));
    if (!bitrate) bitrate = positiveInt(json::present(source, "bitrate_kbps"));
    if (!bitrate && song.bitrateKbps && *song.bitrateKbps >= 1) bitrate = song.bitrateKbps;
    bool lossless;
    // Once playback data exists, the source no longer decides. A FLAC source played as MP3 at 320
    // kbps reads "MP3 · 320 kbps" without LOSSLESS.
    if (!playback.empty())
        lossless = isTrue(playback, "lossless") || losslessFormat(format);
    else
        lossless = isTrue(source, "lossless") || losslessFormat(format) || localLossless(song);
    AudioQualityChip chip;
    chip.lossless = lossless;
    chip.high = lossless || (bitrate && *bitrate >= kHighQualityKbps);
    // The text stays empty when nothing is known; sizeHint and paintChip take that as no chip.
    if (format.isEmpty() && !bitrate && !lossless) return chip;
    chip.text = nonEmpty({format, bitrate ? QString::number(*bitrate) + QStringLiteral(" kbps") : QString(),
                          lossless ? QStringLiteral("LOSSLESS") : QString()})
                    .join(QStringLiteral(" · "));
    return chip;
}

QString formatSampleRate(const Json* value) {
    if (!value || value->is_null()) return {};
    std::optional<qint64> hz;
    if (value->is_number()) {
        const double d = value->get<double>();
        // Unlike the bitrate, a fractional rate is cut, not rounded.
        if (std::isfinite(d)) hz = static_cast<qint64>(std::trunc(d));
    } else {
        bool ok = false;
        const qint64 parsed = json::text(*value).trimmed().toLongLong(&ok);
        if (ok) hz = parsed;
    }
    if (!hz || *hz <= 0) return {};
    // 48000 divides evenly and gives "48 kHz"; 44100 leaves 100 over and gives "44.1 kHz".
    const QString number = *hz % 1000 == 0 ? QString::number(*hz / 1000) : QString::number(*hz / 1000.0, 'f', 1);
    return number + QStringLiteral(" kHz");
}

QString formatChannels(const Json* value) {
    if (!value || value->is_null()) return {};
    const std::optional<qint64> n = json::toInt(*value);
    if (!n) return {};
    if (*n == 1) return QStringLiteral("Mono");
    if (*n == 2) return QStringLiteral("Estereo");
    return QString::number(*n) + QStringLiteral(" canales");
}

// Builds the panel's two lines. q is the quality that was asked about, which may differ from the
// current setting when the song's URL names its own.
AudioQualityPanelText audioQualityPanel(const std::optional<Json>& answer, const Song& song,
                                        AudioQualityPreference preference, const QString& q) {
    Json source;
    if (answer && answer->is_object() && json::present(*answer, "source") && (*answer)["source"].is_object()) {
        source = (*answer)["source"];
    } else {
        // Without source data from the server, the song's fields are put under the same keys, so
        // the code below reads both cases alike. Null values drop out of the line.
        source = Json::object();
        source["format"] = song.audioFormat ? Json(song.audioFormat->toStdString()) : Json(nullptr);
        source["bitrate_kbps"] = song.bitrateKbps ? Json(*song.bitrateKbps) : Json(nullptr);
        source["lossless"] = localLossless(song);
    }
    // Starts as a copy of the source, which stands in when the answer has no playback object.
    Json playback = source;
    if (answer && answer->is_object() && json::present(*answer, "playback") && (*answer)["playback"].is_object())
        playback = (*answer)["playback"];

    AudioQualityPanelText out;
    const QString sourceFormat = textOf(source, "format").toUpper();
    // The panel's colour also accepts a lossless format name, whereas the word LOSSLESS in the
    // line below needs the flag itself.
    out.lossless = isTrue(source, "lossless") || losslessFormat(sourceFormat);
    const QStringList sourceParts =
        nonEmpty({sourceFormat, isTrue(source, "lossless") ? QStringLiteral("LOSSLESS") : QString(), kbps(source),
                  formatSampleRate(json::present(source, "sample_rate_hz")), bitDepth(source),
                  formatChannels(json::present(source, "channels"))});
    out.sourceLine = QStringLiteral("Fuente: ") +
                     (sourceParts.isEmpty() ? QStringLiteral("Leyendo detalles...") : sourceParts.join(QStringLiteral(" · ")));

    QString playbackFormat = textOf(playback, "format").toUpper();
    if (playbackFormat.isEmpty()) playbackFormat = sourceFormat;
    const QStringList playbackParts = nonEmpty({playbackFormat, kbps(playback),
                                                formatSampleRate(json::present(playback, "sample_rate_hz")),
                                                bitDepth(playback)});

    const QString p = streamQualityWord(preference);
    // The defaults describe plain playback: with no answer and p equal to q, the line reads
    // "Reproduccion: original · ajuste aplicado".
    const bool preparing = flag(answer, "preparing_variant", false);
    const bool applied = flag(answer, "quality_applied", true);
    const bool original = flag(answer, "uses_original", true);
    // A setting that differs from the requested quality comes before the server's flags. With p
    // "auto" and q "low" the line says that LOW is playing and AUTO is ready for the next load.
    if (p != q) {
        out.statusLine = QStringLiteral("Reproduccion actual: ") + q.toUpper() + QStringLiteral(" · ajuste ") +
                         p.toUpper() + QStringLiteral(" listo para la siguiente carga");
    } else if (preparing) {
        const auto bitrate = streamQualityBitrate(preference);
        out.statusLine = QStringLiteral("Reproduccion: solicitada a ") +
                         (bitrate ? QString::number(*bitrate) : QStringLiteral("-")) +
                         QStringLiteral(" kbps · preparando variante");
    } else {
        out.statusLine = QStringLiteral("Reproduccion: ") +
                         (original ? QStringLiteral("original") : playbackParts.join(QStringLiteral(" · "))) +
                         QStringLiteral(" · ") +
                         (applied ? QStringLiteral("ajuste aplicado") : QStringLiteral("pendiente"));
    }
    out.statusAmber = !applied || preparing || p != q;
    return out;
}

// Returns the answer's JSON object, or nothing when offline, without a base address, on a
// transport error, on a status outside 200 to 299 or on a body that is no object. Callers cannot
// tell these apart and use the song's own data instead. The arguments are taken by value because
// the coroutine can outlive the caller's variables.
QCoro::Task<std::optional<Json>> loadAudioQualityDetails(QString songId, QString quality, std::optional<int> bitrate) {
    // Offline there is nobody to ask.
    if (NetworkHealthService::instance().isOfflineOnly()) co_return std::nullopt;
    const std::optional<QString> base = AppApiConfig::absoluteUrl(QStringLiteral("/api/v3/canciones/") +
                                                                  AppApiConfig::segment(songId) +
                                                                  QStringLiteral("/calidad"));
    if (!base) co_return std::nullopt;
    QUrl url(*base);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("quality"), quality);
    if (bitrate) query.addQueryItem(QStringLiteral("bitrate"), QString::number(*bitrate));
    url.setQuery(query);
    HttpRequest request;
    request.url = url;
    request.timeoutMs = AudioQualityBadge::kTimeoutMs;
    const HttpResponse r = co_await Http::send(std::move(request));
    if (r.isTransportError() || r.status < 200 || r.status > 299) co_return std::nullopt;
    const std::optional<Json> body = json::parse(r.body);
    if (!body || !body->is_object()) co_return std::nullopt;
    co_return body;
}

// ---- the widget --------------------------------------------------------------

AudioQualityBadge::AudioQualityBadge(SongPtr song, bool compact, bool loadDetails, QWidget* parent)
    : QWidget(parent), m_song(std::move(song)), m_compact(compact), m_loadDetails(loadDetails) {
    setObjectName(QStringLiteral("audioQualityBadge"));
    // A step of 30 degrees each 50 ms makes one turn in 12 ticks, or 600 ms.
    m_spin.setInterval(50);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 30) % 360;
        update();
    });
    // Runs on a change of any setting, not just the quality; the key check in rebuild keeps
    // unrelated changes from causing a request.
    if (auto settings = ServiceRegistry::of(this).get<SettingsNotifier>())
        connect(settings.get(), &NotifierBase::changed, this, &AudioQualityBadge::rebuild);
    rebuild();
}

void AudioQualityBadge::setSong(SongPtr song) {
    m_song = std::move(song);
    rebuild();
}

void AudioQualityBadge::setCompact(bool compact) {
    m_compact = compact;
    rebuild();
}

AudioQualityPreference AudioQualityBadge::preference() const {
    if (auto settings = ServiceRegistry::of(this).get<SettingsNotifier>()) return settings->streamQualityPreference;
    return AudioQualityPreference::automatic;
}

// Call this after changing the song or the mode: it drops the cached chip, starts a load if one is
// needed, and has layout and painting run again. A compact badge that loads no details skips the
// request.
void AudioQualityBadge::rebuild() {
    m_chip.reset();
    if (m_song && !(m_compact && !m_loadDetails)) {
        const AudioQualityRequest r = audioQualityRequestFor(*m_song, preference());
        m_requestedQuality = r.quality;
        if (r.key != m_detailsKey) {
            // The key is set before the call, because _loadDetails compares against it and may
            // reach that check without suspending, for example when offline. It also stays set
            // after a failed load, so the same request is not repeated on each rebuild.
            m_detailsKey = r.key;
            detach(_loadDetails(r.key, r.quality, r.bitrate));
        }
    }
    updateGeometry();
    update();
}

// Loads the details for one key and shows them if that key is still current. The guarded pointer
// is needed because the widget may be deleted during the wait.
QCoro::Task<void> AudioQualityBadge::_loadDetails(QString key, QString quality, std::optional<int> bitrate) {
    QPointer<AudioQualityBadge> self(this);
    m_loading = true;
    m_spin.start();
    auto call = loadAudioQualityDetails(m_song->id, quality, bitrate);
    const std::optional<Json> answer = co_await std::move(call);
    if (!self || key != m_detailsKey) co_return;  // a newer request owns the badge now
    // An outdated call has returned above without touching the spinner, which keeps turning for
    // the newer request.
    m_loading = false;
    m_spin.stop();
    // A failed load stores an empty answer, so the texts fall back on the song's fields.
    m_answer = answer;
    m_chip.reset();
    updateGeometry();
    update();
    Q_EMIT detailsFinished();
}

// Builds the chip on first use and keeps it, as both sizeHint and painting ask for it. Code that
// changes the song, the answer or the mode must reset m_chip, as rebuild and _loadDetails do.
AudioQualityChip AudioQualityBadge::chip() const {
    if (!m_song) return {};
    if (!m_chip) m_chip = audioQualityChip(m_compact && !m_loadDetails ? std::nullopt : m_answer, *m_song);
    return *m_chip;
}

AudioQualityPanelText AudioQualityBadge::panel() const {
    if (!m_song) return {};
    return audioQualityPanel(m_answer, *m_song, preference(), m_requestedQuality);
}

// The parent's width less 24, held between 220 and 470: a parent of 400 gives 376, one of 200
// gives 220 and one of 600 gives 470.
int AudioQualityBadge::panelWidth() const {
    const int told = parentWidget() ? parentWidget()->width() : width();
    return std::clamp(told - 24, 220, 470);
}

QSize AudioQualityBadge::sizeHint() const {
    if (!m_song) return {0, 0};
    if (m_compact) {
        const AudioQualityChip c = chip();
        if (c.text.isEmpty()) return {0, 0};
        const QFontMetrics fm(AppFonts::font(9, 800));
        // Text, an icon of 11, a gap of 4 and 9 of padding on both sides. These numbers and the
        // font must agree with the compact case in paintChip, or the text no longer fits its pill.
        return {fm.horizontalAdvance(c.text) + 11 + 4 + 18, 20};
    }
    return {panelWidth(), 92};
}

// Draws the chip from a kept look and makes a new one when one of the compared inputs changes.
// Whatever newly affects the drawing has to join both ChipLook and this comparison, or a stale
// look stays on screen.
void AudioQualityBadge::paintChip(QPainter& p, const QRect& area, const AudioQualityChip& c) {
    if (c.text.trimmed().isEmpty()) return;
    const qreal dpr = devicePixelRatioF();
    if (!m_chipLook || m_chipLook->chip.text != c.text || m_chipLook->chip.lossless != c.lossless ||
        m_chipLook->chip.high != c.high || m_chipLook->onLight != m_onLight || m_chipLook->compact != m_compact ||
        m_chipLook->area != area || m_chipLook->dpr != dpr) {
        ++m_chipLooksMade;
        ChipLook look{c, m_onLight, m_compact, area, dpr};
        const QColor colour = c.lossless ? kLosslessColour : kLossyColour;
        const int iconSize = m_compact ? 11 : 13;
        look.font = AppFonts::font(m_compact ? 9 : 11, 800);
        const QFontMetrics fm(look.font);
        // A narrow area cuts the pill short instead of letting it run past the edge.
        const int w = std::min(area.width(), fm.horizontalAdvance(c.text) + iconSize + 4 + 18);
        look.pill = QRect(area.left(), area.top(), w, area.height());
        look.fill = m_onLight ? QColor(255, 255, 255, 235) : colour;
        if (!m_onLight) look.fill.setAlphaF(0.11f);
        look.border = colour;
        look.border.setAlphaF(m_onLight ? 0.8f : 0.48f);
        // On the nearly white fill the plain colour would be too pale, so the icon gets a darker
        // shade.
        const QColor mark = m_onLight ? colour.darker(170) : colour;
        look.icon = AppIcons::pixmap(c.high ? QStringLiteral("high-definition") : QStringLiteral("music-note"), mark,
                                     iconSize, dpr);
        look.textColour = m_onLight ? QColor(0xFF2A1B2E) : QColor(Qt::white);
        // The 22 is the left padding of 9, the gap of 4 and the right padding of 9. A compact text
        // 60 wide gives a pill of 93 and leaves 93 - 11 - 22 = 60 for the text.
        look.textRect = QRect(look.pill.left() + 9 + iconSize + 4, look.pill.top(), look.pill.width() - iconSize - 22,
                              look.pill.height());
        ++m_chipTextsLaidOut;
        look.text = KeptText(c.text, look.font, p.device(), look.textRect.size(), Qt::AlignVCenter | Qt::AlignLeft, false);
        m_chipLook = std::move(look);
    }
    const ChipLook& look = *m_chipLook;
    const QRect& pill = look.pill;
    // Must equal the size used when the look was made, since it places the icon.
    const int iconSize = m_compact ? 11 : 13;
    p.setPen(QPen(look.border, 1));
    p.setBrush(look.fill);
    // The inset of half a pixel puts the middle of the 1-wide pen on pixel centres, so the border
    // is sharp and stays inside the pill.
    p.drawRoundedRect(QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2.0, pill.height() / 2.0);
    p.drawPixmap(pill.left() + 9, pill.center().y() - iconSize / 2 + 1, look.icon);
    p.setPen(look.textColour);
    look.text.draw(&p, look.textRect);
}

void AudioQualityBadge::paintPanel(QPainter& p) {
    const AudioQualityPanelText t = panel();
    const QColor colour = t.lossless ? kLosslessColour : kLossyColour;
    const QRect box(0, 0, std::min(width(), panelWidth()), height());
    QColor border = colour;
    border.setAlphaF(0.42f);
    p.setPen(QPen(border, 1));
    p.setBrush(QColor(0xFF121318));
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.drawPixmap(14, 14, AppIcons::pixmap(QStringLiteral("equalizer"), colour, 16, devicePixelRatioF()));
    QFont header = AppFonts::font(10, 900);
    header.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(header);
    p.setPen(QColor(255, 255, 255, 200));
    // The title ends 34 from the right edge, which leaves room for the spinner starting at 28.
    p.drawText(QRect(36, 12, box.width() - 70, 20), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("CALIDAD DE AUDIO"));
    if (m_loading) {
        p.setPen(QPen(colour, 2));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree; the span is three quarters of a circle.
        p.drawArc(QRect(box.width() - 28, 15, 13, 13), m_spinAngle * 16, 270 * 16);
    }
    p.setFont(AppFonts::font(12, 600));
    p.setPen(QColor(255, 255, 255, 220));
    const QFontMetrics fm(p.font());
    p.drawText(QRect(14, 40, box.width() - 28, 18), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(t.sourceLine, Qt::ElideRight, box.width() - 28));
    p.setFont(AppFonts::font(11, 600));
    p.setPen(t.statusAmber ? kAmber : kMint);
    const QFontMetrics fs(p.font());
    p.drawText(QRect(14, 62, box.width() - 28, 18), Qt::AlignVCenter | Qt::AlignLeft,
               fs.elidedText(t.statusLine, Qt::ElideRight, box.width() - 28));
}

void AudioQualityBadge::setOnLight(bool onLight) {
    if (onLight == m_onLight) return;
    m_onLight = onLight;
    // Repainting is enough: the colours do not affect the size, and paintChip sees the changed
    // value and makes a new look.
    update();
}

void AudioQualityBadge::paintEvent(QPaintEvent*) {
    if (!m_song) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_compact)
        paintChip(p, rect(), chip());
    else
        paintPanel(p);
}
