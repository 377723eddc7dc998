/*
 * Shows the yearly review as pages with song snippets, a year menu and a video export. Clicks,
 * drags, arrow keys and the final button all go through goTo, which turns a page, closes before
 * the first one or starts the export past the last. The summary, previous summary and page index
 * are the shared state; stories() is rebuilt from them, and refreshControls and layoutChildren
 * carry changes to the widgets. Loading a year and exporting are coroutines that can outlive the
 * screen, so after waiting they check a QPointer, and m_open where closing matters, before going
 * on.
 */
#include "screens/year_review_screen.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "screens/year_review/review_pauses.h"
#include "screens/year_review/review_snippets.h"
#include "screens/year_review/review_story_view.h"
#include "screens/year_review/review_widgets.h"
#include "services/social_sharing_service.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "utils/user_error_message.h"
#include "widgets/app_dialog_card.h"
#include "widgets/plain_text.h"
#include "widgets/snack_bar_host.h"

#include <QActionGroup>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString kShareFallback = QStringLiteral("No se pudo compartir el video. Inténtalo de nuevo.");

// One service instance is shared by all calls here; coroutines hold their own shared_ptr to it.
std::shared_ptr<SocialSharingService> social() {
    static auto s = std::make_shared<SocialSharingService>();
    return s;
}
// Both arguments are taken by value so they live in the coroutine frame until the call ends.
QCoro::Task<Result<Json>> playableOf(std::shared_ptr<SocialSharingService> s, Json song) {
    co_return co_await s->playableSong(std::move(song));
}
int calendarYear() { return Clock::nowUtc().toLocalTime().date().year(); }

// Entries that are not numbers are skipped and floats are truncated, so 2023.0 becomes 2023. The
// order of the answer is kept, and a missing or malformed list gives an empty one.
QList<int> yearsOf(const Json& answer) {
    QList<int> out;
    if (!answer.is_object() || !answer.contains("aniosDisponibles") || !answer["aniosDisponibles"].is_array()) return out;
    for (const Json& v : answer["aniosDisponibles"])
        if (v.is_number()) out.push_back(v.is_number_float() ? int(v.get<double>()) : int(v.get<qint64>()));
    return out;
}

QToolButton* roundButton(QWidget* parent, const QString& icon, const QString& name) {
    auto* b = new QToolButton(parent);
    b->setIcon(AppIcons::icon(icon, Qt::white, 22));
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(40, 40);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,0.28);border:2px solid transparent;border-radius:20px;color:white;}"
                                    "QToolButton:hover{background:rgba(255,255,255,0.18);}"
                                    "QToolButton:focus{border:2px solid #ffbe0b;}"
                                    "QToolButton:disabled{color:rgba(255,255,255,0.6);}"
                                    "QToolButton::menu-indicator{image:none;}"));
    return b;
}

// The settings service wins when it is registered; economy mode decides only without it.
bool reducedEffectsFor(const QWidget* w) {
    if (auto settings = ServiceRegistry::of(w).get<SettingsNotifier>()) return settings->reduceVisualEffects();
    return WindowLayoutModeController::isEconomyMode();
}
}  // namespace

