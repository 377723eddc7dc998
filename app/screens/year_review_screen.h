#pragma once
#include "platform/json.h"
#include "screens/year_review/review_stories.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QMenu;
class ReviewPauses;
class ReviewSnippets;
class ReviewStoryView;
class ReviewProgressSegments;
class ReviewNowPlayingPill;
class ReviewIntroOverlay;
class Route;

// The listener's yearly review, pushed as a full page by the home screen: a
// sequence of painted story pages built from the year's summary, snippets
// of the pages' songs, a menu to see another year, and the export of the
// year as a video that is saved and handed to a share dialog with its link.
class YearReviewScreen : public QWidget {
    Q_OBJECT
public:
    // How long the export may poll the render before it gives up.
    static constexpr qint64 kExportDeadlineMs = 5 * 60 * 1000;
    static constexpr int kPollMs = 2000;
    static constexpr int kIntroMs = 2100;

    YearReviewScreen(QString userId, Json summary, QList<int> availableYears, std::optional<Json> previousSummary,
                     QWidget* parent = nullptr);
    ~YearReviewScreen() override;

    QString userId() const { return m_userId; }
    const Json& summary() const { return m_summary; }
    const QList<int>& availableYears() const { return m_years; }
    const std::optional<Json>& previousSummary() const { return m_previous; }
    // The year shown: the summary's `anio`, else this calendar year.
    int shownYear() const;
    // The pages, computed afresh from the current summaries.
    QList<ReviewStory> stories() const;
    int pageIndex() const { return m_pageIndex; }

    // Left of the first page closes; past the last page starts the export.
    void goTo(int index);
    QCoro::Task<void> loadYear(int year);
    QCoro::Task<void> share();
    // Closes the review (the close button, Escape, Left on the first page).
    void closeReview();

    bool loadingYear() const { return m_loadingYear; }
    bool exporting() const { return m_exporting; }
    int exportProgress() const { return m_exportProgress; }
    QString exportStage() const { return m_exportStage; }
    bool isOpen() const { return m_open; }

    ReviewStoryView* storyView() const { return m_view; }
    ReviewSnippets* snippets() const { return m_snippets; }
    ReviewPauses* pauses() const { return m_pauses; }
    QToolButton* closeButton() const { return m_close; }
    QToolButton* yearButton() const { return m_yearButton; }
    QToolButton* audioButton() const { return m_audioButton; }
    QPushButton* shareButton() const { return m_share; }
    QMenu* yearMenu() const { return m_yearMenu; }
    QWidget* exportOverlay() const { return m_overlay; }
    QWidget* nowPlayingPill() const;
    QWidget* introOverlay() const;
    QLabel* hintLabel() const { return m_hint; }
    // Kept for callers of the earlier screen: the close button.
    QToolButton* backButton() const { return m_close; }

Q_SIGNALS:
    void exportFinished();
    void yearLoaded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onPageChanged(int index);
    void refreshControls();
    void refreshOverlay();
    void layoutChildren();
    void rebuildYearMenu();
    void shutDown();
    void showMessage(const QString& text);

    QString m_userId;
    Json m_summary;
    QList<int> m_years;
    std::optional<Json> m_previous;
    int m_pageIndex = 0;
    bool m_open = true;
    bool m_loadingYear = false;
    bool m_exporting = false;
    int m_exportProgress = 0;
    QString m_exportStage;

    ReviewPauses* m_pauses = nullptr;
    ReviewSnippets* m_snippets = nullptr;
    ReviewStoryView* m_view = nullptr;
    ReviewProgressSegments* m_segments = nullptr;
    QToolButton* m_close = nullptr;
    QToolButton* m_yearButton = nullptr;
    QMenu* m_yearMenu = nullptr;
    QToolButton* m_audioButton = nullptr;
    QPushButton* m_share = nullptr;
    QLabel* m_hint = nullptr;
    ReviewNowPlayingPill* m_pill = nullptr;
    QWidget* m_overlay = nullptr;
    QLabel* m_overlayStage = nullptr;
    QLabel* m_overlayPercent = nullptr;
    QProgressBar* m_overlayBar = nullptr;
    ReviewIntroOverlay* m_intro = nullptr;
    QPoint m_pressAt;
    bool m_pressed = false;
};
