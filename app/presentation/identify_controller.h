#pragma once
#include "platform/json.h"
#include "services/audio_recorder.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

// The stage of the identification page.
enum class IdentifyState { recording, processing, result, error };
QString identifyStateText(IdentifyState state);  // "IdentifyState.recording", ...

// One song the answer proposes.
struct IdentifyCandidate {
    SongPtr song;
    std::optional<double> score;  // a fraction 0..1 or a percentage, as the server gives it
    QStringList reasons;
};

// What the page reaches outside itself; tests replace single entries.
struct IdentifyHooks {
    std::function<std::unique_ptr<AudioRecorder>()> makeRecorder;
    // The recording's length and the capture check's pauses.
    std::function<QCoro::Task<void>(int ms)> wait;
    std::function<QCoro::Task<void>(SongPtr song, int index, SongList queue)> play;
    std::function<QCoro::Task<void>(SongPtr song)> addToQueue;
    // The real microphone, real timers and the playback controller.
    static IdentifyHooks defaults();
};

// How a wrong-identification report ended.
enum class WrongReportOutcome { MissingFields, NoUser, Sent, Failed };

// The identification page's state and operations, without widgets: one run
// records six seconds into a private file, uploads it, reads the answer and
// lands on a stage the screen shows. Every continuation checks that the
// controller still exists and that its run is still the current one.
class IdentifyController : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecordMs = 6000;
    static constexpr int kCaptureChecks = 20;
    static constexpr int kCaptureCheckPauseMs = 200;
    static constexpr qint64 kMinCaptureBytes = 4096;  // a capture must be larger than this
    static constexpr const char* kOrigin = "reconocimiento_audio";

    explicit IdentifyController(IdentifyHooks hooks = IdentifyHooks::defaults(), QObject* parent = nullptr);
    // Releases the recorder (ending a recording in progress) and deletes the
    // recording file.
    ~IdentifyController() override;

    // What opening the page does: loads the user and starts a normal run,
    // neither awaited.
    void open();

    // One recognition run. Starting one while another runs cancels the
    // earlier one: its recording is discarded and its answer ignored.
    QCoro::Task<void> startProcess(bool beta = false);
    QCoro::Task<void> _loadContext();
    QCoro::Task<void> _prepareForRetry();
    // "Intentar otra vez" (normal mode, also from the test tab).
    QCoro::Task<void> retry();
    // "Iniciar prueba".
    QCoro::Task<void> startBeta();

    bool _ensureMicrophonePermission();
    QCoro::Task<std::optional<QString>> _ensurePlayableCapture(QString path);

    // Candidates of an answer, highest score first. `malformed` is set when
    // "matches" is present but not a list.
    static QList<IdentifyCandidate> _parseCandidates(const Json& answer, bool* malformed = nullptr);
    static std::optional<double> _toDouble(const Json& value);
    static QStringList _toStringList(const Json& value);
    static QString _formatScore(std::optional<double> score);
    static QString _formatDuration(std::optional<qint64> ms);
    static QString _buildWrongIdentificationMessage(const QString& album, const QString& artist, const QString& title,
                                                    const IdentifyCandidate& candidate, const QString& detectedTitle,
                                                    const QString& detectedArtist, const QString& detectedAlbum);
    static QString missingReportText(const QString& detectedTitle, const QString& detectedArtist,
                                     const QString& detectedAlbum);

    // Fields.
    IdentifyState state() const { return m_state; }
    QString statusMessage() const { return m_statusMessage; }
    SongList songs() const { return m_songs; }
    QList<IdentifyCandidate> candidates() const { return m_candidates; }
    bool possibleMatch() const { return m_possibleMatch; }
    bool betaStarted() const { return m_betaStarted; }
    const std::optional<Json>& lastResponse() const { return m_lastResponse; }
    QString userId() const { return m_userId; }
    bool favoritesLoaded() const { return m_favoritesLoaded; }
    bool isRunning() const { return m_running; }
    // The recording file of the current run (empty when none).
    QString recordingPath() const { return m_recordingPath; }

    QString _detectedTitle() const;
    QString _detectedArtist() const;
    QString _detectedAlbum() const;
    bool _reportedMissing() const;
    QString _reportMessage() const;
    // The score the result view shows for the first candidate.
    std::optional<double> shownScore() const;

    // Actions on candidates (the screen's buttons).
    void _recordRecognitionHit(const IdentifyCandidate& candidate);
    void _selectCandidate(const IdentifyCandidate& candidate);
    QCoro::Task<void> playShown();
    QCoro::Task<void> playCandidate(IdentifyCandidate candidate);
    QCoro::Task<void> queueCandidate(IdentifyCandidate candidate);
    // Follows the state the song shows; a refused change leaves it and says so.
    QCoro::Task<void> _toggleFavorite(SongPtr song);
    bool favoriteEnabled() const { return !m_userId.isEmpty() && m_favoritesLoaded && !m_favoriteBusy; }
    QCoro::Task<void> _reportMissingManually();
    QCoro::Task<WrongReportOutcome> sendWrongIdentificationReport(IdentifyCandidate candidate, QString artist,
                                                                  QString title, QString album);
    // The manual search's query, or empty when the search does not open.
    QString searchFallbackQuery() const;

Q_SIGNALS:
    void changed();
    void contextLoaded();
    // A run reached its final stage (result or error).
    void runFinished();
    // A short message for the user (`color` invalid: the usual one).
    void message(const QString& text, const QColor& color);

private:
    QCoro::Task<void> runOnce(bool beta, int generation);
    void setError(const QString& text);
    void applyAnswer(const Json& answer);
    void setCandidates(QList<IdentifyCandidate> candidates);
    void applyFavoriteMarks();
    void discardRecording();
    bool current(int generation) const { return generation == m_generation; }

    IdentifyHooks m_hooks;
    std::unique_ptr<AudioRecorder> m_recorder;
    IdentifyState m_state = IdentifyState::recording;
    QString m_statusMessage = QStringLiteral("Escuchando...");
    SongList m_songs;
    QList<IdentifyCandidate> m_candidates;
    bool m_possibleMatch = false;
    bool m_betaStarted = false;
    std::optional<Json> m_lastResponse;
    QString m_userId;
    bool m_favoritesLoaded = false;
    bool m_favoriteBusy = false;
    QSet<QString> m_favoriteIds;
    int m_generation = 0;
    bool m_running = false;
    QString m_recordingPath;
};