// A summary that is not an object becomes an empty one, which lets the rest of the class look up
// keys without testing the type first. The children are built before the first refreshControls,
// because that call touches the view, snippets, segments, buttons and hint together.
YearReviewScreen::YearReviewScreen(QString userId, Json summary, QList<int> availableYears,
                                   std::optional<Json> previousSummary, QWidget* parent)
    : QWidget(parent),
      m_userId(std::move(userId)),
      m_summary(summary.is_object() ? std::move(summary) : Json::object()),
      m_years(std::move(availableYears)),
      m_previous(std::move(previousSummary)) {
    setObjectName(QStringLiteral("yearReview"));
    setAccessibleName(QStringLiteral("Tu año en música"));
    // A QWidget subclass needs this attribute for its style sheet background to be painted.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("YearReviewScreen{background:black;}"));
    setFocusPolicy(Qt::StrongFocus);
    if (m_previous && !m_previous->is_object()) m_previous.reset();

    m_pauses = new ReviewPauses(this);
    // The song callback rebuilds the stories on each call, so after loadYear it answers with the
    // new year's songs. An index out of range gives an empty list.
    m_snippets = new ReviewSnippets(
        m_pauses, [](Json song) { return playableOf(social(), std::move(song)); },
        [this](int index) {
            const QList<ReviewStory> s = stories();
            return index >= 0 && index < s.size() ? s[index].songs : QList<Json>();
        },
        this);

    m_view = new ReviewStoryView(this);
    m_view->setStories(stories());
    m_view->installEventFilter(this);
    // On the last page the next index equals the page count, which goTo treats as a request to
    // share.
    connect(m_view, &ReviewStoryView::finalButtonClicked, this, [this] { goTo(m_pageIndex + 1); });

    m_segments = new ReviewProgressSegments(this);
    m_close = roundButton(this, QStringLiteral("close"), QStringLiteral("Cerrar"));
    connect(m_close, &QToolButton::clicked, this, &YearReviewScreen::closeReview);

    m_yearButton = new QToolButton(this);
    m_yearButton->setObjectName(QStringLiteral("reviewYear"));
    m_yearButton->setToolTip(QStringLiteral("Ver otro año"));
    m_yearButton->setCursor(Qt::PointingHandCursor);
    m_yearButton->setFixedHeight(40);
    m_yearButton->setPopupMode(QToolButton::InstantPopup);
    m_yearButton->setFocusPolicy(Qt::StrongFocus);
    m_yearButton->setStyleSheet(QStringLiteral(
        "QToolButton{background:rgba(0,0,0,0.28);border:2px solid transparent;border-radius:20px;color:white;font-weight:800;font-size:15px;"
        "padding:0 16px;}QToolButton:focus{border:2px solid #ffbe0b;}QToolButton::menu-indicator{image:none;}"));
    m_yearMenu = new QMenu(m_yearButton);
    m_yearButton->setMenu(m_yearMenu);

    m_audioButton = roundButton(this, QStringLiteral("volume-high"), QStringLiteral("Silenciar fragmentos"));
    // The icon is not changed here; audioEnabledChanged brings refreshControls, so the button
    // follows the real audio state.
    connect(m_audioButton, &QToolButton::clicked, this, [this] { m_snippets->toggle(m_pageIndex); });
    connect(m_snippets, &ReviewSnippets::audioEnabledChanged, this, &YearReviewScreen::refreshControls);

    m_share = new QPushButton(AppIcons::icon(QStringLiteral("share-variant"), QColor(0x11, 0x11, 0x11), 18),
                              QStringLiteral("Compartir"), this);
    m_share->setObjectName(QStringLiteral("reviewShare"));
    m_share->setAccessibleName(QStringLiteral("Compartir"));
    m_share->setCursor(Qt::PointingHandCursor);
    m_share->setFixedHeight(40);
    m_share->setStyleSheet(QStringLiteral(
        "QPushButton{background:white;color:#111;border:2px solid transparent;border-radius:20px;padding:0 16px;font-weight:800;font-size:14px;}"
        "QPushButton:focus{border:2px solid #ffbe0b;}"));
    connect(m_share, &QPushButton::clicked, this, [this] { detach(share()); });

    m_hint = new QLabel(this);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.72);font-size:13px;font-weight:600;"));

    m_pill = new ReviewNowPlayingPill(this);
    connect(m_snippets, &ReviewSnippets::nowPlayingChanged, this, [this] {
        // setSong raises the pill above its siblings, so layoutChildren must follow to put the
        // export overlay and the intro back on top.
        m_pill->setSong(m_snippets->nowPlaying());
        layoutChildren();
    });

    // The export overlay: dims everything and takes the pointer.
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("reviewExportOverlay"));
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    m_overlay->setStyleSheet(QStringLiteral("#reviewExportOverlay{background:rgba(0,0,0,0.78);}"));
    {
        auto* outer = new QVBoxLayout(m_overlay);
        auto* card = new QWidget(m_overlay);
        card->setObjectName(QStringLiteral("reviewExportCard"));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setFixedWidth(330);
        card->setStyleSheet(QStringLiteral("#reviewExportCard{background:#15161c;border-radius:22px;}"
                                           "QLabel{color:white;}"));
        auto* col = new QVBoxLayout(card);
        col->setContentsMargins(24, 24, 24, 22);
        col->setSpacing(12);
        auto* icon = new QLabel(card);
        icon->setPixmap(AppIcons::pixmap(QStringLiteral("television"), AppColors::primary, 44, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        auto* title = new QLabel(QStringLiteral("Creando tu video"), card);
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(QStringLiteral("font-size:21px;font-weight:900;"));
        m_overlayStage = plain_text::label(new QLabel(card));
        m_overlayStage->setAlignment(Qt::AlignCenter);
        m_overlayStage->setWordWrap(true);
        m_overlayStage->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.8);font-size:14px;"));
        m_overlayBar = new QProgressBar(card);
        m_overlayBar->setTextVisible(false);
        m_overlayBar->setFixedHeight(6);
        m_overlayBar->setAccessibleName(QStringLiteral("Progreso del video"));
        m_overlayPercent = new QLabel(card);
        m_overlayPercent->setAlignment(Qt::AlignCenter);
        m_overlayPercent->setStyleSheet(QStringLiteral("font-size:13px;font-weight:700;"));
        col->addWidget(icon);
        col->addWidget(title);
        col->addWidget(m_overlayStage);
        col->addWidget(m_overlayBar);
        col->addWidget(m_overlayPercent);
        outer->addStretch();
        outer->addWidget(card, 0, Qt::AlignHCenter);
        outer->addStretch();
    }
    m_overlay->hide();

    // Created last, so it starts above all its siblings; layoutChildren and refreshOverlay keep it
    // there.
    m_intro = new ReviewIntroOverlay(this);

    rebuildYearMenu();
    refreshControls();
    // Left and Right page the review whichever control holds the focus
    // (after the year menu or the mute button, buttons would move the
    // focus with them instead).
    for (QWidget* w : findChildren<QWidget*>())
        if (w != m_view && !w->isWindow()) w->installEventFilter(this);

    // Opening: the seen mark, then the snippets (main playback pauses first).
    const int year = shownYear();
    // The lambda captures nothing and gets its values as parameters, because those are copied into
    // the coroutine frame while captures would vanish with the temporary lambda. Without a pointer
    // to the screen, the mark can finish after it closes.
    detach([](std::shared_ptr<SocialSharingService> s, QString user, int year) -> QCoro::Task<void> {
        co_await s->markAnnualSeen(user, year);
    }(social(), m_userId, year));
    // The page is passed as a callback, so it can be read when needed, not frozen at the opening
    // page.
    detach(m_snippets->prepare([this] { return m_pageIndex; }));
}

