#pragma once
#include "domain/app_preference_enums.h"
#include "platform/json.h"
#include "widgets/kept_text.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <QWidget>
#include <optional>

// What a badge asks the service for: the preference word p, the requested
// quality q and bitrate k, and the key that identifies the request.
struct AudioQualityRequest {
    QString preferenceWord;
    QString quality;
    std::optional<int> bitrate;
    QString key;
};

// Bitrate of a stream quality (high 320, medium 220, low 160; none for auto).
std::optional<int> streamQualityBitrate(AudioQualityPreference preference);
QString streamQualityWord(AudioQualityPreference preference);
AudioQualityRequest audioQualityRequestFor(const Song& song, AudioQualityPreference preference);

struct AudioQualityChip {
    QString text;  // empty: nothing is shown
    bool lossless = false;
    // Lossless or at least kHighQualityKbps: the chip's high-definition mark.
    // A 64 kbps stream must not wear it.
    bool high = false;
};
inline constexpr qint64 kHighQualityKbps = 256;
AudioQualityChip audioQualityChip(const std::optional<Json>& answer, const Song& song);

struct AudioQualityPanelText {
    QString sourceLine;
    QString statusLine;
    bool statusAmber = false;
    bool lossless = false;
};
AudioQualityPanelText audioQualityPanel(const std::optional<Json>& answer, const Song& song,
                                        AudioQualityPreference preference, const QString& requestedQuality);

QString formatSampleRate(const Json* value);  // "44.1 kHz", "48 kHz", or empty
QString formatChannels(const Json* value);    // "Mono", "Estereo", "6 canales", or empty

// One request of the quality endpoint; none on any failure (6 s limit).
QCoro::Task<std::optional<Json>> loadAudioQualityDetails(QString songId, QString quality, std::optional<int> bitrate);

// A song's quality as a compact chip or as the technical panel.
class AudioQualityBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 6000;
    static const QColor kLosslessColour;
    static const QColor kLossyColour;

    AudioQualityBadge(SongPtr song, bool compact, bool loadDetails = false, QWidget* parent = nullptr);
    void setSong(SongPtr song);
    void setCompact(bool compact);
    // On a light backdrop the chip is a light pill with dark text.
    void setOnLight(bool onLight);
    bool isOnLight() const { return m_onLight; }
    SongPtr song() const { return m_song; }
    bool isCompact() const { return m_compact; }

    // Recomputes the request key from the song and the current preference;
    // a new key starts a new request, an unchanged one keeps the last.
    void rebuild();

    bool isLoading() const { return m_loading; }
    QString detailsKey() const { return m_detailsKey; }
    const std::optional<Json>& answer() const { return m_answer; }
    AudioQualityChip chip() const;
    AudioQualityPanelText panel() const;

    QSize sizeHint() const override;
    // How often the chip's drawing was worked out afresh: once per text,
    // state (lossless, high, light backdrop) and size, not at every paint.
    int chipLooksMade() const { return m_chipLooksMade; }
    // How often the chip's text was shaped: once per text, state and size.
    int chipTextsLaidOut() const { return m_chipTextsLaidOut; }

Q_SIGNALS:
    void detailsFinished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AudioQualityPreference preference() const;
    QCoro::Task<void> _loadDetails(QString key, QString quality, std::optional<int> bitrate);
    int panelWidth() const;
    void paintChip(QPainter& p, const QRect& area, const AudioQualityChip& chip);
    void paintPanel(QPainter& p);

    SongPtr m_song;
    bool m_compact;
    bool m_onLight = false;
    bool m_loadDetails;
    QString m_detailsKey;
    QString m_requestedQuality;
    std::optional<Json> m_answer;
    bool m_loading = false;
    QTimer m_spin;
    int m_spinAngle = 0;
    // The chip of the song and answer shown, worked out once for them: a
    // skin animating under the chip repaints it many times a second.
    mutable std::optional<AudioQualityChip> m_chip;
    // What the chip draws for its text, state and size.
    struct ChipLook {
        AudioQualityChip chip;
        bool onLight = false, compact = false;
        QRect area;
        qreal dpr = 0;
        QRect pill;
        QColor fill, border, textColour;
        QPixmap icon;
        QFont font;
        QRect textRect;
        // The text shaped once, drawn as drawText would.
        KeptText text;
    };
    std::optional<ChipLook> m_chipLook;
    int m_chipLooksMade = 0;
    int m_chipTextsLaidOut = 0;
};
