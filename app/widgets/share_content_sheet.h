#pragma once
#include "platform/json.h"
#include "widgets/audio_player.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QStandardItemModel;
class ClipRangeTrack;

// Passes a song, a playlist or a yearly review on: to one person (it lands
// in their conversation), to the listener's followers (not a yearly review),
// or as an outside link handed to a small share dialog (copy, mail). For a
// song longer than 30 seconds the listener picks which 30 seconds the other
// person hears first and can listen to exactly that window here; its start
// goes with every share of the song.
//
// The window plays on a voice of its own of the app's audio output. Playing
// it pauses the main playback; the sheet gives that pause back once it
// closes, when the main playback is still paused (never while this device
// controls another one: that device's music is left alone).
class ShareContentSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClipSeconds = 30;
    static constexpr int kSearchDebounceMs = 320;
    static constexpr int kMessageLimit = 600;
    static constexpr int kSnackMs = 4000;
    static inline const QString kNoAudio = QStringLiteral("Esta canción no tiene audio disponible");
    static inline const QString kClipFailed = QStringLiteral("No se pudo escuchar la vista previa.");
    static inline const QString kNotPublishable = QStringLiteral("Este contenido no se puede publicar en el feed");
    static inline const QString kPublished = QStringLiteral("Compartido con tus seguidores");
    static inline const QString kNoPeople = QStringLiteral("Todavia no hay personas para mostrar.");

    ShareContentSheet(QString referenceId, QString title, QString kind, QString userId,
                      std::optional<qint64> durationMs, QWidget* parent = nullptr);
    ~ShareContentSheet() override;

    // "m:ss" below an hour, "h:mm:ss" from an hour on.
    static QString timeText(int seconds);
    // The snack bar text after a send to a person, from the share's answer.
    static QString sentText(const Json& answer, const Json& person, const QString& recipient);
    // The text handed to the outside share dialog.
    static QString outsideText(const QString& title, const QString& url);

    int songDurationSeconds() const;
    int maximumPreviewStart() const;
    bool offersClip() const;
    double previewStart() const { return m_previewStart; }
    int roundedPreviewStart() const;

    QSlider* startSlider() const { return m_slider; }
    QLabel* startTime() const { return m_startTime; }
    QLabel* endTime() const { return m_endTime; }
    QPushButton* clipButton() const { return m_clipButton; }
    QPushButton* outsideButton() const { return m_outside; }
    QPushButton* followersButton() const { return m_followers; }
    QPlainTextEdit* messageField() const { return m_message; }
    QLineEdit* searchField() const { return m_search; }
    QLabel* errorLine() const { return m_error; }
    QListView* peopleList() const { return m_people; }
    const QTimer& searchTimer() const { return m_searchTimer; }
    Json people() const { return m_users; }
    bool isBusy() const { return m_busy; }
    bool isClipPlaying() const { return m_clipPlaying; }
    bool owesMainPlayback() const { return m_pausedMain; }
    AudioPlayer* clipPlayer() const { return m_player.get(); }
    // The clip range's left edge and width for a track `width` wide.
    QRectF clipRange(qreal width) const;

    QCoro::Task<void> sendTo(Json person);
    QCoro::Task<void> publishForFollowers();
    QCoro::Task<void> shareOutside();
    QCoro::Task<void> toggleClipPreview();
    void onSearch(const QString& text);

    // The outside share dialog; tests put in their own.
    static std::function<QCoro::Task<void>(QWidget* context, QString text)> shareText;
    static void resetForTests();

Q_SIGNALS:
    // A people search has been answered (applied or dropped as stale).
    void searchAnswered();
    // A share, a publication or a clip start has finished.
    void actionFinished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> loadUsers(QString query);
    QCoro::Task<Json> create(std::optional<QString> recipient, bool* ok);
    void setBusy(bool busy);
    void setError(const QString& text);
    void refreshClip();
    void refreshPeople();
    // Sets the player's end to the window's end and moves it to its start.
    QCoro::Task<PlayerResult> placeWindow(AudioPlayer& player);
    void onClipEnded();
    void tell(const QString& text);

    QString m_referenceId, m_title, m_kind, m_userId;
    std::optional<qint64> m_durationMs;
    Json m_users = Json::array();
    bool m_busy = false;
    double m_previewStart = 0;
    bool m_clipPlaying = false;
    bool m_pausedMain = false;
    std::unique_ptr<AudioPlayer> m_player;
    QTimer m_searchTimer;
    QString m_pendingQuery;
    quint64 m_searchSeq = 0;
    quint64 m_shownSeq = 0;

    QSlider* m_slider = nullptr;
    QLabel* m_startTime = nullptr;
    QLabel* m_endTime = nullptr;
    ClipRangeTrack* m_track = nullptr;
    QPushButton* m_clipButton = nullptr;
    QPushButton* m_outside = nullptr;
    QPushButton* m_followers = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QLabel* m_counter = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_error = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_empty = nullptr;
    QListView* m_people = nullptr;
    QStandardItemModel* m_model = nullptr;
};

// A small dialog of ours in place of a system share sheet: the text, "Copiar"
// (to the clipboard) and "Enviar por correo" (a new mail with the text).
QCoro::Task<void> showShareTextDialog(QWidget* context, QString text);

// Opens the share sheet (72 % of the window's height) and completes when it closes.
QCoro::Task<void> showShareContentSheet(QWidget* context, QString referenceId, QString title, QString kind,
                                        QString userId, std::optional<qint64> durationMs = std::nullopt);