// Covers a screen destroyed without closeReview; after a normal close the m_open test makes this a
// no-op.
YearReviewScreen::~YearReviewScreen() { shutDown(); }

int YearReviewScreen::shownYear() const { return review_stories::yearOf(m_summary, calendarYear()); }

QList<ReviewStory> YearReviewScreen::stories() const {
    return review_stories::build(m_summary, m_previous, calendarYear());
}

QWidget* YearReviewScreen::nowPlayingPill() const { return m_pill; }
QWidget* YearReviewScreen::introOverlay() const { return m_intro; }

void YearReviewScreen::shutDown() {
    if (!m_open) return;
    // Cleared before the snippets close, so anything that runs during the close already sees the
    // screen as shut.
    m_open = false;
    m_snippets->close();
}

void YearReviewScreen::closeReview() {
    if (!m_open) return;
    shutDown();
    QPointer<YearReviewScreen> self(this);
    // Removed after the event that asked for it.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        AppNavigator* nav = AppNavigator::of(self);
        Route* route = nav ? nav->routeOf(self) : nullptr;
        // Without a navigator route there is nothing to remove, so the screen only hides.
        if (route) nav->removeRoute(route);
        else self->hide();
    });
}

// With 6 pages, indices 0 to 5 turn the page, 6 starts the export and -1 closes the review. Asking
// for the page already shown does nothing, so its scene and snippet are not restarted.
void YearReviewScreen::goTo(int index) {
    if (index < 0) {
        closeReview();
        return;
    }
    const int n = int(m_view->stories().size());
    if (index < n) {
        if (index == m_pageIndex) return;
        m_view->showPage(index);
        onPageChanged(index);
        return;
    }
    detach(share());
}

