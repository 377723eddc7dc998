#pragma once
#include "auth/onboarding_bubble_cloud.h"
#include "auth/onboarding_welcome.h"
#include "platform/json.h"
#include "servicios/vexa_services.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QStackedLayout;
class QStackedWidget;
class QVariantAnimation;
class Route;
enum class AudioQualityPreference;

// The six-step taste onboarding: welcome, artists, genres, an optional
// outside-playlist import, the accent colour and this device's visibility
// and download quality. It loads the stored taste profile with a ranked
// catalogue, saves the chosen ids (in the order they were chosen) with the
// colour and the switch, then applies the colour and the two settings
// locally and calls onComplete. It never leaves by itself: whoever opened
// it replaces or closes it.
class MusicOnboardingScreen : public QWidget {
    Q_OBJECT
public:
    enum class Kind { artists, genres };
    enum Step { welcome = 0, artistsStep, genresStep, importStep, colourStep, deviceStep };

    // What the screen calls outside itself; tests may replace single calls.
    struct Calls {
        // Shows the imported songs over the onboarding and completes when the
        // user has closed them.
        std::function<QCoro::Task<void>(QWidget* context, Json canciones)> showImportResults;
        static Calls forApp();
    };

    MusicOnboardingScreen(QString userId, std::function<void()> onComplete, QWidget* parent = nullptr);
    MusicOnboardingScreen(QString userId, QString displayName, std::function<void()> onComplete,
                          Calls calls = Calls::forApp(), QWidget* parent = nullptr);
    ~MusicOnboardingScreen() override;

    // Opens the onboarding again over the app (the settings' "welcome
    // again"): a full-window page on the navigator of `context`, closed
    // after a successful save, then `afterSave` runs. Null when there is no
    // navigator.
    static Route* openOver(QWidget* context, const QString& userId, const QString& displayName,
                           std::function<void()> afterSave = {});

    // The poll interval of the playlist import (2 s); tests shorten it.
    static void setImportPollIntervalForTests(int ms);
    static int importPollInterval();

    QString userId() const { return m_userId; }
    // What the last step runs once the profile is saved.
    void complete();

