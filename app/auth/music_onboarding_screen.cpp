/*
 * Runs a setup wizard that goes from a welcome card through artists, genres, playlist import,
 * accent colour and device settings, then stores the choices on the service and in the local
 * settings. The screen's members hold the state: handlers change them, and the refresh functions
 * copy them back into the widgets. Construction builds the widgets, shows the welcome step and
 * starts load(), so the profile arrives while the user is still reading. Network work runs in
 * detached coroutines that hold a QPointer to the screen and check it after waiting, before
 * touching members. Searches and imports also carry a generation number, so an answer that has
 * been overtaken is dropped.
 */
#include "auth/music_onboarding_screen.h"

#include "auth/onboarding_rules.h"
#include "auth/onboarding_welcome.h"
#include "screens/page_back_button.h"
#include "widgets/accessible_names.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "domain/app_preference_enums.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "screens/spotify_playlist_screen.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_json_helpers.h"
#include "theme/accent_palette.h"
#include "theme/app_color_notifier.h"
#include "theme/app_icons.h"
#include "widgets/plain_text.h"
#include "widgets/wrap_row.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace {
// Alpha first, then red, green and blue. The same colour is written as #D7263D in the style sheet
// below, so a change of accent for this screen has to be made in both places.
constexpr QRgb kAccent = 0xFFD7263D;
// Shared by the screens of the process and read when an import starts its poll timer. A new value
// therefore affects imports that begin polling later, not one whose timer is already running.
int g_pollIntervalMs = onboarding::kImportPollMs;

// The strings are UTF-8 bytes with accented letters, so they must be read with QString::fromUtf8,
// as refresh() does.
struct StepText {
    const char* label;
    const char* title;
    const char* subtitle;
};
// The row number is the value of m_step and also the page index in m_cards. Moving a row without
// moving the matching card in buildUi() would put the wrong heading over a card. A missing row
// would leave null pointers.
const StepText kSteps[onboarding::kSteps] = {
    {"Tu historia empieza aquí", "Hoy Vexa Rodiz empieza a conocerte",
     "Prepárate: vamos a construir tu propio universo musical."},
    {"Tu base musical", "Elige los artistas que te representan", "Selecciona por lo menos 10."},
    {"Afinando tu perfil", "Ahora define tus géneros clave", "Esto ayuda a mezclar lo que ya escuchas."},
    {"Tu música", "Empieza con tu música", "Añade una playlist de Spotify si quieres comenzar con tus canciones."},
    {"Identidad visual", "Escoge el color principal de la app", "El color se aplicará desde el primer inicio."},
    {"Último ajuste", "Decide si este dispositivo se mostrará a otros",
     "Si activas esta opción, otros equipos compatibles podrán verlo y solicitar control remoto."},
};