void YearReviewScreen::onPageChanged(int index) {
    // Set first, because refreshControls reads it for the segments and the hint.
    m_pageIndex = index;
    m_view->restartScene();
    refreshControls();
    layoutChildren();
    if (m_open) detach(m_snippets->playForStory(index));
}

// Replaces the shown review with another year's. The old one stays on screen until a usable answer
// arrives, and stays for good if none does. Calls made while a load is running, or after closing,
// return at once.
QCoro::Task<void> YearReviewScreen::loadYear(int year) {
    if (m_loadingYear || !m_open) co_return;
    // Only a numeric year in the summary can prove that the requested year is already shown.
    // Without one the load goes ahead, even if the button displays the same year. The pointer into
    // m_summary is used only before the first wait.
    const Json* anio = m_summary.contains("anio") ? &m_summary["anio"] : nullptr;
    if (anio && anio->is_number() && review_stories::yearOf(m_summary, 0) == year) co_return;
    QPointer<YearReviewScreen> self(this);
    // Set before the first wait, so a second pick from the menu is turned away while this one is
    // pending.
    m_loadingYear = true;
    refreshControls();
    co_await m_snippets->interrupt();
    // The screen may be deleted during a wait, so self is tested before any member is touched.
    if (!self) co_return;
    const auto answer = co_await social()->annualSummary(m_userId, year);
    if (!self) co_return;
    if (!m_open) {
        // Closed but not yet deleted: the flag is released and the answer dropped without touching
        // the widgets.
        m_loadingYear = false;
        co_return;
    }
    if (!answer) {
        // A failure is only logged; control falls to the shared ending below, which unlocks the
        // year button.
        VWARN << "No se pudo abrir el resumen de " << year << ": " << answer.error();
    } else if (answer->value("disponible", Json()) == Json(true) && answer->contains("resumen") &&
               (*answer)["resumen"].is_object()) {
        m_summary = (*answer)["resumen"];
        // Dropped first, so an answer without a previous summary is not compared with the one from
        // the year shown before.
        m_previous.reset();
        if (answer->contains("resumenAnterior") && (*answer)["resumenAnterior"].is_object())
            m_previous = (*answer)["resumenAnterior"];
        m_years = yearsOf(*answer);
        // Reset before the refresh below, since the old index may lie past the end of the new
        // stories.
        m_pageIndex = 0;
        m_view->setStories(stories());
        m_view->showPage(0);
        m_view->restartScene();
        // Must be cleared before refreshControls, which would otherwise keep the button disabled
        // and showing the dots.
        m_loadingYear = false;
        rebuildYearMenu();
        refreshControls();
        layoutChildren();
        detach([](std::shared_ptr<SocialSharingService> s, QString user, int year) -> QCoro::Task<void> {
            co_await s->markAnnualSeen(user, year);
        }(social(), m_userId, year));
        // Emitted before the snippet starts, so listeners do not wait for audio. The return below
        // skips the shared ending, which would emit it again.
        Q_EMIT yearLoaded();
        co_await m_snippets->playForStory(0);
        co_return;
    }
    // Reached when the request failed or the year was not available. The signal below is sent then
    // too, so it means the attempt has ended, not that the year changed.
    if (self && m_open) {
        m_loadingYear = false;
        refreshControls();
    }
    if (self) Q_EMIT yearLoaded();
}

