#include "auth/auth_wrapper.h"
#include "theme/app_icons.h"
#include "platform/freed_memory.h"
#include "core/app_hooks.h"
#include "auth/login_screen.h"
#include "core/app_lifecycle.h"
#include "core/media_startup.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/preferences_store.h"
#include "auth/music_onboarding_screen.h"
#include "screens/placeholder_screens.h"
#include "servicios/music_taste_profile.h"
#include "servicios/session_events.h"
#include "servicios/vexa_services.h"
#include "theme/app_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStackedLayout>

namespace {
AuthWrapper::SignedInBuilder g_signedIn;
AuthWrapper::OnboardingBuilder g_onboarding;
int g_guardMs = AuthWrapper::kGuardIntervalMs;

QString lastCheckKey(const QString& userId) { return QStringLiteral("auth_taste_profile_complete_") + userId; }
}  // namespace

std::optional<bool> AuthWrapper::lastKnownProfileComplete(const QString& userId) {
    if (userId.isEmpty()) return std::nullopt;
    return PreferencesStore::instance().getBool(lastCheckKey(userId));
}

void AuthWrapper::setSignedInBuilder(SignedInBuilder builder) { g_signedIn = std::move(builder); }
void AuthWrapper::setOnboardingBuilder(OnboardingBuilder builder) { g_onboarding = std::move(builder); }
void AuthWrapper::setGuardIntervalForTests(int ms) { g_guardMs = ms; }

bool AuthWrapper::isProfileComplete(const MusicTasteProfile& p) {
    return p.profileComplete && p.artistIds.size() >= 10 && p.genreIds.size() >= 10;
}

AuthWrapper::AuthWrapper(QWidget* parent) : QWidget(parent) {
    auto* layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_guard.setInterval(g_guardMs);
    connect(&m_guard, &QTimer::timeout, this, [this] { detach(_enforceOnboardingGuard()); });
    connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, [this] { detach(_enforceOnboardingGuard()); });
    connect(&SessionEvents::instance(), &SessionEvents::sessionSaved, this, &AuthWrapper::onSessionSaved);
    rebuild();
    detach(_initializeAuth());
}

AuthWrapper::~AuthWrapper() { m_guard.stop(); }

std::shared_ptr<VexaService> AuthWrapper::service() const {
    auto s = ServiceRegistry::of(this).get<VexaService>();
    return s ? s : VexaService::create();
}

QCoro::Task<void> AuthWrapper::_initializeAuth() {
    QPointer<AuthWrapper> self(this);
    auto api = service();
    const QString token = co_await api->getSavedToken();
    const QString userId = co_await api->getSavedSelectedUser();
    if (!self) co_return;
    m_token = token;
    m_userId = userId;
    co_await _refreshOnboardingStatus(api);
    if (!self) co_return;
    m_loading = false;
    // A sign-in that was under way when this gate was built (the display
    // mode changed meanwhile) may have stored its session after the read.
    if (auto saved = std::exchange(m_sessionSavedWhileLoading, std::nullopt);
        saved && (saved->first != m_token || saved->second != m_userId)) {
        co_await adoptSession(saved->first, saved->second);
        co_return;
    }
    rebuild();
    _startOnboardingGuard();
}

void AuthWrapper::onSessionSaved(const QString& token, const QString& userId) {
    // Signing out rebuilds the whole frame; only a new session matters here.
    if (token.isEmpty() || userId.isEmpty()) return;
    if (token == m_token && userId == m_userId) return;
    if (m_loading) {
        m_sessionSavedWhileLoading = std::make_pair(token, userId);
        return;
    }
    if (m_view != View::Login || m_signingIn) return;
    // This gate's own sign-in screen hands its session over itself.
    if (auto* login = qobject_cast<LoginScreen*>(m_current.data()); login && login->isBusy()) return;
    detach(adoptSession(token, userId));
}

QCoro::Task<void> AuthWrapper::adoptSession(QString token, QString userId) {
    QPointer<AuthWrapper> self(this);
    m_token = token;
    m_userId = userId;
    m_justCompletedOnboarding = false;
    co_await _refreshOnboardingStatus(service());
    if (!self) co_return;
    rebuild();
    _startOnboardingGuard();
}