// Rules with a # match object names set in text() and the build functions, so renaming a widget
// there drops its styling without an error. The main button has a transparent 2 px border, which
// lets the focus rule recolour it without changing the button's size.
const char* kStyle = R"(
QWidget#onboardingPage { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #050713, stop:0.5 #0B1024, stop:1 #1B0B2F); }
QLabel { color: white; }
QLabel#pill { background: rgba(215,38,61,0.22); border: 1px solid rgba(215,38,61,0.6); border-radius: 12px; padding: 3px 10px; font-weight: 700; }
QLabel#stepLabel { color: rgba(255,255,255,0.72); }
QLabel#title { font-weight: 800; }
QLabel#subtitle { color: rgba(255,255,255,0.72); }
QLabel#countPill { background: #11162A; border: 1px solid #343B58; border-radius: 12px; padding: 4px 10px; }
QLabel#hint, QLabel#note { color: rgba(255,255,255,0.66); }
QLabel#importMessage { color: #FF8A9A; font-weight: 700; }
QProgressBar { background: #1A2036; border: none; border-radius: 3px; max-height: 6px; }
QProgressBar::chunk { background: #D7263D; border-radius: 3px; }
QLineEdit { background: #11162A; color: white; border: 1px solid #343B58; border-radius: 14px; padding: 9px 12px; }
QLineEdit:focus { border-color: #D7263D; }
QLineEdit:disabled { color: rgba(255,255,255,0.45); }
QPushButton#main { background: #D7263D; color: white; border: 2px solid transparent; border-radius: 18px; padding: 9px 20px; font-weight: 800; }
QPushButton#main:disabled { background: #6B2532; color: rgba(255,255,255,0.6); }
QPushButton#main:focus, QPushButton#outlined:focus { border-color: white; }
QPushButton#outlined { background: transparent; color: white; border: 2px solid #59627C; border-radius: 18px; padding: 10px 21px; font-weight: 700; }
QPushButton#outlined:disabled { color: rgba(255,255,255,0.4); }
QCheckBox { color: white; spacing: 10px; }
QCheckBox::indicator { width: 40px; height: 22px; image: url(:/onboarding/switch-off.svg); }
QCheckBox::indicator:checked { image: url(:/onboarding/switch-on.svg); }
QCheckBox:focus { color: #FFD7DD; }
QComboBox { background: #11162A; color: white; border: 1px solid #343B58; border-radius: 12px; padding: 8px 36px 8px 12px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 32px; border: none; background: transparent; }
QComboBox::down-arrow { image: url(:/onboarding/drop-down.svg); width: 14px; height: 14px; }
QComboBox QAbstractItemView { background: #11162A; color: white; selection-background-color: #D7263D; }
QWidget#card { background: rgba(17,22,42,0.72); border: 1px solid #262C46; border-radius: 24px; }
QWidget#notice { background: #2A1020; border: 1px solid #D7263D; border-radius: 14px; }
QWidget#heroOn { background: #3A0F1C; border: 1px solid #D7263D; border-radius: 20px; }
QWidget#heroOff { background: #1A2036; border: 1px solid #343B58; border-radius: 20px; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
)";

// Creates a label whose object name picks its style rule. Plain text matters because some labels
// show messages from the service, and markup in those must appear as characters instead of being
// interpreted. Wrapping is on by default; the pills and the step label switch it off afterwards.
// The parent owns the label.
QLabel* text(const QString& t, const char* name, QWidget* parent) {
    auto* l = new QLabel(t, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// A tile of the accent palette: a dark rounded square with a disc of its
// colour; the chosen one has a red frame, a larger disc and a check.
class ColourTile : public QAbstractButton {
public:
    // The tile is checkable, but the real choice is the screen's m_uiColor. The checked state is
    // only a copy that refreshColourTiles() sets, along with an accessible name that tells whether
    // the tile is chosen.
    ColourTile(QColor colour, QWidget* parent) : QAbstractButton(parent), m_colour(colour) {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(accent_palette::swatchName(colour, false));
    }
    // The two flags affect painting alone, while the side sets the geometry. They have to come
    // from the same size class, or the disc would not suit the square: applySizeClass() passes
    // 110, 88 or 78 px together with matching flags.
    void setSide(int side, bool compact, bool veryCompact) {
        m_compact = compact;
        m_veryCompact = veryCompact;
        setFixedSize(side, side);
    }
    // Answers with the size fixed by setSide(), since the button has no text or icon from which a
    // natural size could be worked out.
    QSize sizeHint() const override { return size(); }
    QColor colour() const { return m_colour; }

protected:
    // Paints from back to front: square, glow, disc, check mark, focus ring. The order matters
    // because the layers overlap; the glow, for instance, must lie under the disc so that just its
    // rim shows.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const double radius = m_compact || m_veryCompact ? 20 : 24;
        // The inset leaves room for the frame's pen. The thickest pen is 2.4 px, of which 1.2 px
        // falls outside the rectangle, so 2 px keeps it from being cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(on ? QColor::fromRgba(kAccent) : QColor::fromRgba(0xFF343B58), on ? 2.4 : 1.2));
        p.setBrush(QColor::fromRgba(0xFF11162A));
        p.drawRoundedRect(r, radius, radius);
        // This is a diameter, and drawEllipse() wants radii, hence the halving below. A chosen
        // tile at the large size has d = 62: the disc gets a radius of 31 and the glow 37, which
        // leaves a 6 px rim of glow.
        const double d = m_veryCompact ? (on ? 44 : 38) : m_compact ? (on ? 50 : 44) : (on ? 62 : 54);
        if (on) {
            QColor glow = m_colour;
            glow.setAlphaF(0.35);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(r.center(), d / 2 + 6, d / 2 + 6);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(r.center(), d / 2, d / 2);
        // The check is 24 px wide, so starting it 12 px left of and above the centre puts it in
        // the middle of the disc. The device pixel ratio is passed so that it stays sharp on dense
        // screens.
        if (on)
            p.drawPixmap(QPointF(r.center().x() - 12, r.center().y() - 12),
                         AppIcons::pixmap(QStringLiteral("check"), Qt::white, 24, devicePixelRatioF()));
        // The ring sits 4 px inside the frame, and its corner radius shrinks by the same 4 px, so
        // the two outlines stay parallel round the corners.
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::white, 1.5, Qt::DashLine));
            p.drawRoundedRect(r.adjusted(4, 4, -4, -4), radius - 4, radius - 4);
        }
    }
    // Qt buttons react to Space by themselves, but Enter needs this handler. Returning without
    // calling the base class leaves the event accepted, so it does not travel up to the screen's
    // keyPressEvent(), which would click the focused button a second time.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }

private:
    QColor m_colour;
    bool m_compact = false;
    bool m_veryCompact = false;
};

// A small spinning arc, shown while a search or an import runs.
class Spinner : public QLabel {
public:
    explicit Spinner(QWidget* parent) : QLabel(parent) {
        setFixedSize(18, 18);
        // With 30 degrees per tick, 12 ticks of 60 ms make a full turn in 720 ms.
        m_timer.setInterval(60);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
        setAccessibleName(QStringLiteral("Cargando"));
    }
    // Turns only while on screen, and not at all with effects reduced.
    void setSpinning(bool on, bool animate) {
        // Stored before setVisible(), because showing the widget can run showEvent() at once, and
        // that reads this flag. It also has to be remembered for a spinner whose page comes on
        // screen later.
        m_animate = animate;
        setVisible(on);
        // isVisible() is false while a parent is hidden, even after setVisible(true). In that case
        // the timer stays off here and showEvent() starts it when the page appears.
        if (on && animate && isVisible()) m_timer.start();
        else m_timer.stop();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(kAccent), 2.4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree and anticlockwise, so the minus sign
        // makes the arc turn clockwise. At m_angle = 30 the start is -480, and the span of 270
        // degrees leaves a quarter of the circle open.
        p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
    }
    void showEvent(QShowEvent*) override {
        if (m_animate) m_timer.start();
    }
    // Also reached when a parent page is hidden, so a spinner left switched on in another step
    // causes no timer wake-ups.
    void hideEvent(QHideEvent*) override { m_timer.stop(); }

private:
    QTimer m_timer;
    int m_angle = 0;
    bool m_animate = true;
};

// These words go to the catalogue search as its second argument and are not shown to the user. The
// missing accent in the second one is part of the value sent, so it should not be corrected as if
// it were a label.
QString kindWord(MusicOnboardingScreen::Kind kind) {
    return kind == MusicOnboardingScreen::Kind::artists ? QStringLiteral("artistas") : QStringLiteral("generos");
}
}  // namespace

// Supplies the behaviour used in the running app; the longer constructor accepts a different set
// of calls. The task returned by showImportResults ends when the results page is closed, and
// finishImport() relies on that to release the import form.
MusicOnboardingScreen::Calls MusicOnboardingScreen::Calls::forApp() {
    Calls c;
    // The songs are taken by value so that the coroutine owns them across its wait. The raw
    // context pointer is used just to find a navigator, before the first co_await, and is not
    // touched afterwards.
    c.showImportResults = [](QWidget* context, Json canciones) -> QCoro::Task<void> {
        AppNavigator* nav = AppNavigator::of(context);
        // A context outside a navigator falls back to the root one. With neither, the task
        // completes at once, and the caller goes on as if the results had been closed.
        if (!nav) nav = rootNavigatorKey();
        if (!nav) co_return;
        QPointer<Route> route = nav->push(new SpotifyPlaylistScreen(std::move(canciones)), RouteKind::Page,
                                          RouteOptions{.name = QStringLiteral("/importacion-spotify")});
        // Without a route there is no completion to wait for, so ending here keeps the import from
        // staying busy for good.
        if (!route) co_return;
        auto done = route->completion();
        co_await std::move(done);
    };
    return c;
}

void MusicOnboardingScreen::setImportPollIntervalForTests(int ms) { g_pollIntervalMs = ms; }
int MusicOnboardingScreen::importPollInterval() { return g_pollIntervalMs; }

// The empty display name makes the main constructor fall back to the stored user name.
MusicOnboardingScreen::MusicOnboardingScreen(QString userId, std::function<void()> onComplete, QWidget* parent)
    : MusicOnboardingScreen(std::move(userId), QString(), std::move(onComplete), Calls::forApp(), parent) {}

MusicOnboardingScreen::MusicOnboardingScreen(QString userId, QString displayName, std::function<void()> onComplete,
                                             Calls calls, QWidget* parent)
    : QWidget(parent),
      m_userId(std::move(userId)),
      // The greeting names the person: the name given, else the one the
      // sign-in stored; never the account's number.
      m_displayName(displayName.trimmed().isEmpty() ? VexaService::storedUsername() : std::move(displayName)),
      m_onComplete(std::move(onComplete)),
      m_calls(std::move(calls)),
      m_service(VexaService::create()),
      m_quality(AudioQualityPreference::automatic) {
    setObjectName(QStringLiteral("onboardingPage"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute, so
    // the gradient would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromUtf8(kStyle));
    setAccessibleName(QStringLiteral("Personalización inicial"));
    // Both search timers act as a delay after typing: they are single-shot, and scheduleSearch()
    // restarts them on a text change, so a fast typist causes one request instead of one per
    // letter.
    for (QTimer* t : {&m_artistTimer, &m_genreTimer}) {
        t->setSingleShot(true);
        t->setInterval(onboarding::kSearchDebounceMs);
    }
    // The query is read when the timer fires, not when it was started, so the search uses the
    // latest text.
    connect(&m_artistTimer, &QTimer::timeout, this, [this] { detach(search(Kind::artists, m_artistQuery)); });
    connect(&m_genreTimer, &QTimer::timeout, this, [this] { detach(search(Kind::genres, m_genreQuery)); });
    m_noticeTimer.setSingleShot(true);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] { hideNotice(); });
    // This timer repeats and sends a request per tick without waiting for the previous answer.
    // Answers can therefore overlap or arrive out of order, which is why they carry a poll number
    // and the import's generation.
    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
        if (!m_importing || m_pollsSent >= onboarding::kImportPollLimit) {
            m_pollTimer.stop();
            return;
        }
        // Polls are numbered from 1, because applyPollAnswer() starts from a last applied number
        // of 0 and drops anything not above it.
        const int poll = ++m_pollsSent;
        // The last permitted poll stops the timer but does not end the import. The answer to that
        // poll does so in applyPollAnswer().
        if (m_pollsSent >= onboarding::kImportPollLimit) m_pollTimer.stop();
        const int generation = m_importGeneration;
        QPointer<MusicOnboardingScreen> self(this);
        // The lambda captures nothing and gets its values as parameters, which are copied into the
        // coroutine's frame. Captures would live in the lambda object, a temporary that is gone
        // before the coroutine resumes. The shared pointer also keeps the service alive if the
        // screen is closed during the request.
        detach([](QPointer<MusicOnboardingScreen> self, std::shared_ptr<VexaService> api, QString auditId,
                  int generation, int poll) -> QCoro::Task<void> {
            auto task = api->obtenerAuditoriaSpotify(auditId);
            const std::optional<Json> audit = co_await std::move(task);
            if (!self) co_return;
            self->applyPollAnswer(generation, poll, audit);
        }(self, m_service, m_auditId, generation, poll));
    });
    // The order is needed: refresh() writes to widgets that buildUi() creates, and showStep()
    // fills the welcome page. load() comes last because it calls refresh() itself before its first
    // wait.
    buildUi();
    refresh();
    showStep(false);
    detach(load());
}

// Requests under way are not cancelled. Their coroutines resume later, find the QPointer empty and
// return without touching the screen.
MusicOnboardingScreen::~MusicOnboardingScreen() {
    m_artistTimer.stop();
    m_genreTimer.stop();
    m_pollTimer.stop();
}

// Opens the wizard as a page over an existing one. Returns null when no navigator is found; in
// that case no screen is made and afterSave is not called.
Route* MusicOnboardingScreen::openOver(QWidget* context, const QString& userId, const QString& displayName,
                                       std::function<void()> afterSave) {
    AppNavigator* nav = context ? AppNavigator::of(context) : nullptr;
    if (!nav) nav = rootNavigatorKey();
    if (!nav) return nullptr;
    QPointer<AppNavigator> navigator(nav);
    // The completion callback has to be built before push() can return the route it must close.
    // The shared holder bridges that gap: the callback keeps a copy, and the route is stored in it
    // after the push.
    auto route = std::make_shared<QPointer<Route>>();
    auto* screen = new MusicOnboardingScreen(
        userId, displayName,
        [navigator, route, afterSave] {
            // Closed after the save's own work is over, never inside it.
            QTimer::singleShot(0, navigator, [navigator, route, afterSave] {
                // Runs on a later turn of the event loop, so the route may be gone by then; the
                // check skips the removal, and afterSave is still called. Removal comes first so
                // that afterSave does not start with the wizard's route still waiting to be
                // closed.
                if (navigator && *route) navigator->removeRoute(*route);
                if (afterSave) afterSave();
            });
        },
        Calls::forApp());
    // Adds a way out of the wizard for this entry point. The constructors do not add one by
    // themselves.
    screen->showLeaveControl();
    *route = nav->push(screen, RouteKind::Page, RouteOptions{.name = QStringLiteral("/bienvenida")});
    return *route;
}

// A second call does nothing, so the header cannot end up with two back buttons. The button goes
// in at position 0 and the gap at position 1, giving the order back button, 8 px, step pill.
void MusicOnboardingScreen::showLeaveControl() {
    if (m_leave) return;
    m_leave = makePageBackButton(this);
    m_header->insertWidget(0, m_leave);
    m_header->insertSpacing(1, 8);
    QWidget::setTabOrder(m_leave, m_pill);
}

// The callback is optional. It may also destroy this screen, so callers must check that the screen
// still exists before using members after this call.
void MusicOnboardingScreen::complete() {
    if (m_onComplete) m_onComplete();
}

// Read anew at each call, so a changed setting takes effect at the next refresh or step. With no
// settings service registered, effects count as allowed.
bool MusicOnboardingScreen::reducedEffects() const {
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    return settings && settings->reduceVisualEffects();
}

// The condition for saving as a whole, whereas nextStep() asks for the errors of the current step.
// The artist and genre lists must each reach the same minimum, and a colour must be set.
bool MusicOnboardingScreen::canFinish() const {
    return m_artistIds.size() >= onboarding::kRequiredChoices && m_genreIds.size() >= onboarding::kRequiredChoices &&
           m_uiColor.has_value();
}

// ---- building -------------------------------------------------------------

void MusicOnboardingScreen::buildUi() {
    // Holds three full pages: the wizard shell, a loading spinner and a load error. refresh()
    // decides which of them is in front.
    m_pages = new QStackedLayout(this);

    // The shell: header, progress, title, the step's card, the buttons.
    m_shell = new QWidget(this);
    auto* outer = new QHBoxLayout(m_shell);
    outer->setContentsMargins(16, 14, 16, 14);
    m_column = new QWidget(m_shell);
    m_column->setMaximumWidth(760);
    outer->addWidget(m_column);
    auto* col = new QVBoxLayout(m_column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* header = new QHBoxLayout;
    m_header = header;
    m_pill = text(QString(), "pill", m_column);
    m_pill->setWordWrap(false);
    m_pill->setAccessibleName(QStringLiteral("Paso"));
    m_stepLabel = text(QString(), "stepLabel", m_column);
    m_stepLabel->setWordWrap(false);
    header->addWidget(m_pill);
    header->addSpacing(10);
    header->addWidget(m_stepLabel, 1);
    col->addLayout(header);
    m_progress = new QProgressBar(m_column);
    // The bar is given m_step + 1, so the first step already shows some progress and the last one
    // fills it.
    m_progress->setRange(0, onboarding::kSteps);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("Progreso de la personalización"));
    col->addWidget(m_progress);
    m_title = text(QString(), "title", m_column);
    m_subtitle = text(QString(), "subtitle", m_column);
    col->addWidget(m_title);
    col->addWidget(m_subtitle);

    m_cards = new QStackedWidget(m_column);
    // An empty page that keeps index 0 for the welcome step. The welcome card comes and goes
    // inside it, so the indexes of the other cards do not shift.
    m_welcomeHolder = new QWidget(m_cards);
    new QVBoxLayout(m_welcomeHolder);
    m_welcomeHolder->layout()->setContentsMargins(0, 0, 0, 0);
    // The cards must be added in step order, since showStep() uses m_step directly as the page
    // index.
    m_cards->addWidget(m_welcomeHolder);
    m_cards->addWidget(buildArtistCard(Kind::artists));
    m_cards->addWidget(buildArtistCard(Kind::genres));
    m_cards->addWidget(buildImportCard());
    m_cards->addWidget(buildColourCard());
    m_cards->addWidget(buildDeviceCard());
    col->addWidget(m_cards, 1);

    m_noticeBar = new QWidget(m_column);
    m_noticeBar->setObjectName(QStringLiteral("notice"));
    m_noticeBar->setAttribute(Qt::WA_StyledBackground);
    auto* nrow = new QHBoxLayout(m_noticeBar);
    nrow->setContentsMargins(14, 8, 8, 8);
    m_noticeLabel = text(QString(), "noticeText", m_noticeBar);
    m_noticeLabel->setAccessibleName(QStringLiteral("Aviso"));
    m_noticeRetry = new QPushButton(QStringLiteral("Reintentar"), m_noticeBar);
    m_noticeRetry->setObjectName(QStringLiteral("outlined"));
    m_noticeRetry->setAccessibleName(QStringLiteral("Reintentar el guardado"));
    m_noticeClose = new QPushButton(m_noticeBar);
    m_noticeClose->setIcon(AppIcons::icon(QStringLiteral("close"), Qt::white, 18));
    m_noticeClose->setFlat(true);
    m_noticeClose->setAccessibleName(QStringLiteral("Cerrar aviso"));
    m_noticeClose->setToolTip(QStringLiteral("Cerrar aviso"));
    nrow->addWidget(m_noticeLabel, 1);
    nrow->addWidget(m_noticeRetry);
    nrow->addWidget(m_noticeClose);
    connect(m_noticeRetry, &QPushButton::clicked, this, [this] {
        hideNotice();
        // No check is needed here, because save() itself refuses to start when choices are missing
        // or another save is running.
        detach(save());
    });
    connect(m_noticeClose, &QPushButton::clicked, this, [this] { hideNotice(); });
    m_noticeBar->hide();
    col->addWidget(m_noticeBar);

    auto* buttons = m_buttonRow = new QHBoxLayout;
    m_back = new QPushButton(QStringLiteral("Atrás"), m_column);
    m_back->setObjectName(QStringLiteral("outlined"));
    m_back->setAccessibleName(QStringLiteral("Atrás"));
    m_next = new QPushButton(m_column);
    m_next->setObjectName(QStringLiteral("main"));
    m_next->setCursor(Qt::PointingHandCursor);
    // applySizeClass() addresses this row by position: 0 is the back button, 1 the stretch and 2
    // the main button. Adding an item in between means changing those numbers too.
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_next);
    col->addLayout(buttons);
    connect(m_back, &QPushButton::clicked, this, [this] { previousStep(); });
    // One button serves the whole wizard. On the device step it saves; on the others it moves
    // forward after validation.
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_step == deviceStep) detach(save());
        else nextStep();
    });
    m_pages->addWidget(m_shell);

    // While the profile loads, past the welcome step.
    m_spinnerPage = new QWidget(this);
    auto* sp = new QVBoxLayout(m_spinnerPage);
    auto* spinner = new Spinner(m_spinnerPage);
    // The page is not on screen yet, so this just records the state. The turning starts in
    // showEvent() when the page comes to the front.
    spinner->setSpinning(true, !reducedEffects());
    sp->addStretch();
    sp->addWidget(spinner, 0, Qt::AlignCenter);
    sp->addStretch();
    m_pages->addWidget(m_spinnerPage);

    // A failed load, past the welcome step: the message and "Reintentar".
    m_errorPage = new QWidget(this);
    auto* ep = new QVBoxLayout(m_errorPage);
    auto* icon = new QLabel(m_errorPage);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("alert-circle"), QColor::fromRgba(kAccent), 48, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    m_errorText = text(QString(), "title", m_errorPage);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setMaximumWidth(420);
    m_retryLoad = new QPushButton(QStringLiteral("Reintentar"), m_errorPage);
    m_retryLoad->setObjectName(QStringLiteral("main"));
    m_retryLoad->setAccessibleName(QStringLiteral("Reintentar la carga"));
    // load() clears the old error and sets the loading flag first, so the error page gives way to
    // the spinner at once.
    connect(m_retryLoad, &QPushButton::clicked, this, [this] { detach(load()); });
    ep->addStretch();
    ep->addWidget(icon, 0, Qt::AlignCenter);
    ep->addWidget(m_errorText, 0, Qt::AlignCenter);
    ep->addSpacing(12);
    ep->addWidget(m_retryLoad, 0, Qt::AlignCenter);
    ep->addStretch();
    m_pages->addWidget(m_errorPage);

    // One animation object serves the card changes; showStep() connects it to the incoming card.
    // Its value runs evenly from 0 to 1 over 720 ms, and the easing is applied in the handler, so
    // position and opacity can follow different curves.
    m_cardMove = new QVariantAnimation(this);
    m_cardMove->setDuration(720);
    m_cardMove->setStartValue(0.0);
    m_cardMove->setEndValue(1.0);
    // Must come after the cards and buttons are built, because it uses the title, the clouds, the
    // tiles, the hero panel and the button row without checking that they exist.
    applySizeClass();
}

