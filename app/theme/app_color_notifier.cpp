/*
 * Follows either a colour picked by hand or the cover of the current song. An automatic update
 * looks the cover key up in _colorCache first; on a miss it awaits the picture and its palette,
 * tempers the accent, remembers it and applies it through AppColors. Other calls can run during
 * those awaits, so m_automatic and _lastCoverKey are tested before and again after them. Storing
 * waits on _persistTimer, which a manual choice must stop, or the delayed write would replace the
 * picked colour.
 */
#include "theme/app_color_notifier.h"
#include "platform/pure_work.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "services/artwork_cache.h"
#include "servicios/settings_notifier.h"
#include "theme/palette_extractor.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

AppColorNotifier::AppColorNotifier(QObject* parent) : NotifierBase(parent), m_color(AppColors::primary) {
    _persistTimer.setSingleShot(true);
    _persistTimer.setInterval(kPersistDelayMs);
    // Stores whatever m_pendingStore holds when the delay ends, so a colour replaced in the
    // meantime is skipped.
    connect(&_persistTimer, &QTimer::timeout, this, [this] { AppColors::setPrimary(m_pendingStore); });
}

QCoro::Task<void> AppColorNotifier::loadSavedColors() {
    AppColors::loadColors();
    // With nothing stored yet, the automatic mode is on.
    m_automatic = PreferencesStore::instance().getBool(QString::fromLatin1(kAutomaticKey)).value_or(true);
    m_color = AppColors::primary;
    Q_EMIT changed();
    co_return;
}

void AppColorNotifier::setColor(const QColor& color) {
    // Cleared first of all: an extraction still under way tests this flag when it ends and drops
    // its colour.
    m_automatic = false;
    _persistTimer.stop();
    PreferencesStore::instance().setBool(QString::fromLatin1(kAutomaticKey), false);
    AppColors::setPrimary(color);
    m_color = AppColors::primary;
    Q_EMIT changed();
}

QCoro::Task<void> AppColorNotifier::setAutomatic(bool value) {
    m_automatic = value;
    if (!value) _persistTimer.stop();
    PreferencesStore::instance().setBool(QString::fromLatin1(kAutomaticKey), value);
    Q_EMIT changed();
    if (!value) co_return;
    // Without the reset, a song whose cover was the last one handled would return early and keep
    // the manual colour.
    _lastCoverKey.reset();
    const SongPtr current = PlaybackController::instance().currentSongNotifier.value();
    co_await updateFromCurrentSong(current);
}

QString AppColorNotifier::coverKey(const Song& song) {
    // A local path made only of blanks counts as none, and the URL is used.
    const QString local = song.thumbOffline.value_or(QString()).trimmed();
    if (!local.isEmpty()) return local;
    return song.thumb.value_or(QString()).trimmed();
}

namespace {
// WCAG relative luminance of an opaque colour.
double relativeLuminance(const QColor& c) {
    // Undoes the sRGB curve, so a channel at 0.5 counts as about 0.214.
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * lin(rgb.redF()) + 0.7152 * lin(rgb.greenF()) + 0.0722 * lin(rgb.blueF());
}
}  // namespace

double AppColorNotifier::contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // Symmetric in a and b; white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor AppColorNotifier::temper(const QColor& color) {
    const QColor hsl = color.toHsl();
    // A grey has no hue (-1), and a hueless colour stays grey whatever its
    // saturation: it takes the default accent's hue instead.
    const float hue = hsl.hslHueF() >= 0 ? hsl.hslHueF() : defaultColor().toHsl().hslHueF();
    // A grey arrives with saturation 0 and leaves with 0.48, so it becomes a muted blue of the
    // default accent's hue.
    const float s = std::clamp(hsl.hslSaturationF(), 0.48f, 0.88f);
    // The page background has a luminance of about 0.006, so 3:1 needs about 0.118; pure blue, at
    // 0.072, reaches only 2.2:1. The limit of 0.8 below ends the loop for any hue.
    float l = std::clamp(hsl.lightnessF(), 0.38f, 0.62f);
    // Deep blues and violets are too dark on the page at the lower bound:
    // lighter until they read at 3:1 against the page background.
    while (l < 0.8f && contrastRatio(QColor::fromHslF(hue, s, l), kPageBackground) < 3.0) l += 0.01f;
    return QColor::fromHslF(hue, s, l, hsl.alphaF()).toRgb();
}