// Runs the export in steps: start the render, poll it, download the file, create a link, then copy
// and show it. A failed step stores its message and breaks out to the common report at the end; a
// closed screen ends the coroutine silently. Only one export runs at a time.
QCoro::Task<void> YearReviewScreen::share() {
    if (m_exporting || !m_open) co_return;
    QPointer<YearReviewScreen> self(this);
    // Year and user are fixed here, so the whole export stays on one year even if the shown
    // summary changes meanwhile.
    const int year = shownYear();
    const QString user = m_userId;
    auto s = social();
    m_exporting = true;
    // Starts at 1, not 0, because refreshOverlay shows 0 as a busy bar without a value.
    m_exportProgress = 1;
    m_exportStage = QStringLiteral("Preparando tu historia...");
    refreshOverlay();
    // Taken before the start request, so the time that request needs counts towards the limit.
    const qint64 deadline = Clock::nowMs() + kExportDeadlineMs;
    QString failure;
    bool done = false;
    // The loop body runs once; it exists so that break can jump from any step to the report after
    // it.
    do {
        Result<Json> status = co_await s->startAnnualVideo(user, year);
        if (!self || !m_open) co_return;
        if (!status) {
            failure = status.error();
            break;
        }
        Json st = *status;
        // A video that is already ready skips this loop and goes straight to the download. The
        // limit is tested at the top of each round, so a round in progress can run past it.
        while (json::text(st.value("status", Json())) == QLatin1String("rendering")) {
            if (Clock::nowMs() >= deadline) {
                // The render never finished: the general sentence, not the slow-server one.
                failure = QStringLiteral("No se pudo crear el video");
                break;
            }
            // A missing or unreadable progress counts as 1, which keeps the bar out of its busy
            // state.
            m_exportProgress = int(json::toInt(st.value("progress", Json())).value_or(1));
            const QString stage = json::text(st.value("stage", Json()));
            m_exportStage = stage.isEmpty() ? QStringLiteral("Creando video...") : stage;
            refreshOverlay();
            co_await m_pauses->wait(kPollMs);
            if (!self || !m_open) co_return;
            Result<Json> next = co_await s->annualVideoStatus(user, year);
            if (!self || !m_open) co_return;
            if (!next) {
                failure = next.error();
                break;
            }
            st = *next;
        }
        // The breaks in the polling loop leave only that loop, so a stored failure has to be
        // passed on here.
        if (!failure.isEmpty()) break;
        // A status other than rendering or ready ends the export, with the server's own error text
        // when it sent one.
        if (json::text(st.value("status", Json())) != QLatin1String("ready")) {
            const QString error = json::text(st.value("error", Json()));
            failure = error.isEmpty() ? QStringLiteral("No se pudo crear el video") : error;
            break;
        }
        m_exportProgress = 100;
        m_exportStage = QStringLiteral("Descargando video...");
        refreshOverlay();
        Result<QString> file = co_await s->downloadAnnualVideo(user, year);
        if (!self || !m_open) co_return;
        if (!file) {
            failure = file.error();
            break;
        }
        m_exportStage = QStringLiteral("Creando enlace seguro...");
        refreshOverlay();
        SocialSharingService::ShareOptions options;
        options.year = year;
        // The reference is the user id alone as a JSON string; the year travels in the options.
        const Json reference(user.toStdString());
        Result<Json> link = co_await s->createShare(reference, QStringLiteral("resumen_anual"), user, options);
        if (!self || !m_open) co_return;
        if (!link) {
            failure = link.error();
            break;
        }
        QString url;
        if (link->contains("enlace") && (*link)["enlace"].is_object())
            url = json::text((*link)["enlace"].value("url", Json()));
        // An answer without a usable address fails the export, even though the video has already
        // been downloaded.
        if (url.trimmed().isEmpty()) {
            failure = QStringLiteral("El servidor no generó el enlace seguro");
            break;
        }
        // The link is on the clipboard before the dialog opens, so it stays
        // copied whatever the listener does there.
        QGuiApplication::clipboard()->setText(url);
        const QString text = QStringLiteral("Así fue mi ") + QString::number(year) + QStringLiteral(" en Vexa Rodiz 🎵\n") + url;
        AppNavigator* nav = AppNavigator::of(this);
        // Without a navigator the dialog is skipped and the export still counts as done, since the
        // link is already copied.
        if (nav) {
            auto* card = new AppDialogCard(QStringLiteral("Compartir tu año"), QStringLiteral("share-variant"));
            card->setObjectName(QStringLiteral("reviewShareDialog"));
            card->addText(text, 14);
            QLabel* fileLabel = card->addText(QStringLiteral("Video: ") + QFileInfo(*file).fileName(), 13);
            fileLabel->setToolTip(plain_text::toolTip(*file));
            card->addText(QStringLiteral("El enlace ya está copiado."), 12);
            const QString folder = QFileInfo(*file).absolutePath();
            QPushButton* open = card->addAction(QStringLiteral("Abrir carpeta"), QVariant(QStringLiteral("folder")));
            open->setAccessibleName(QStringLiteral("Abrir carpeta del video"));
            card->addAction(QStringLiteral("Listo"), QVariant(QStringLiteral("done")), true);
            RouteOptions ro;
            // The coroutine waits here for the dialog's result, so m_exporting stays set and a
            // second export cannot start meanwhile. A result other than "folder" opens nothing.
            const QVariant choice = co_await nav->pushForResult(card, RouteKind::Dialog, ro);
            if (choice.toString() == QLatin1String("folder")) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        }
        // Tests only that the screen still exists; whether it was closed during the dialog is
        // tested after the loop.
        if (!self) co_return;
        done = true;
    } while (false);
    if (!self || !m_open) co_return;
    if (done) showMessage(QStringLiteral("Video compartido. El enlace también quedó copiado."));
    else showMessage(userErrorMessage(failure, kShareFallback));
    // The state is reset before the signal, so a listener can start another export straight away.
    m_exporting = false;
    m_exportProgress = 0;
    m_exportStage.clear();
    refreshOverlay();
    Q_EMIT exportFinished();
}