// Builds the artist card and the genre card from the same code. The kind selects the wording and
// which set of members receives the widgets, and the recommendations box exists on the artist card
// alone. The members are filled at the end, so refreshCloud() must not run before both cards
// exist.
QWidget* MusicOnboardingScreen::buildArtistCard(Kind kind) {
    const bool artists = kind == Kind::artists;
    auto* card = new QWidget(m_cards);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(8);
    auto* counts = text(QString(), "countPill", card);
    counts->setTextFormat(Qt::RichText);  // our own fixed words and numbers only
    counts->setWordWrap(false);
    col->addWidget(counts, 0, Qt::AlignLeft);
    if (artists) {
        m_recommended = new QCheckBox(QStringLiteral("Usar artistas recomendados"), card);
        m_recommended->setAccessibleName(QStringLiteral("Usar artistas recomendados"));
        m_recommended->setAccessibleDescription(
            QStringLiteral("Preselecciona los artistas de tu resumen y los más escuchados."));
        col->addWidget(m_recommended);
        col->addWidget(text(QStringLiteral("Preselecciona los artistas de tu resumen y los más escuchados."), "hint", card));
        connect(m_recommended, &QCheckBox::toggled, this, [this](bool on) {
            // Reacts only when the box differs from the stored state, so bringing the box in line
            // with that state cannot apply the recommendations again.
            if (on != m_useRecommended) setRecommendedArtists(on);
        });
    }
    auto* hint = text(artists ? QStringLiteral("Toca, arrastra y acerca la nube. Tus elegidos se mueven al centro.")
                              : QStringLiteral("Explora la nube y toca tus géneros. Los elegidos se acercan al centro."),
                      "hint", card);
    col->addWidget(hint);
    auto* row = new QHBoxLayout;
    auto* box = new QLineEdit(card);
    box->setPlaceholderText(artists ? QStringLiteral("Buscar entre todos los artistas")
                                    : QStringLiteral("Buscar entre todos los géneros"));
    box->setAccessibleName(box->placeholderText());
    box->addAction(AppIcons::icon(QStringLiteral("magnify"), QColor(255, 255, 255, 180), 18), QLineEdit::LeadingPosition)
        ->setText(QStringLiteral("Buscar"));
    auto* spinner = new Spinner(card);
    spinner->setSpinning(false, false);
    row->addWidget(box, 1);
    row->addWidget(spinner);
    col->addLayout(row);
    auto* area = new QStackedWidget(card);
    auto* cloud = new OnboardingBubbleCloud(artists ? OnboardingBubbleCloud::Kind::artists
                                                    : OnboardingBubbleCloud::Kind::genres,
                                            area);
    auto* empty = new QWidget(area);
    auto* ecol = new QVBoxLayout(empty);
    auto* eicon = new QLabel(empty);
    eicon->setPixmap(AppIcons::pixmap(artists ? QStringLiteral("account-search") : QStringLiteral("magnify-close"),
                                      QColor(255, 255, 255, 160), 44, devicePixelRatioF()));
    eicon->setAlignment(Qt::AlignCenter);
    ecol->addStretch();
    ecol->addWidget(eicon);
    auto* et = text(artists ? QStringLiteral("No encontramos artistas") : QStringLiteral("No encontramos géneros"),
                    "title", empty);
    et->setAlignment(Qt::AlignCenter);
    ecol->addWidget(et);
    auto* es = text(QStringLiteral("Prueba con otro nombre."), "subtitle", empty);
    es->setAlignment(Qt::AlignCenter);
    ecol->addWidget(es);
    ecol->addStretch();
    // The cloud is page 0 and the "nothing found" view page 1; refreshCloud() selects between them
    // by these numbers.
    area->addWidget(cloud);
    area->addWidget(empty);
    col->addWidget(area, 1);
    connect(box, &QLineEdit::textChanged, this, [this, kind](const QString& t) { onQueryChanged(kind, t); });
    // The keyboard's search action asks at once.
    connect(box, &QLineEdit::returnPressed, this, [this, kind] {
        QTimer& timer = kind == Kind::artists ? m_artistTimer : m_genreTimer;
        // An active timer means the current text has not been searched yet, so it is searched now
        // and the delayed request is cancelled. If the timer is idle, the text was already sent or
        // is too short, and Enter does nothing.
        if (timer.isActive()) {
            timer.stop();
            detach(search(kind, kind == Kind::artists ? m_artistQuery : m_genreQuery));
        }
    });
    connect(cloud, &OnboardingBubbleCloud::toggled, this, [this, kind](int index) {
        // The cloud reports a position, not an id. Building the list again with cloudItems() gives
        // the order used for the bubbles, because refreshCloud() runs after changes to its inputs.
        // The range check covers a position from a longer, older list.
        const QList<Json> items = cloudItems(kind);
        if (index >= 0 && index < items.size()) toggle(kind, items[index]);
    });
    if (artists) {
        m_artistCounts = counts;
        m_artistHint = hint;
        m_artistSearch = box;
        m_artistSpinner = spinner;
        m_artistArea = area;
        m_artistCloud = cloud;
    } else {
        m_genreCounts = counts;
        m_genreHint = hint;
        m_genreSearch = box;
        m_genreSpinner = spinner;
        m_genreArea = area;
        m_genreCloud = cloud;
    }
    return card;
}

