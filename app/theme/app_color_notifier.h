#pragma once
#include "platform/notifier.h"
#include "theme/app_colors.h"
#include "widgets/song.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QTimer>
#include <optional>

// The accent colour of the UI, registered at the root: chosen by hand, or
// taken from the cover of the song that plays. The colour of a cover is
// extracted off the UI thread, tempered into a fixed saturation and
// lightness band, cached per cover, applied at once and stored 900 ms later
// (so a quick run of song changes stores only the last one).
class AppColorNotifier : public NotifierBase {
    Q_OBJECT
public:
    static constexpr const char* kAutomaticKey = "automaticCoverColor";
    static constexpr int kCacheSize = 48;
    static constexpr int kPersistDelayMs = 900;

    static QColor defaultColor() { return AppColors::defaultPrimary(); }
    explicit AppColorNotifier(QObject* parent = nullptr);

    QColor color() const { return m_color; }
    bool automatic() const { return m_automatic; }

    // The stored colours and mode, then notifies.
    QCoro::Task<void> loadSavedColors();
    // The manual choice: automatic off, the colour applied and stored.
    void setColor(const QColor& color);
    // The automatic switch; switching on recolours from the current song.
    QCoro::Task<void> setAutomatic(bool value);
    // The automatic update for a song (or none).
    QCoro::Task<void> updateFromCurrentSong(SongPtr song);

    // The cover of a song as the cache knows it: its local cover path, else
    // its cover URL, trimmed; empty when it has neither.
    static QString coverKey(const Song& song);
    // The darkest page background the accent is drawn on.
    static inline const QColor kPageBackground = QColor(0x12, 0x12, 0x12);
    // Saturation into 0.48..0.88 and lightness into 0.38..0.62, then
    // lighter until at least 3:1 against the page background; hue (the
    // default accent's for a grey) and alpha kept.
    static QColor temper(const QColor& color);
    // The contrast ratio of two opaque colours (1 to 21).
    static double contrastRatio(const QColor& a, const QColor& b);

    // Tests: the cached covers in insertion order, the store timer.
    QStringList cachedKeys() const;
    const QTimer& persistTimer() const { return _persistTimer; }

private:
    void _applyAutomaticColor(const QColor& color);
    void _remember(const QString& key, const QColor& color);
    std::optional<QColor> _cached(const QString& key) const;

    QColor m_color;
    bool m_automatic = true;
    std::optional<QString> _lastCoverKey;
    QList<QPair<QString, QColor>> _colorCache;
    QTimer _persistTimer;
    QColor m_pendingStore;
};
