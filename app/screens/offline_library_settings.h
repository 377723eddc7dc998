#pragma once
// The offline library's settings: the page "Canciones / Verificacion"
// (offline switch, data folder, import check of an outside playlist, the
// downloaded songs, the verification and the deletion of every download),
// the verification dialog, the deletion progress and the downloads
// diagnostics. Each is built with the services of the window it opens in.
#include "platform/json.h"
#include "platform/result.h"
#include "widgets/song.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class AppColorNotifier;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SettingsNotifier;
class VexaService;

// Where the chosen data folder comes from: the system folder picker, or a
// test's own in the window's registry. An empty text: cancelled.
class MusicFolderPicker {
public:
    virtual ~MusicFolderPicker() = default;
    virtual QCoro::Task<QString> pickFolder(QWidget* context) = 0;
    static std::shared_ptr<MusicFolderPicker> forWidget(const QWidget* context);
};

// A rounded bar at a fraction 0..1 in the accent colour.
class LibraryProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit LibraryProgressBar(int height, QWidget* parent = nullptr);
    void setFraction(double value);
    double fraction() const { return m_fraction; }
    void setColor(const QColor& c);
    QSize sizeHint() const override { return {200, m_height}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_height;
    double m_fraction = 0;
    QColor m_color;
};

// "Verificando canciones": loads the songs, runs the verification pass on
// them (one pass at a time, the index records keep what is not verified)
// and shows how far it got. The run starts when the dialog is made and goes
// on to its end when the dialog closes early; only the redraws stop.
class VerificationDialog : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<Result<SongList>>()>;
    VerificationDialog(Loader loadSongs, std::shared_ptr<AppColorNotifier> colors, QWidget* parent = nullptr);
    double progress() const { return m_progress; }
    bool isDone() const { return m_done; }
    QString message() const { return m_message; }
    QPushButton* closeButton() const { return m_close; }
    // Every message shown, in order (tests follow the run with it).
    const QStringList& messages() const { return m_messages; }

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> _start();
    void setState(double progress, const QString& message, bool done);
    Loader m_loadSongs;
    std::shared_ptr<AppColorNotifier> m_colors;
    double m_progress = 0;
    bool m_done = false;
    QString m_message = QStringLiteral("Iniciando verificación...");
    QStringList m_messages;
    LibraryProgressBar* m_bar;
    QLabel* m_status;
    QPushButton* m_close;
};

// "Importar playlist de Spotify": a link is sent to the server's check and
// the check's progress is followed until a final state; the songs it
// found open the import result page once. Each poll is asked for only when
// the previous one answered (one at a time), at most kMaxPolls times, and
// the progress shown never moves backwards.
class PlaylistImportPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 2000;
    static constexpr int kMaxPolls = 900;  // half an hour at the usual pace
    PlaylistImportPage(std::shared_ptr<VexaService> service, std::shared_ptr<AppColorNotifier> colors,
                       QWidget* parent = nullptr);
    ~PlaylistImportPage() override;
    QLineEdit* urlField() const { return m_url; }
    QPushButton* analyseButton() const { return m_analyse; }
    bool isPolling() const { return m_polling; }
    int pollsAsked() const { return m_pollsAsked; }
    int shownProgress() const { return m_shownProgress; }
    const Json& audit() const { return m_audit; }
    bool resultOpened() const { return m_resultOpened; }
    QString stageText() const;
    QString countsText() const;
    QString errorText() const;
    // Tests: another pace and bound.
    void setPollingForTests(int intervalMs, int maxPolls);

Q_SIGNALS:
    void auditChanged();
    void pollingEnded();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<void> _startAudit();
    QCoro::Task<void> _poll(QString auditId);
    void showAudit();
    std::shared_ptr<VexaService> m_service;
    std::shared_ptr<AppColorNotifier> m_colors;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Json m_audit;
    bool m_starting = false;
    bool m_polling = false;
    bool m_resultOpened = false;
    int m_pollsAsked = 0;
    int m_shownProgress = 0;
    int m_intervalMs = kPollIntervalMs;
    int m_maxPolls = kMaxPolls;
    QWidget* m_input;
    QLineEdit* m_url;
    QPushButton* m_analyse;
    QWidget* m_progressBox;
    LibraryProgressBar* m_bar;
    QLabel* m_stage;
    QLabel* m_counts;
    QLabel* m_error;
};

// "Canciones / Verificacion".
class SongsSettingsScreen : public QWidget {
    Q_OBJECT
public:
    SongsSettingsScreen(std::shared_ptr<SettingsNotifier> settings, std::shared_ptr<AppColorNotifier> colors,
                        std::shared_ptr<VexaService> service, QWidget* parent = nullptr);
    // The rows in order: the offline switch, then the five actions.
    QList<QWidget*> rows() const { return m_rows; }
    QLabel* folderLine() const { return m_folderLine; }

    QCoro::Task<void> chooseFolder();
    QCoro::Task<void> confirmAndDeleteAll();
    void openImport();
    void openDownloadedSongs();
    void openVerification();
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    std::shared_ptr<SettingsNotifier> m_settings;
    std::shared_ptr<AppColorNotifier> m_colors;
    std::shared_ptr<VexaService> m_service;
    QList<QWidget*> m_rows;
    QLabel* m_folderLine;
};

namespace offline_library {
// The downloaded songs on disk (local_downloads::loadSongsFromDisk) in the
// shapes the verification dialog and the downloaded-songs page take.
VerificationDialog::Loader diskLoader();

// The deletion of every download with its progress dialog "Eliminando
// canciones" over `context`'s window, then a snack bar with the result.
// Completes when the deletion has ended and the dialog is gone; dismissing
// the dialog early lets the deletion run to its end without a snack bar.
QCoro::Task<void> deleteAllWithProgress(QWidget* context, int pauseMs = 40);
// The dialog itself while a deletion runs (tests read its texts).
QString deleteProgressText(int deleted, int total, int failed);
}  // namespace offline_library

// The entries the settings hub opens, with the services of `host`'s window.
// The downloads diagnostics "Debug Descargas" (the local downloads tools).
void openLocalDownloadsTools(QWidget* host);
// The page "Canciones / Verificacion".
void openOfflineLibrary(QWidget* host);
// The verification dialog over the current screen.
void openDownloadVerification(QWidget* host);