// The card sits in a scroll area so that its long texts and the form stay reachable in a low
// window. The scroll area takes ownership of the card through setWidget().
QWidget* MusicOnboardingScreen::buildImportCard() {
    auto* scroll = new QScrollArea(m_cards);
    // Lets the card follow the width of the visible area. Without it, the card would keep its own
    // size and the wrapped labels would not adapt to the window.
    scroll->setWidgetResizable(true);
    auto* card = new QWidget(scroll);
    card->setObjectName(QStringLiteral("card"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(22, 22, 22, 22);
    col->setSpacing(12);
    auto* icon = new QLabel(card);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("music-note"), QColor::fromRgba(kAccent), 40, devicePixelRatioF()));
    col->addWidget(icon);
    col->addWidget(text(QStringLiteral("Empieza con tu música"), "title", card));
    col->addWidget(text(QStringLiteral("Si ya tienes una playlist que te representa, pégala aquí y revisaremos qué "
                                       "canciones puedes escuchar en Vexa Rodiz."),
                        "subtitle", card));
    col->addWidget(text(QStringLiteral("Enlace de playlist de Spotify"), "stepLabel", card));
    m_link = new QLineEdit(card);
    m_link->setPlaceholderText(QStringLiteral("https://open.spotify.com/playlist/..."));
    m_link->setAccessibleName(QStringLiteral("Enlace de playlist de Spotify"));
    m_link->addAction(AppIcons::icon(QStringLiteral("link-variant"), QColor(255, 255, 255, 180), 18),
                      QLineEdit::LeadingPosition)
        ->setText(QStringLiteral("Enlace"));
    m_link->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    col->addWidget(m_link);
    m_importButton = new QPushButton(card);
    m_importButton->setObjectName(QStringLiteral("main"));
    m_importButton->setAccessibleName(QStringLiteral("Analizar playlist"));
    col->addWidget(m_importButton, 0, Qt::AlignLeft);
    m_importNote = text(QString(), "importMessage", card);
    m_importNote->setAccessibleName(QStringLiteral("Mensaje de la importación"));
    col->addWidget(m_importNote);
    col->addWidget(text(QStringLiteral("También puedes continuar sin importar una playlist y hacerlo después desde "
                                       "Ajustes."),
                        "note", card));
    col->addStretch();
    connect(m_importButton, &QPushButton::clicked, this, [this] { detach(importPlaylist()); });
    connect(m_link, &QLineEdit::returnPressed, this, [this] {
        if (!m_importing) detach(importPlaylist());
    });
    scroll->setWidget(card);
    return scroll;
}

QWidget* MusicOnboardingScreen::buildColourCard() {
    auto* scroll = new QScrollArea(m_cards);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 4, 0, 4);
    col->addWidget(text(QStringLiteral("Estos son los mismos colores disponibles en Ajustes."), "subtitle", inner));
    auto* grid = new WrapRow(16, 16, inner);
    grid->setAccessibleName(QStringLiteral("Colores principales"));
    for (QRgb rgb : onboarding::accentPalette()) {
        auto* tile = new ColourTile(QColor::fromRgba(rgb), grid);
        grid->add(tile);
        // The list must hold nothing but ColourTile objects, because refreshColourTiles() and
        // applySizeClass() cast its entries without checking.
        m_tiles << tile;
        connect(tile, &QAbstractButton::clicked, this, [this, tile] {
            m_uiColor = static_cast<ColourTile*>(tile)->colour();
            // A click on the tile that is already chosen makes Qt uncheck it. This call compares
            // the tiles with m_uiColor and checks it again, so a colour cannot be deselected by
            // clicking. It also clears the tile chosen before.
            refreshColourTiles();
        });
    }
    col->addWidget(grid);
    col->addStretch();
    scroll->setWidget(inner);
    return scroll;
}

