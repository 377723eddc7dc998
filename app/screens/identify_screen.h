#pragma once
#include "presentation/identify_controller.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVariantAnimation;
class IdentifyStageView;
class FoundSongsHistoryView;

// The song identification page: three tabs ("Reconocer", the test mode and
// the history); recording starts as soon as the page is built. Closing the
// page (its route removed, the widget destroyed) ends a recording in
// progress and deletes its file; a run still waiting then changes nothing.
class IdentifyScreen : public QWidget {
    Q_OBJECT
public:
    explicit IdentifyScreen(QWidget* parent = nullptr);
    explicit IdentifyScreen(IdentifyHooks hooks, QWidget* parent = nullptr);
    ~IdentifyScreen() override;

    IdentifyController* controller() const { return m_controller; }
    QTabBar* tabs() const { return m_tabs; }
    // The wrong-identification dialog for `candidate`; ends when it closes.
    QCoro::Task<void> _openWrongIdentificationReport(IdentifyCandidate candidate);
    // Opens the search page on the detected title or artist.
    QCoro::Task<void> _openSearchFallback();
    // Removes this page's route (or hides it when it has none).
    void closePage();

    // Pushes a new identification page on the navigator of `context`.
    static IdentifyScreen* open(QWidget* context);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void showHistoryWhenReady();

    IdentifyController* m_controller = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    IdentifyStageView* m_mainStage = nullptr;
    QStackedWidget* m_betaPages = nullptr;
    IdentifyStageView* m_betaStage = nullptr;
    QStackedWidget* m_historyPages = nullptr;
    QPointer<FoundSongsHistoryView> m_history;
};

// One tab's view of the shared stage, rebuilt from the controller's fields
// whenever they change; a stage change cross-fades in.
class IdentifyStageView : public QWidget {
    Q_OBJECT
public:
    IdentifyStageView(IdentifyController* controller, IdentifyScreen* screen, QWidget* parent = nullptr);
    // The widget of the current view (for tests).
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* _buildListening();
    QWidget* _buildProcessing();
    QWidget* _buildResult();
    QWidget* _buildMissingResult();
    QWidget* _buildError();
    QWidget* _buildOtherCandidates();
    QWidget* _buildCandidateList(const IdentifyCandidate& candidate);
    QPushButton* _candidateActionButton(const QColor& color, const QString& icon, std::function<void()> action,
                                        const QString& tooltip);
    QWidget* _infoChip(const QString& icon, const QString& text);

    IdentifyController* m_controller;
    IdentifyScreen* m_screen;
    QWidget* m_scrollHost = nullptr;
    QWidget* m_content = nullptr;
    std::optional<IdentifyState> m_shownState;
    QVariantAnimation* m_pulse = nullptr;
};