QCoro::Task<std::optional<bool>> AuthWrapper::checkProfile(std::shared_ptr<VexaService> api, QString userId) {
    bool answered = false;
    const Result<MusicTasteProfile> profile =
        co_await api->getMusicTasteProfile(userId, false, std::nullopt, std::nullopt, &answered);
    if (!profile || !answered) co_return std::nullopt;
    const bool complete = isProfileComplete(*profile);
    // The last answer is what the gate goes by while the server cannot be
    // reached.
    PreferencesStore::instance().setBool(lastCheckKey(userId), complete);
    co_return complete;
}

QCoro::Task<void> AuthWrapper::_refreshOnboardingStatus(std::shared_ptr<VexaService> api) {
    QPointer<AuthWrapper> self(this);
    if (m_token.isEmpty() || m_userId.isEmpty()) {
        m_needsOnboarding = false;
        co_return;
    }
    const QString userId = m_userId;
    const std::optional<bool> answer = co_await checkProfile(api, userId);
    if (!self) co_return;
    if (answer) {
        m_statusUnconfirmed = false;
        const bool complete = *answer;
        if (!(m_justCompletedOnboarding && !complete)) m_needsOnboarding = !complete;
        co_return;
    }
    // No answer of the server: decide from what is known on this device and
    // ask again at the guard's next tick.
    m_statusUnconfirmed = true;
    if (m_justCompletedOnboarding) co_return;
    if (const auto known = lastKnownProfileComplete(userId)) {
        m_needsOnboarding = !*known;
        co_return;
    }
    const auto cached = api->getCachedMusicTasteProfile(userId);
    m_needsOnboarding = cached ? !isProfileComplete(*cached) : true;
}

void AuthWrapper::_startOnboardingGuard() {
    m_guard.stop();
    if (!m_token.isEmpty() && !m_userId.isEmpty()) {
        m_guard.setInterval(g_guardMs);
        m_guard.start();
    }
}

QCoro::Task<void> AuthWrapper::_enforceOnboardingGuard() {
    QPointer<AuthWrapper> self(this);
    if (m_loading || m_guardBusy || m_token.isEmpty() || m_userId.isEmpty()) co_return;
    // A view decided without the server (onboarding included) is decided
    // again as soon as the server answers.
    if (m_needsOnboarding && !m_statusUnconfirmed) co_return;
    m_guardBusy = true;
    auto api = service();
    if (m_statusUnconfirmed) {
        m_justCompletedOnboarding = false;
        co_await _refreshOnboardingStatus(api);
        if (!self) co_return;
        m_guardBusy = false;
        rebuild();
        Q_EMIT guardChecked();
        co_return;
    }
    const std::optional<bool> complete = co_await checkProfile(api, m_userId);
    if (!self) co_return;
    m_guardBusy = false;
    if (complete && !*complete) {
        m_justCompletedOnboarding = false;
        m_needsOnboarding = true;
        rebuild();
    }
    Q_EMIT guardChecked();
}

QCoro::Task<void> AuthWrapper::onSignedIn(QString token, QString userId) {
    QPointer<AuthWrapper> self(this);
    auto api = service();
    m_signingIn = true;
    co_await api->saveAuth(token, userId);
    if (!self) co_return;
    m_signingIn = false;
    co_await adoptSession(token, userId);
}

void AuthWrapper::onOnboardingCompleted() {
    m_justCompletedOnboarding = true;
    m_needsOnboarding = false;
    rebuild();
    _startOnboardingGuard();
    detach(_refreshAuthStatusInBackground(service()));
}

QCoro::Task<void> AuthWrapper::_refreshAuthStatusInBackground(std::shared_ptr<VexaService> api) {
    QPointer<AuthWrapper> self(this);
    co_await _refreshOnboardingStatus(api);
    if (!self) co_return;
    rebuild();
    Q_EMIT guardChecked();
}