// Builds the visibility and download quality controls. The hero panel gets its object name, badge
// and text later, in refreshDevice(), because they depend on the visibility choice.
QWidget* MusicOnboardingScreen::buildDeviceCard() {
    auto* scroll = new QScrollArea(m_cards);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(14);
    m_hero = new QWidget(inner);
    m_hero->setAttribute(Qt::WA_StyledBackground);
    auto* hero = new QHBoxLayout(m_hero);
    hero->setContentsMargins(18, 18, 18, 18);
    hero->setSpacing(16);
    m_heroBadge = new QLabel(m_hero);
    m_heroBadge->setAlignment(Qt::AlignCenter);
    auto* htexts = new QVBoxLayout;
    htexts->addWidget(text(QStringLiteral("Visibilidad del dispositivo"), "title", m_hero));
    m_heroText = text(QString(), "subtitle", m_hero);
    htexts->addWidget(m_heroText);
    hero->addWidget(m_heroBadge, 0, Qt::AlignTop);
    hero->addLayout(htexts, 1);
    col->addWidget(m_hero);
    m_visibility = new QCheckBox(QStringLiteral("Permitir que este dispositivo sea visible"), inner);
    m_visibility->setAccessibleName(QStringLiteral("Permitir que este dispositivo sea visible"));
    m_visibility->setAccessibleDescription(QStringLiteral("Podrás cambiarlo después en Ajustes."));
    col->addWidget(m_visibility);
    col->addWidget(text(QStringLiteral("Podrás cambiarlo después en Ajustes."), "hint", inner));
    auto* qrow = new QHBoxLayout;
    auto* qicon = new QLabel(inner);
    qicon->setPixmap(AppIcons::pixmap(QStringLiteral("download"), Qt::white, 22, devicePixelRatioF()));
    qrow->addWidget(qicon);
    qrow->addWidget(text(QStringLiteral("Calidad de descargas"), "stepLabel", inner));
    m_qualityBox = new QComboBox(inner);
    m_qualityBox->setAccessibleName(QStringLiteral("Calidad de descargas"));
    hideClosedDropDownEntries(m_qualityBox);
    // The enum value travels with the entry as an int. Reading a choice and finding the current
    // one both go through this data, so the order and wording of the entries can change freely.
    for (AudioQualityPreference q : onboarding::qualityChoices())
        m_qualityBox->addItem(onboarding::qualityLabel(q), int(q));
    qrow->addWidget(m_qualityBox, 1);
    col->addLayout(qrow);
    auto* nrow = new QHBoxLayout;
    auto* nicon = new QLabel(inner);
    nicon->setPixmap(AppIcons::pixmap(QStringLiteral("account-circle"), QColor(255, 255, 255, 170), 22,
                                      devicePixelRatioF()));
    nrow->addWidget(nicon, 0, Qt::AlignTop);
    nrow->addWidget(text(QStringLiteral("Después podrás personalizar tu cuenta: nombre visible, foto, portada, canción "
                                        "del perfil y la visibilidad de tus favoritos y playlists desde Ajustes de mi "
                                        "cuenta."),
                         "note", inner),
                    1);
    col->addLayout(nrow);
    col->addStretch();
    connect(m_visibility, &QCheckBox::toggled, this, [this](bool on) {
        m_remoteReceiver = on;
        refreshDevice();
    });
    // activated is emitted for choices made by the user, not for setCurrentIndex().
    // refreshDevice() can therefore move the box without writing back into m_quality.
    connect(m_qualityBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index < 0) return;
        m_quality = static_cast<AudioQualityPreference>(m_qualityBox->itemData(index).toInt());
    });
    scroll->setWidget(inner);
    return scroll;
}

// ---- showing --------------------------------------------------------------

QWidget* MusicOnboardingScreen::currentPage() const { return m_pages->currentWidget(); }