QCoro::Task<void> AppColorNotifier::updateFromCurrentSong(SongPtr song) {
    if (!m_automatic || !song) co_return;
    const QString key = coverKey(*song);
    if (key.isEmpty() || key == _lastCoverKey) co_return;
    // Set before the first await, so a second call for the same cover returns at once and an older
    // extraction can tell it was overtaken.
    _lastCoverKey = key;
    if (const auto cached = _cached(key)) {
        _applyAutomaticColor(*cached);
        co_return;
    }

    // The notifier may be destroyed during an await; self must be tested before a member is
    // touched again.
    QPointer<AppColorNotifier> self(this);
    const QString local = song->thumbOffline.value_or(QString()).trimmed();
    CoverPalette palette;
    if (!local.isEmpty() && QFileInfo::exists(local)) {
        // Decoding and counting both run off the UI thread.
        QFuture<CoverPalette> extraction = QtConcurrent::run(pure_work::pool(), [local] { return PaletteExtractor::extractFromFile(local); });
        palette = co_await extraction;
        if (!self) co_return;
        if (!palette.dominant) {
            VLOG << QStringLiteral("No se pudo obtener el color de la portada: no se pudo leer ") + local;
            co_return;
        }
    } else {
        const QString url = song->thumb.value_or(QString());
        const auto preference = parseCacheAggressiveness(
            PreferencesStore::instance().getString(QString::fromLatin1(SettingsNotifier::kCacheAggressiveness)));
        QCoro::Task<QImage> loading = ArtworkCacheManager::fromPreference(preference).loadImage(url);
        const QImage image = co_await std::move(loading);
        if (!self) co_return;
        if (image.isNull()) {
            VLOG << QStringLiteral("No se pudo obtener el color de la portada: imagen no disponible ") + url;
            co_return;
        }
        // The lambda holds its own reference to the shared pixels, whatever happens to this
        // coroutine.
        QFuture<CoverPalette> extraction = QtConcurrent::run(pure_work::pool(), [image] { return PaletteExtractor::extract(image); });
        palette = co_await extraction;
        if (!self) co_return;
    }
    const auto accent = palette.accent();
    if (!accent) co_return;
    // A newer song, or the manual choice, has taken over meanwhile.
    if (!m_automatic || _lastCoverKey != key) co_return;
    const QColor tempered = temper(*accent);
    _remember(key, tempered);
    _applyAutomaticColor(tempered);
}

void AppColorNotifier::_applyAutomaticColor(const QColor& color) {
    AppColors::applyPrimary(color);
    m_color = AppColors::primary;
    Q_EMIT changed();
    m_pendingStore = color;
    // Starting a running timer restarts it: changes at 0 and 500 ms give one store, at 1400 ms.
    _persistTimer.start();
}

void AppColorNotifier::_remember(const QString& key, const QColor& color) {
    for (int i = 0; i < _colorCache.size(); ++i) {
        if (_colorCache[i].first == key) {
            _colorCache[i].second = color;
            return;
        }
    }
    // The oldest insertion goes first; neither a lookup nor a replaced colour moves an entry to
    // the back.
    if (_colorCache.size() >= kCacheSize) _colorCache.removeFirst();
    _colorCache.append({key, color});
}

std::optional<QColor> AppColorNotifier::_cached(const QString& key) const {
    for (const auto& entry : _colorCache)
        if (entry.first == key) return entry.second;
    return std::nullopt;
}

QStringList AppColorNotifier::cachedKeys() const {
    QStringList keys;
    for (const auto& entry : _colorCache) keys << entry.first;
    return keys;
}