    // State, for tests.
    int step() const { return m_step; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    QString error() const { return m_error; }
    const QList<qint64>& selectedIds(Kind kind) const { return kind == Kind::artists ? m_artistIds : m_genreIds; }
    const QList<Json>& loaded(Kind kind) const { return kind == Kind::artists ? m_artists : m_genres; }
    const QList<Json>& results(Kind kind) const { return kind == Kind::artists ? m_artistResults : m_genreResults; }
    bool isSearching(Kind kind) const { return kind == Kind::artists ? m_searchingArtists : m_searchingGenres; }
    QList<Json> cloudItems(Kind kind) const;
    bool useRecommendedArtists() const { return m_useRecommended; }
    std::optional<QColor> uiColor() const { return m_uiColor; }
    bool remoteReceiverEnabled() const { return m_remoteReceiver; }
    AudioQualityPreference downloadQuality() const { return m_quality; }
    bool isImporting() const { return m_importing; }
    QString importMessage() const { return m_importMessage; }
    int importPollsSent() const { return m_pollsSent; }
    QString noticeText() const;
    bool noticeHasRetry() const;
    bool searchTimerActive(Kind kind) const;

    // Widgets, for tests and screenshots.
    QPushButton* nextButton() const { return m_next; }
    QPushButton* backButton() const { return m_back; }
    // Opened over the app (not as the gate's first view): a "Volver" at the
    // head of the page leaves it, as Escape does. Null until shown.
    QToolButton* leaveButton() const { return m_leave; }
    void showLeaveControl();
    QPushButton* retryLoadButton() const { return m_retryLoad; }
    QPushButton* noticeRetryButton() const { return m_noticeRetry; }
    QLineEdit* searchBox(Kind kind) const { return kind == Kind::artists ? m_artistSearch : m_genreSearch; }
    OnboardingBubbleCloud* cloud(Kind kind) const { return kind == Kind::artists ? m_artistCloud : m_genreCloud; }
    QCheckBox* recommendedSwitch() const { return m_recommended; }
    QLineEdit* linkField() const { return m_link; }
    QPushButton* importButton() const { return m_importButton; }
    QList<QAbstractButton*> colourTiles() const { return m_tiles; }
    QCheckBox* visibilitySwitch() const { return m_visibility; }
    QComboBox* qualityBox() const { return m_qualityBox; }
    OnboardingWelcome* welcomeCard() const { return m_welcome; }
    QLabel* headerPill() const { return m_pill; }
    QProgressBar* progressBar() const { return m_progress; }
    QWidget* currentPage() const;

    // The steps' actions (what the buttons run).
    QCoro::Task<void> load();
    QCoro::Task<void> save();
    void nextStep();
    void previousStep();
    void toggle(Kind kind, const Json& item);
    void setRecommendedArtists(bool on);
    QCoro::Task<void> importPlaylist();
    // One poll answer of the running import; answers older than one already
    // applied are ignored.
    void applyPollAnswer(int importGeneration, int poll, const std::optional<Json>& audit);
    int importGeneration() const { return m_importGeneration; }

Q_SIGNALS:
    void loadFinished();
    void saveFinished(bool ok);
    void searchApplied(MusicOnboardingScreen::Kind kind);
    void searchFailed(MusicOnboardingScreen::Kind kind);
    void importFinished();
    void importResultsShown();
    void stepChanged(int step);
    void noticeChanged();
    void accentAppliedBeforeComplete();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildUi();
    QWidget* buildArtistCard(Kind kind);
    QWidget* buildImportCard();
    QWidget* buildColourCard();
    QWidget* buildDeviceCard();
    void refresh();
    void refreshCloud(Kind kind);
    void refreshColourTiles();
    void refreshDevice();
    void refreshImport();
    void showStep(bool animate);
    void applySizeClass();
    void onQueryChanged(Kind kind, const QString& text);
    void scheduleSearch(Kind kind, const QString& query);
    QCoro::Task<void> search(Kind kind, QString query);
    void showNotice(const QString& text, bool withRetry);
    void hideNotice();
    void finishImport(const std::optional<Json>& audit, bool outOfPolls = false);
    bool reducedEffects() const;
    bool canFinish() const;

    QString m_userId;
    QString m_displayName;
    std::function<void()> m_onComplete;
    Calls m_calls;
    std::shared_ptr<VexaService> m_service;

    int m_step = 0;
    bool m_loading = true;
    bool m_saving = false;
    QString m_error;
    QList<qint64> m_artistIds, m_genreIds;
    QList<Json> m_artists, m_genres, m_artistResults, m_genreResults;
    QString m_artistQuery, m_genreQuery;
    QTimer m_artistTimer, m_genreTimer;
    int m_artistGeneration = 0, m_genreGeneration = 0;
    bool m_searchingArtists = false, m_searchingGenres = false;
    bool m_useRecommended = false;
    bool m_importing = false;
    QString m_importMessage;
    int m_importGeneration = 0;
    int m_pollsSent = 0;
    int m_lastAppliedPoll = 0;
    std::optional<Json> m_lastAudit;
    QTimer m_pollTimer;
    QString m_auditId;
    std::optional<QColor> m_uiColor;
    AudioQualityPreference m_quality;
    bool m_remoteReceiver = false;

    // Widgets.
    QStackedLayout* m_pages = nullptr;
    QWidget* m_shell = nullptr;
    QWidget* m_spinnerPage = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retryLoad = nullptr;
    QWidget* m_column = nullptr;
    QLabel* m_pill = nullptr;
    QLabel* m_stepLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QStackedWidget* m_cards = nullptr;
    QWidget* m_welcomeHolder = nullptr;
    QPointer<OnboardingWelcome> m_welcome;
    QWidget* m_noticeBar = nullptr;
    QLabel* m_noticeLabel = nullptr;
    QPushButton* m_noticeRetry = nullptr;
    QPushButton* m_noticeClose = nullptr;
    QTimer m_noticeTimer;
    QHBoxLayout* m_buttonRow = nullptr;
    QHBoxLayout* m_header = nullptr;
    QToolButton* m_leave = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QLineEdit* m_artistSearch = nullptr;
    QLineEdit* m_genreSearch = nullptr;
    QLabel* m_artistCounts = nullptr;
    QLabel* m_genreCounts = nullptr;
    QLabel* m_artistHint = nullptr;
    QLabel* m_genreHint = nullptr;
    QLabel* m_artistSpinner = nullptr;
    QLabel* m_genreSpinner = nullptr;
    QStackedWidget* m_artistArea = nullptr;
    QStackedWidget* m_genreArea = nullptr;
    OnboardingBubbleCloud* m_artistCloud = nullptr;
    OnboardingBubbleCloud* m_genreCloud = nullptr;
    QCheckBox* m_recommended = nullptr;
    QLineEdit* m_link = nullptr;
    QPushButton* m_importButton = nullptr;
    QLabel* m_importNote = nullptr;
    QList<QAbstractButton*> m_tiles;
    QLabel* m_heroBadge = nullptr;
    QLabel* m_heroText = nullptr;
    QWidget* m_hero = nullptr;
    QCheckBox* m_visibility = nullptr;
    QComboBox* m_qualityBox = nullptr;
    QVariantAnimation* m_cardMove = nullptr;
    bool m_compact = false;
    bool m_veryCompact = false;
};