void YearReviewScreen::showMessage(const QString& text) { showSnackBar(this, text, 4000); }

// Mirrors the export fields into the overlay; call it after each change to them. While exporting,
// the overlay is raised over the controls and the intro over the overlay.
void YearReviewScreen::refreshOverlay() {
    m_overlay->setVisible(m_exporting);
    if (m_exporting) {
        m_overlay->raise();
        m_intro->raise();
    }
    m_overlayStage->setText(m_exportStage);
    if (m_exportProgress > 0) {
        // The fixed range comes first, because the bar may still be in the busy state, where
        // minimum and maximum are both 0.
        m_overlayBar->setRange(0, 100);
        m_overlayBar->setValue(std::clamp(m_exportProgress, 0, 100));
    } else {
        // An empty range is how QProgressBar shows activity without a value.
        m_overlayBar->setRange(0, 0);
    }
    m_overlayPercent->setText(QString::number(m_exportProgress) + QStringLiteral("%"));
}

void YearReviewScreen::rebuildYearMenu() {
    // Clearing deletes the actions the menu owns, and their connections go with them, so
    // rebuilding does not stack up handlers.
    m_yearMenu->clear();
    const int shown = shownYear();
    for (int y : m_years) {
        QAction* a = m_yearMenu->addAction(QStringLiteral("Mi ") + QString::number(y));
        a->setCheckable(true);
        a->setChecked(y == shown);
        connect(a, &QAction::triggered, this, [this, y] { detach(loadYear(y)); });
    }
}

// The single place where page, year, loading and audio state reach the controls. Call it after
// changing one of them, and follow with layoutChildren when the year text may change, since the
// button's width depends on it.
void YearReviewScreen::refreshControls() {
    const int n = int(m_view->stories().size());
    m_segments->setState(n, m_pageIndex);
    m_yearButton->setText(m_loadingYear ? QStringLiteral("…") : QString::number(shownYear()));
    m_yearButton->setAccessibleName(m_loadingYear ? QStringLiteral("Cargando año")
                                                  : QStringLiteral("Ver otro año, ") + QString::number(shownYear()));
    // With fewer than two years there is nothing to switch to.
    m_yearButton->setEnabled(!m_loadingYear && m_years.size() > 1);
    const bool on = m_snippets->audioEnabled();
    m_audioButton->setIcon(AppIcons::icon(on ? QStringLiteral("volume-high") : QStringLiteral("volume-off"), Qt::white, 22));
    m_audioButton->setToolTip(on ? QStringLiteral("Silenciar fragmentos") : QStringLiteral("Activar fragmentos"));
    m_audioButton->setAccessibleName(m_audioButton->toolTip());
    // Also true when there are no pages, because n - 1 is then -1.
    m_hint->setText(m_pageIndex >= n - 1 ? QStringLiteral("Comparte tu historia") : QStringLiteral("Desliza para continuar  ›"));
}