QWidget* AuthWrapper::buildView(View view) {
    switch (view) {
    case View::Loading:
        return new AuthLoadingView();
    case View::Onboarding: {
        QPointer<AuthWrapper> self(this);
        auto done = [self] {
            if (self) self->onOnboardingCompleted();
        };
        if (g_onboarding) return g_onboarding(m_userId, done);
        return new MusicOnboardingScreen(m_userId, done);
    }
    case View::SignedIn:
        if (AppHooks::instance().startPlaybackReports) AppHooks::instance().startPlaybackReports(m_userId);
        if (g_signedIn) return g_signedIn(m_userId);
        return new SignedInPlaceholder(m_userId);
    case View::Login: {
        QPointer<AuthWrapper> self(this);
        return new LoginScreen([self](QString token, QString userId) -> QCoro::Task<void> {
            if (self) co_await self->onSignedIn(token, userId);
        });
    }
    }
    return nullptr;
}

void AuthWrapper::rebuild() {
    View next = View::Login;
    if (m_loading) next = View::Loading;
    else if (!m_token.isEmpty() && !m_userId.isEmpty()) next = m_needsOnboarding ? View::Onboarding : View::SignedIn;
    // The same view keeps its widget (and its state); another view replaces it.
    if (m_current && next == m_view) return;
    auto* stack = static_cast<QStackedLayout*>(layout());
    QWidget* old = m_current;
    m_view = next;
    m_current = buildView(next);
    stack->addWidget(m_current);
    stack->setCurrentWidget(m_current);
    // The media framework is set up once the first screen with content is
    // drawn: none of it is needed to show that screen.
    if (m_view != View::Loading) media_startup::beginOnceShown(m_current);
    if (old) {
        stack->removeWidget(old);
        old->deleteLater();
        // The old view (the sign-in screen, say) goes away for good.
        freed_memory::returnSoon();
    }
    Q_EMIT viewChanged(m_view);
}

// ---- AuthLoadingView --------------------------------------------------------------

AuthLoadingView::AuthLoadingView(QWidget* parent) : QWidget(parent) {
    // Every repaint covers its region with the gradient.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_spin.setInterval(16);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_angle = std::fmod(m_angle + 6, 360);
        update(spinnerBox());
    });
    m_spin.start();
}

namespace {
constexpr int kLogoSide = 58, kSpinnerSide = 22;
int titleHeight() { return QFontMetrics(AppFonts::font(22, 800)).height(); }
}  // namespace

int AuthLoadingView::contentTop(int titleH) const {
    const int total = kLogoSide + 14 + titleH + 18 + kSpinnerSide;
    return (height() - total) / 2;
}

QRect AuthLoadingView::spinnerBox() const {
    const int titleH = titleHeight();
    const int y = contentTop(titleH) + kLogoSide + 14 + titleH + 18;
    // The arc's pen (2.2 px, round caps) and smoothing reach past the box.
    return QRect((width() - kSpinnerSide) / 2, y, kSpinnerSide, kSpinnerSide).adjusted(-3, -3, 3, 3);
}

void AuthLoadingView::paintEvent(QPaintEvent* event) {
    // Drawn straight into the window for the asked area only: the first
    // paint (the start's first frame) is one pass over the window, and a
    // spinner step fills only the spinner's box. (A still picture of the
    // whole view drawn first and copied cost a second pass and a window-sized
    // picture on the way to the first frame.)
    const QRect area = event->rect();
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, QColor::fromRgba(0xFF12151D));
    g.setColorAt(1, QColor::fromRgba(0xFF090B10));
    p.fillRect(area, g);
    const QFont titleFont = AppFonts::font(22, 800);
    const int titleH = QFontMetrics(titleFont).height();
    int y = contentTop(titleH);
    const QRect logo((width() - kLogoSide) / 2, y, kLogoSide, kLogoSide);
    y += kLogoSide + 14;
    const QRect title(0, y, width(), titleH);
    if (area.intersects(logo) || area.intersects(title)) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (area.intersects(logo)) p.drawPixmap(logo, AppIcons::logo());
        p.setPen(Qt::white);
        p.setFont(titleFont);
        if (area.intersects(title)) p.drawText(title, Qt::AlignHCenter, QStringLiteral("Vexa Rodiz"));
        ++m_picturesDrawn;
    }
    const QRect box = spinnerBox();
    if (!area.intersects(box)) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(width() / 2.0 - kSpinnerSide / 2.0, box.y() + 3, kSpinnerSide, kSpinnerSide), int(-m_angle * 16),
              270 * 16);
}