// Recomputes the sizes that depend on the window. It measures the top-level window instead of this
// widget, so the class describes the space of the whole app window. A window that is compact but
// not very compact gets a 27 px title, a 13 px subtitle, 88 px tiles and a 62 px badge.
void MusicOnboardingScreen::applySizeClass() {
    const QSize window = this->window() ? this->window()->size() : size();
    m_compact = onboarding::isCompact(window);
    m_veryCompact = onboarding::isVeryCompact(window);
    QFont tf = font();
    tf.setPixelSize(m_veryCompact ? 24 : m_compact ? 27 : 34);
    tf.setWeight(QFont::ExtraBold);
    m_title->setFont(tf);
    QFont sf = font();
    sf.setPixelSize(m_compact ? 13 : 15);
    m_subtitle->setFont(sf);
    // Title and subtitle hold at most 6 lines (4 when compact).
    const int lines = m_compact ? 4 : 6;
    // The limit follows from the font chosen just above: with a line spacing of 40 px, 6 lines
    // give 6 * 40 + 4 = 244 px. The font must be settled first, or the height would fit the wrong
    // size.
    m_title->setMaximumHeight(QFontMetrics(tf).lineSpacing() * lines + 4);
    m_subtitle->setMaximumHeight(QFontMetrics(sf).lineSpacing() * lines + 4);
    m_artistCloud->setSizeClass(m_compact, m_veryCompact);
    m_genreCloud->setSizeClass(m_compact, m_veryCompact);
    const int side = m_veryCompact ? 78 : m_compact ? 88 : 110;
    for (QAbstractButton* b : m_tiles) static_cast<ColourTile*>(b)->setSide(side, m_compact, m_veryCompact);
    m_heroBadge->setFixedSize(m_veryCompact ? 56 : m_compact ? 62 : 78, m_veryCompact ? 56 : m_compact ? 62 : 78);
    // The panel's layout was made as a QHBoxLayout, which is a QBoxLayout, so the cast holds. In a
    // compact window the badge moves above the text instead of beside it.
    if (auto* hero = static_cast<QBoxLayout*>(m_hero->layout()))
        hero->setDirection(m_compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // The welcome card exists only while step 0 is shown.
    if (m_welcome) m_welcome->setCompact(m_compact);
    // Compact: the main button takes the rest of the row.
    m_buttonRow->setStretch(1, m_compact ? 0 : 1);
    m_buttonRow->setStretch(2, m_compact ? 1 : 0);
    m_next->setSizePolicy(m_compact ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The badge picture is drawn to the badge's width, so it has to be made again once the fixed
    // size has changed.
    refreshDevice();
}

void MusicOnboardingScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    applySizeClass();
}

void MusicOnboardingScreen::refresh() {
    // Which page: the spinner or the error view past the welcome step.
    QWidget* page = m_shell;
    // On the welcome step neither page is shown, so loading or a failed load does not disturb the
    // greeting; the user meets it on moving forward. Loading is tested first, so a retry shows the
    // spinner.
    if (m_loading && m_step > 0) page = m_spinnerPage;
    else if (!m_error.isEmpty() && m_step > 0) page = m_errorPage;
    m_errorText->setText(m_error);
    if (m_pages->currentWidget() != page) m_pages->setCurrentWidget(page);

    m_pill->setText(QStringLiteral("Paso %1 de %2").arg(m_step + 1).arg(onboarding::kSteps));
    m_stepLabel->setText(QString::fromUtf8(kSteps[m_step].label));
    m_progress->setValue(m_step + 1);
    m_title->setText(QString::fromUtf8(kSteps[m_step].title));
    m_subtitle->setText(QString::fromUtf8(kSteps[m_step].subtitle));
    m_back->setVisible(m_step > 0);
    // Both buttons are locked during a save, so the step cannot change under it.
    m_back->setEnabled(!m_saving);
    m_next->setEnabled(!m_saving);
    const QString label = m_saving                ? QStringLiteral("Guardando...")
                          : m_step == welcome     ? QStringLiteral("Crear mi experiencia")
                          : m_step == deviceStep ? QStringLiteral("Entrar a Vexa Rodiz")
                                                  : QStringLiteral("Siguiente");
    m_next->setText(label);
    m_next->setAccessibleName(label);
    refreshCloud(Kind::artists);
    refreshCloud(Kind::genres);
    if (m_recommended->isChecked() != m_useRecommended) {
        // Signals are blocked because this change follows the state and must not run the handler
        // meant for the user's clicks.
        const QSignalBlocker block(m_recommended);
        m_recommended->setChecked(m_useRecommended);
    }
    refreshImport();
    refreshColourTiles();
    refreshDevice();
}

// The one place where the loaded catalogue, search results, query and choices are combined. Both
// the drawing and the click handling go through it, so a bubble's position refers to the same item
// in both.
QList<Json> MusicOnboardingScreen::cloudItems(Kind kind) const {
    return kind == Kind::artists ? onboarding::cloudList(m_artists, m_artistResults, m_artistQuery, m_artistIds)
                                 : onboarding::cloudList(m_genres, m_genreResults, m_genreQuery, m_genreIds);
}

// Redraws one step's cloud, counters, hint and spinner from the current members. It asks for
// nothing from the network, so it is run after a key press, a choice or a search answer.
void MusicOnboardingScreen::refreshCloud(Kind kind) {
    const bool artists = kind == Kind::artists;
    const QList<qint64>& chosen = selectedIds(kind);
    const QString& query = artists ? m_artistQuery : m_genreQuery;
    const QList<Json> items = cloudItems(kind);
    QList<OnboardingBubbleCloud::Bubble> bubbles;
    bubbles.reserve(items.size());
    for (const Json& item : items) {
        OnboardingBubbleCloud::Bubble b;
        // An entry without an id becomes 0. Its bubble is still drawn, but toggle() refuses ids of
        // 0 or less, so it cannot be chosen.
        b.id = onboarding::itemId(item).value_or(0);
        b.name = onboarding::itemName(item);
        if (artists) b.imageUrl = onboarding::artistImage(item);
        b.selected = chosen.contains(b.id);
        b.highlighted = onboarding::isHighlighted(item, query, b.selected);
        bubbles << b;
    }
    OnboardingBubbleCloud* cloud = artists ? m_artistCloud : m_genreCloud;
    cloud->setAnimationsEnabled(!reducedEffects());
    cloud->setBubbles(bubbles);
    QStackedWidget* area = artists ? m_artistArea : m_genreArea;
    area->setCurrentIndex(items.isEmpty() ? 1 : 0);
    QLabel* counts = artists ? m_artistCounts : m_genreCounts;
    // The loaded count is the size of the step's own list, not of the filtered cloud, so it does
    // not fall while the user types. It grows by one when an item picked from search results joins
    // that list.
    counts->setText(QStringLiteral("Seleccionados: <b>%1/%2</b> &nbsp;·&nbsp; Cargados: <b>%3</b>")
                        .arg(chosen.size())
                        .arg(onboarding::kRequiredChoices)
                        .arg((artists ? m_artists : m_genres).size()));
    counts->setAccessibleName(QStringLiteral("Seleccionados: %1/%2, Cargados: %3")
                                  .arg(chosen.size())
                                  .arg(onboarding::kRequiredChoices)
                                  .arg((artists ? m_artists : m_genres).size()));
    (artists ? m_artistHint : m_genreHint)->setVisible(!chosen.isEmpty());
    // The members point to the Spinner objects made in buildArtistCard(), which is what makes this
    // cast valid.
    static_cast<Spinner*>(artists ? m_artistSpinner : m_genreSpinner)
        ->setSpinning(isSearching(kind), !reducedEffects());
}

void MusicOnboardingScreen::refreshColourTiles() {
    for (QAbstractButton* b : m_tiles) {
        auto* tile = static_cast<ColourTile*>(b);
        // The whole colour is compared, alpha included. A saved colour that is not in the palette
        // leaves the tiles unchecked, yet m_uiColor still has a value, so the step counts as
        // answered.
        const bool on = m_uiColor && m_uiColor->rgba() == tile->colour().rgba();
        if (tile->isChecked() != on) tile->setChecked(on);
        tile->setAccessibleName(accent_palette::swatchName(tile->colour(), on));
        tile->update();
    }
}

// Brings the device card in line with m_remoteReceiver and m_quality. The switch handler calls it
// too; the box already matches the state by then, so it is not set again.
void MusicOnboardingScreen::refreshDevice() {
    if (!m_hero) return;
    const bool on = m_remoteReceiver;
    if (m_visibility->isChecked() != on) {
        const QSignalBlocker block(m_visibility);
        m_visibility->setChecked(on);
    }
    m_hero->setObjectName(on ? QStringLiteral("heroOn") : QStringLiteral("heroOff"));
    // The frame and background are chosen by object name, and Qt does not look at the style rules
    // again when a name changes. Removing and reapplying the style makes the new name count.
    m_hero->style()->unpolish(m_hero);
    m_hero->style()->polish(m_hero);
    const int badge = m_heroBadge->width();
    // The pixmap is made in device pixels and drawn in logical ones. A 78 px badge at a ratio of 2
    // gets a 156 x 156 pixmap, while the drawing below still works with 78.
    QPixmap pm(QSize(badge, badge) * devicePixelRatioF());
    pm.setDevicePixelRatio(devicePixelRatioF());
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label; a pixmap
        // should not be copied while a painter is still active on it.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(on ? kAccent : 0xFF59627C));
        p.drawEllipse(QRectF(0, 0, badge, badge));
        // The icon takes half the badge. For 78 px that is 39 px, with a margin of 19.5 px on each
        // side; the margin is computed as a fraction to keep it centred.
        const int icon = badge / 2;
        p.drawPixmap(QPointF((badge - icon) / 2.0, (badge - icon) / 2.0),
                     AppIcons::pixmap(on ? QStringLiteral("monitor") : QStringLiteral("wifi-off"), Qt::white, icon,
                                      devicePixelRatioF()));
    }
    m_heroBadge->setPixmap(pm);
    m_heroText->setText(on ? QStringLiteral("Solo será visible dentro de tu red local. Puedes conectarlo a Vexa Rodiz TV "
                                            "para controlar la música y disfrutar una mejor experiencia en pantalla "
                                            "grande.")
                           : QStringLiteral("Este equipo quedará oculto para otros dispositivos y solo funcionará como "
                                            "reproductor local. Podrás activarlo después desde Ajustes."));
    // findData() gives -1 when the stored quality is not among the offered entries. The box then
    // keeps its entry, and m_quality keeps its value until the user picks something.
    const int index = m_qualityBox->findData(int(m_quality));
    if (index >= 0 && m_qualityBox->currentIndex() != index) m_qualityBox->setCurrentIndex(index);
}

// Updates just the import form, so the import coroutine can report progress without rebuilding the
// clouds. An empty message hides its label instead of leaving a gap.
void MusicOnboardingScreen::refreshImport() {
    m_link->setEnabled(!m_importing);
    m_importButton->setEnabled(!m_importing);
    const QString label = m_importing ? QStringLiteral("Analizando playlist…") : QStringLiteral("Analizar playlist");
    m_importButton->setText(label);
    m_importButton->setIcon(m_importing ? QIcon() : AppIcons::icon(QStringLiteral("playlist-plus"), Qt::white, 20));
    m_importNote->setText(m_importMessage);
    m_importNote->setVisible(!m_importMessage.isEmpty());
}

// Shows the card for m_step, which the caller has already changed. Content is refreshed before any
// movement, so the card slides in with its current data. Callers pass false for a plain switch, as
// the constructor does.
void MusicOnboardingScreen::showStep(bool animate) {
    // The welcome card is made afresh each time step 0 shows, so its
    // entrance plays again; leaving step 0 releases it.
    if (m_step == welcome && !m_welcome) {
        m_welcome = new OnboardingWelcome(m_displayName, m_compact, m_welcomeHolder);
        m_welcome->setAnimated(!reducedEffects());
        m_welcomeHolder->layout()->addWidget(m_welcome);
    } else if (m_step != welcome && m_welcome) {
        // The card disappears at once, while its deletion waits for the event loop. The pointer is
        // cleared straight away so that applySizeClass() and a later visit to step 0 do not use
        // the dying card.
        m_welcome->hide();
        m_welcome->deleteLater();
        m_welcome = nullptr;
    }
    m_cards->setCurrentIndex(m_step);
    refresh();
    QWidget* card = m_cards->currentWidget();
    // Stopping halfway does not emit finished, so a card whose move was cut short can still carry
    // its opacity effect. Clearing the effect here lets such a card start from a normal state when
    // it returns.
    m_cardMove->stop();
    card->setGraphicsEffect(nullptr);
    if (animate && !reducedEffects()) {
        // The incoming card fades in and slides from a little right and below.
        auto* fade = new QGraphicsOpacityEffect(card);
        fade->setOpacity(0);
        card->setGraphicsEffect(fade);
        const QPoint home = card->pos();
        // A card of 700 x 400 px starts 98 px to the right and 16 px below its final place.
        const QPoint from = home + QPoint(int(card->width() * 0.14), int(card->height() * 0.04));
        QPointer<QWidget> target(card);
        // The earlier connections must go first. Their handlers hold a raw pointer to the previous
        // effect, which Qt deletes when an effect is removed or replaced, so a leftover handler
        // would write to freed memory.
        m_cardMove->disconnect(this);
        connect(m_cardMove, &QVariantAnimation::valueChanged, this, [target, fade, home, from](const QVariant& v) {
            if (!target) return;
            const double t = v.toDouble();
            const double e = onboarding::easeOutBack(t);
            target->move(from + (home - from) * e);
            // The card is fully opaque at t = 0.625, about 450 ms into the 720 ms, so the last
            // part of the slide is seen at full strength.
            fade->setOpacity(std::clamp(t * 1.6, 0.0, 1.0));
        });
        connect(m_cardMove, &QVariantAnimation::finished, this, [target, home] {
            if (!target) return;
            // Puts the card exactly on its resting point, whatever the rounding of the last step
            // gave. Removing the effect also deletes it and ends the extra off-screen drawing.
            target->move(home);
            target->setGraphicsEffect(nullptr);
        });
        m_cardMove->start();
    }
    Q_EMIT stepChanged(m_step);
}