// Places the children by hand and then sets their stacking. It runs on each resize and after
// changes that can alter a button's width or the order of the layers.
void YearReviewScreen::layoutChildren() {
    const int w = width(), h = height();
    m_view->setGeometry(rect());
    m_overlay->setGeometry(rect());
    m_intro->setGeometry(rect());
    m_segments->setGeometry(16, 10, std::max(0, w - 32), 12);
    const int rowY = 30;
    m_close->move(12, rowY);
    m_yearButton->adjustSize();
    // QRect::right() is the last pixel inside, so a 40 px close button at 12 ends at 51 and the
    // year button starts at 61.
    m_yearButton->move(m_close->geometry().right() + 10, rowY);
    m_share->adjustSize();
    // Sized just before, because the audio button is placed from its left edge. At w = 400 and a
    // share width of 120, share sits at 268 and audio at 218.
    m_share->move(w - 12 - m_share->width(), rowY);
    m_audioButton->move(m_share->x() - 10 - m_audioButton->width(), rowY);
    m_view->setInsets(118, 70);
    m_hint->setGeometry(0, h - 48, w, 28);
    // Keeps 16 px free on each side until the maximum applies: w = 360 gives 328 px at x = 16, and
    // w = 800 gives 430 px at x = 185. The pill ends 10 px above the hint.
    const int pw = std::min(ReviewNowPlayingPill::kMaxWidth, w - 32);
    m_pill->setGeometry((w - pw) / 2, h - 48 - 64, pw, 54);
    // Each raise goes above the ones before, so the order of these calls is the stacking order.
    // The intro comes last and covers even a running export.
    m_pill->raise();
    m_segments->raise();
    m_close->raise();
    m_yearButton->raise();
    m_audioButton->raise();
    m_share->raise();
    m_hint->raise();
    if (m_exporting) m_overlay->raise();
    m_intro->raise();
}

void YearReviewScreen::resizeEvent(QResizeEvent*) { layoutChildren(); }

void YearReviewScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Read on each show, so a changed setting takes effect the next time the screen appears.
    const bool reduced = reducedEffectsFor(this);
    m_view->setReducedEffects(reduced);
    m_intro->setReducedEffects(reduced);
    layoutChildren();
    // Focus on the screen itself lets the arrow keys and Escape work before anything is clicked.
    setFocus(Qt::OtherFocusReason);
}

// A click on the right two thirds of a page goes on, on the left third
// back; a horizontal drag pages like a swipe.
bool YearReviewScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys can carry the keypad modifier, as on macOS, so it is ignored. Combinations
        // with Ctrl, Shift or Alt pass through to the focused control.
        if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) && !(key->modifiers() & ~Qt::KeypadModifier)) {
            goTo(m_pageIndex + (key->key() == Qt::Key_Right ? 1 : -1));
            return true;
        }
    }
    // The filter sits on all the controls for the keys above, but the pointer handling below
    // belongs to the page view alone.
    if (watched != m_view) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        // The press only records its position; the release decides between click and drag.
        m_pressAt = e->position().toPoint();
        m_pressed = true;
        return true;
    }
    // A release without a recorded left press, such as one begun on another widget, is not treated
    // as a page turn.
    if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
        auto* e = static_cast<QMouseEvent*>(event);
        m_pressed = false;
        // Pressing at 500 and releasing at 420 gives -80, which goes forward; +80 goes back.
        // Movement of up to 50 px either way still counts as a click.
        const int dx = e->position().toPoint().x() - m_pressAt.x();
        if (std::abs(dx) > 50) {
            // Unlike the Left key, which closes the review from the first page, a backward drag or
            // click there does nothing.
            if (dx < 0) goTo(m_pageIndex + 1);
            else if (m_pageIndex > 0) goTo(m_pageIndex - 1);
        } else if (m_pressAt.x() > m_view->width() / 3) {
            goTo(m_pageIndex + 1);
        } else if (m_pageIndex > 0) {
            goTo(m_pageIndex - 1);
        }
        // Takes the focus back from a button used earlier, so the keys keep reaching the screen.
        setFocus(Qt::MouseFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Handles keys when the screen itself has the focus, because the event filter is installed on its
// children only. Escape pressed in a child arrives here if that child does not use it.
void YearReviewScreen::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left: goTo(m_pageIndex - 1); return;
        case Qt::Key_Right: goTo(m_pageIndex + 1); return;
        case Qt::Key_Escape: closeReview(); return;
        default: QWidget::keyPressEvent(event);
    }
}