void MusicOnboardingScreen::showNotice(const QString& text, bool withRetry) {
    m_noticeLabel->setText(text);
    m_noticeRetry->setVisible(withRetry);
    m_noticeBar->show();
    // An earlier validation message may still have its timer running. Without this stop, that
    // timer would close a newer message that is meant to stay.
    m_noticeTimer.stop();
    // Validation messages go by themselves; a failed save stays until the
    // user closes it or retries.
    if (!withRetry) m_noticeTimer.start(4000);
    Q_EMIT noticeChanged();
}

void MusicOnboardingScreen::hideNotice() {
    m_noticeTimer.stop();
    // With nothing shown there is nothing to announce, so noticeChanged is not emitted. isHidden()
    // asks about the bar's own state; isVisible() would also be false merely because the window is
    // not on screen.
    if (m_noticeBar->isHidden() && m_noticeLabel->text().isEmpty()) return;
    m_noticeBar->hide();
    m_noticeLabel->clear();
    Q_EMIT noticeChanged();
}

QString MusicOnboardingScreen::noticeText() const { return m_noticeBar->isHidden() ? QString() : m_noticeLabel->text(); }
bool MusicOnboardingScreen::noticeHasRetry() const { return !m_noticeBar->isHidden() && !m_noticeRetry->isHidden(); }
bool MusicOnboardingScreen::searchTimerActive(Kind kind) const {
    return (kind == Kind::artists ? m_artistTimer : m_genreTimer).isActive();
}

// Escape steps back just when the wizard page is in front, a step lies behind and no save is
// running. Otherwise it goes to the base class, which passes it on to the parent. Enter clicks the
// focused button, because push buttons outside a dialog do not react to it.
void MusicOnboardingScreen::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && m_step > 0 && !m_saving && m_pages->currentWidget() == m_shell) {
        previousStep();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (auto* b = qobject_cast<QAbstractButton*>(focusWidget()); b && b->isEnabled()) {
            b->click();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

// ---- steps ----------------------------------------------------------------

void MusicOnboardingScreen::nextStep() {
    if (m_saving) return;
    // An empty answer means the step may be left. The counts and the presence of a colour are
    // passed in, so the rule itself needs no access to the screen.
    const QString error = onboarding::stepError(m_step, int(m_artistIds.size()), int(m_genreIds.size()),
                                                m_uiColor.has_value());
    if (!error.isEmpty()) {
        showNotice(error, false);
        return;
    }
    hideNotice();
    // The limit keeps m_step usable as an index into kSteps and m_cards, even if this is called on
    // the last step.
    m_step = std::min(m_step + 1, int(deviceStep));
    showStep(true);
}

// Going back needs no validation, and the choices made so far are kept.
void MusicOnboardingScreen::previousStep() {
    if (m_saving || m_step == 0) return;
    hideNotice();
    --m_step;
    showStep(true);
}

// Adds or removes one choice. With a loaded list of ids 3, 5, picking 7 from search results makes
// the list 7, 3, 5; unpicking it removes 7 from the choices but leaves it in the list. An entry
// without a usable id is ignored.
void MusicOnboardingScreen::toggle(Kind kind, const Json& item) {
    const qint64 id = onboarding::itemId(item).value_or(0);
    if (id <= 0) return;
    QList<qint64>& chosen = kind == Kind::artists ? m_artistIds : m_genreIds;
    QList<Json>& loadedList = kind == Kind::artists ? m_artists : m_genres;
    if (chosen.contains(id)) {
        chosen.removeAll(id);
    } else {
        chosen.push_back(id);
        // A choice from search results joins the step's own list.
        const bool known = std::any_of(loadedList.begin(), loadedList.end(),
                                       [&](const Json& j) { return onboarding::itemId(j) == id; });
        // Search results are cleared once the query becomes too short. Unless the item is copied
        // here, the screen would keep its id but lose its name and image.
        if (!known) loadedList.push_front(item);
    }
    refreshCloud(kind);
}

// Switching on replaces the chosen ids with the answer of withRecommended(), computed from those
// ids and the loaded catalogue. Switching off changes just the flag: artists that were added stay
// chosen and must be removed one by one.
void MusicOnboardingScreen::setRecommendedArtists(bool on) {
    if (on) m_artistIds = onboarding::withRecommended(m_artistIds, m_artists);
    m_useRecommended = on;
    refreshCloud(Kind::artists);
    const QSignalBlocker block(m_recommended);
    m_recommended->setChecked(on);
}

// ---- load and save --------------------------------------------------------

QCoro::Task<void> MusicOnboardingScreen::load() {
    // Taken before the first wait, because the screen can be closed while the request runs. The
    // service pointer is copied for the same reason.
    QPointer<MusicOnboardingScreen> self(this);
    m_loading = true;
    m_error.clear();
    refresh();
    auto api = m_service;
    auto task = api->getMusicTasteProfile(m_userId, true, QStringLiteral("ranked"), onboarding::kCatalogLimit);
    const Result<MusicTasteProfile> profile = co_await std::move(task);
    if (!self) co_return;
    // A failure leaves the lists and choices as they were and records a message. The error page
    // appears when the user is past the welcome step, or on moving there.
    if (!profile.ok()) {
        m_error = QStringLiteral("No pudimos cargar la personalización inicial.");
        m_loading = false;
        refresh();
        Q_EMIT loadFinished();
        co_return;
    }
    // The loaded values replace the members outright. The user's picks are not at risk, because
    // the steps past the welcome are covered by the spinner until this point.
    m_artists = onboarding::loadedCatalogue(profile->availableArtists);
    m_genres = onboarding::loadedCatalogue(profile->availableGenres);
    m_artistIds = profile->artistIds;
    m_genreIds = profile->genreIds;
    // The colour comes from the profile, else from the app's current accent, else from the
    // default. After a successful load the colour step therefore starts out answered. The stored
    // number is cut to 32 bits to form the ARGB value.
    if (auto argb = profile->preferredColorValue()) m_uiColor = QColor::fromRgba(QRgb(quint32(*argb)));
    else if (auto colours = ServiceRegistry::of(this).get<AppColorNotifier>()) m_uiColor = colours->color();
    else m_uiColor = AppColorNotifier::defaultColor();
    m_remoteReceiver = profile->receiverVisible();
    // The box starts ticked when the profile already has artists. refresh() sets it with signals
    // blocked, so no recommendations are added on top of the loaded choices.
    m_useRecommended = !profile->artistIds.isEmpty();
    // Download quality is a setting of this device and not part of the profile. Without the
    // settings service the automatic quality from the constructor stays.
    if (auto settings = ServiceRegistry::of(this).get<SettingsNotifier>())
        m_quality = settings->downloadQualityPreference;
    m_loading = false;
    refresh();
    Q_EMIT loadFinished();
}

QCoro::Task<void> MusicOnboardingScreen::save() {
    // An early return emits no saveFinished and shows no notice, so a caller must not wait for the
    // signal when choices are missing or a save is under way.
    if (!canFinish() || m_saving) co_return;
    QPointer<MusicOnboardingScreen> self(this);
    m_saving = true;
    hideNotice();
    refresh();
    // Copied before the wait so that the settings applied afterwards are the ones that were sent,
    // even if the user changes a control on the card meanwhile.
    const QColor colour = *m_uiColor;
    const bool receiver = m_remoteReceiver;
    const AudioQualityPreference quality = m_quality;
    Json weights = Json::object();
    // Going through an unsigned 32-bit value keeps the number positive in the JSON. The accent
    // 0xFFD7263D is sent as 4292290109; read as a signed 32-bit integer it would be -2677187.
    weights["uiColor"] = qint64(quint32(colour.rgba()));
    weights["remoteReceiverEnabled"] = receiver;
    auto api = m_service;
    auto task = api->saveMusicTasteProfile(m_artistIds, m_genreIds, m_userId, weights);
    const Result<MusicTasteProfile> saved = co_await std::move(task);
    if (!self) co_return;
    QString failure;
    // There are two ways to fail: the request itself, or an accepted request whose answer says the
    // profile is still incomplete. Both end up in the same notice with a retry button.
    if (!saved.ok()) failure = saved.error();
    else if (!saved->profileComplete)
        failure = onboarding::incompleteSelectionMessage(int(saved->artistIds.size()), int(saved->genreIds.size()));
    if (!failure.isEmpty()) {
        VWARN << "❌ No se guardó el perfil musical:" << failure;
        // Cleared before the notice appears, because the retry button calls save(), which refuses
        // to run while this flag is set.
        m_saving = false;
        refresh();
        showNotice(onboarding::saveErrorMessage(failure), true);
        Q_EMIT saveFinished(false);
        co_return;
    }
    // The accent changes at once (automatic cover colour off), then the two
    // settings; a failed setting does not stop the others nor the end.
    if (auto colours = ServiceRegistry::of(this).get<AppColorNotifier>()) colours->setColor(colour);
    if (auto settings = ServiceRegistry::of(this).get<SettingsNotifier>()) {
        settings->setRemoteReceiverEnabled(receiver);
        settings->setDownloadQualityPreference(quality);
    }
    Q_EMIT saveFinished(true);
    // m_saving is still true during the callback, so the callback cannot start a second save.
    complete();
    // The callback may have destroyed the screen. This check has to stand before the two
    // statements that use members.
    if (!self) co_return;
    m_saving = false;
    refresh();
}

// ---- catalogue search -----------------------------------------------------

void MusicOnboardingScreen::onQueryChanged(Kind kind, const QString& text) {
    (kind == Kind::artists ? m_artistQuery : m_genreQuery) = text.trimmed();
    // Comes before the redraw because a short query clears the old results, and the cloud must not
    // be drawn with them.
    scheduleSearch(kind, text.trimmed());
    refreshCloud(kind);
}

// Decides what a text change means for the search. From two characters on, the delay starts again;
// "a" is too short and resets the search, while "ab" leads to a request once typing pauses.
void MusicOnboardingScreen::scheduleSearch(Kind kind, const QString& query) {
    QTimer& timer = kind == Kind::artists ? m_artistTimer : m_genreTimer;
    timer.stop();
    if (query.size() >= 2) {
        // The generation is not raised yet. Until the timer fires, an answer to the previous text
        // can still arrive and be shown.
        timer.start();
        return;
    }
    // Too short to ask: an answer still under way is dropped.
    ++(kind == Kind::artists ? m_artistGeneration : m_genreGeneration);
    (kind == Kind::artists ? m_searchingArtists : m_searchingGenres) = false;
    (kind == Kind::artists ? m_artistResults : m_genreResults).clear();
}

// The query is a copy, so further typing does not alter the request in progress. Earlier requests
// keep running, but raising the generation makes their answers worthless.
QCoro::Task<void> MusicOnboardingScreen::search(Kind kind, QString query) {
    QPointer<MusicOnboardingScreen> self(this);
    const int generation = ++(kind == Kind::artists ? m_artistGeneration : m_genreGeneration);
    (kind == Kind::artists ? m_searchingArtists : m_searchingGenres) = true;
    refreshCloud(kind);
    auto api = m_service;
    auto task = api->searchMusicTasteCatalog(query, kindWord(kind));
    const Result<Json> found = co_await std::move(task);
    if (!self) co_return;
    // If search 4 is still waiting when search 5 starts, the answer to 4 finds the counter at 5
    // and leaves. It must not clear the searching flag either, since that now belongs to search 5.
    if ((kind == Kind::artists ? m_artistGeneration : m_genreGeneration) != generation) co_return;
    (kind == Kind::artists ? m_searchingArtists : m_searchingGenres) = false;
    // A failed search keeps the results that were there before, so a lost connection does not
    // empty the cloud.
    if (found.ok()) (kind == Kind::artists ? m_artistResults : m_genreResults) = onboarding::searchResults(*found);
    refreshCloud(kind);
    if (found.ok()) Q_EMIT searchApplied(kind);
    else Q_EMIT searchFailed(kind);
}

// ---- playlist import ------------------------------------------------------

QCoro::Task<void> MusicOnboardingScreen::importPlaylist() {
    // The flag stays set from the request through the polling until the results page is closed, so
    // a second import cannot start anywhere in between.
    if (m_importing) co_return;
    QPointer<MusicOnboardingScreen> self(this);
    const QString link = m_link->text().trimmed();
    if (link.isEmpty()) {
        m_importMessage = QStringLiteral("Pega el enlace de una playlist de Spotify.");
        refreshImport();
        Q_EMIT importFinished();
        co_return;
    }
    m_importing = true;
    m_importMessage.clear();
    // A new generation together with reset poll counters separates this import from the last one.
    // Without the reset, the low poll numbers of the new import would look older than those
    // already applied.
    const int generation = ++m_importGeneration;
    m_pollsSent = 0;
    m_lastAppliedPoll = 0;
    m_lastAudit.reset();
    refreshImport();
    auto api = m_service;
    auto task = api->importarPlaylistSpotify(link, m_userId);
    const Json reply = co_await std::move(task);
    // Covers both a closed screen and an import that was replaced during the wait; in either case
    // the answer belongs to nobody.
    if (!self || generation != m_importGeneration) co_return;
    QString failure;
    if (!vexa_json::isTrue(reply, "success")) {
        failure = json::textOf(reply, "error").value_or(QString());
        if (failure.isEmpty()) failure = QStringLiteral("No se pudo analizar la playlist.");
    } else if (const Json* id = json::present(reply, "auditId"); id && id->is_number()) {
        // The id may arrive as a whole number or as a decimal such as 42.0, and both become "42".
        // An id sent as text does not pass the number test and counts as a failed import.
        m_auditId = QString::number(qint64(std::trunc(id->get<double>())));
    } else {
        failure = QStringLiteral("No se pudo analizar la playlist.");
    }
    if (!failure.isEmpty()) {
        m_importing = false;
        m_importMessage = failure;
        refreshImport();
        Q_EMIT importFinished();
        co_return;
    }
    // The import is not over here: the form stays locked, and importFinished comes from
    // finishImport(). The first poll goes out after one full interval.
    m_pollTimer.start(g_pollIntervalMs);
}

// Takes one poll answer and decides whether the import is over. Answers for another import, or
// after this one has ended, are ignored.
void MusicOnboardingScreen::applyPollAnswer(int importGeneration, int poll, const std::optional<Json>& audit) {
    if (importGeneration != m_importGeneration || !m_importing) return;
    // A late answer to an earlier poll says less than the one already seen.
    if (poll <= m_lastAppliedPoll) return;
    // If the answer to poll 3 comes before that to poll 2, this becomes 3 and the later arrival is
    // dropped because 2 is not above it.
    m_lastAppliedPoll = poll;
    // A failed poll brings no audit and must not erase the last good one, which is used if the
    // polls run out.
    if (audit) m_lastAudit = audit;
    const QString state = audit ? json::textOf(*audit, "estado").value_or(QString()) : QString();
    const bool final = state == QLatin1String("completado") || state == QLatin1String("terminado") ||
                       state == QLatin1String("error");
    // Ends on a final state or on the answer to the last permitted poll, even when that answer is
    // empty. In the second case the newest audit received is used, so songs already found are not
    // thrown away.
    if (final || poll >= onboarding::kImportPollLimit) finishImport(final ? audit : m_lastAudit, !final);
}

// Turns the last audit into a list of songs or a message. Songs take priority: if there are some,
// the results page opens even when the polls ran out. An audit can be absent if none of the polls
// brought one.
void MusicOnboardingScreen::finishImport(const std::optional<Json>& audit, bool outOfPolls) {
    m_pollTimer.stop();
    // The new number is also the one the results coroutine below compares against when its page is
    // closed.
    const int generation = ++m_importGeneration;  // later poll answers are dropped
    Json songs = Json::array();
    QString failure;
    if (audit) {
        if (const Json* list = json::present(*audit, "canciones")) {
            if (!list->is_array()) failure = QStringLiteral("No se pudo analizar la playlist.");
            else
                for (const Json& item : *list)
                    if (item.is_object()) songs.push_back(item);
        }
        // The service's own error text is used only when no songs came with it, and it does not
        // replace the message for a song list of the wrong type.
        if (failure.isEmpty() && songs.empty())
            if (const Json* e = json::present(*audit, "error")) failure = json::text(*e);
    }
    // The server never said it was done: the user is told instead of the
    // button simply coming back.
    if (outOfPolls && songs.empty() && failure.isEmpty())
        failure = QStringLiteral("El análisis de la playlist no terminó a tiempo. Inténtalo de nuevo en unos minutos.");
    if (songs.empty()) {
        m_importing = false;
        m_importMessage = failure;
        refreshImport();
        Q_EMIT importFinished();
        return;
    }
    QPointer<MusicOnboardingScreen> self(this);
    // Values are passed as parameters, as in the poll timer, so they live in the coroutine's
    // frame. m_importing stays true while the results are open, which keeps the form locked behind
    // them.
    detach([](QPointer<MusicOnboardingScreen> self, Json songs, int generation) -> QCoro::Task<void> {
        Q_EMIT self->importResultsShown();
        // With no handler set, a task that is already complete takes its place, so the steps after
        // the wait run in the same way.
        auto shown = self->m_calls.showImportResults ? self->m_calls.showImportResults(self, songs)
                                                     : []() -> QCoro::Task<void> { co_return; }();
        co_await std::move(shown);
        // The results page can stay open for a long time, and the screen may be gone when it
        // closes. Only then is the form unlocked and the end announced.
        if (!self || generation != self->m_importGeneration) co_return;
        self->m_importing = false;
        self->refreshImport();
        Q_EMIT self->importFinished();
    }(self, songs, generation));
}
