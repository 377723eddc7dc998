#include "auth/auth_wrapper.h"
#include "core/app_hooks.h"
#include "auth/login_screen.h"
#include "core/app_lifecycle.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "screens/placeholder_screens.h"
#include "servicios/music_taste_profile.h"
#include "servicios/vexa_services.h"
#include "theme/app_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStackedLayout>

namespace {
AuthWrapper::SignedInBuilder g_signedIn;
AuthWrapper::OnboardingBuilder g_onboarding;
int g_guardMs = AuthWrapper::kGuardIntervalMs;
}  // namespace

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
    rebuild();
    _startOnboardingGuard();
}

QCoro::Task<void> AuthWrapper::_refreshOnboardingStatus(std::shared_ptr<VexaService> api) {
    QPointer<AuthWrapper> self(this);
    if (m_token.isEmpty() || m_userId.isEmpty()) {
        m_needsOnboarding = false;
        co_return;
    }
    const QString userId = m_userId;
    const Result<MusicTasteProfile> profile = co_await api->getMusicTasteProfile(userId, false);
    if (!self) co_return;
    if (profile) {
        const bool complete = isProfileComplete(*profile);
        if (!(m_justCompletedOnboarding && !complete)) m_needsOnboarding = !complete;
        co_return;
    }
    if (m_justCompletedOnboarding) co_return;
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
    if (m_loading || m_guardBusy || m_token.isEmpty() || m_userId.isEmpty() || m_needsOnboarding) co_return;
    m_guardBusy = true;
    auto api = service();
    const Result<MusicTasteProfile> profile = co_await api->getMusicTasteProfile(m_userId, false);
    if (!self) co_return;
    m_guardBusy = false;
    if (profile && !isProfileComplete(*profile)) {
        m_justCompletedOnboarding = false;
        m_needsOnboarding = true;
        rebuild();
    }
    Q_EMIT guardChecked();
}

QCoro::Task<void> AuthWrapper::onSignedIn(QString token, QString userId) {
    QPointer<AuthWrapper> self(this);
    auto api = service();
    co_await api->saveAuth(token, userId);
    if (!self) co_return;
    m_token = token;
    m_userId = userId;
    m_justCompletedOnboarding = false;
    co_await _refreshOnboardingStatus(api);
    if (!self) co_return;
    rebuild();
    _startOnboardingGuard();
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
        return new OnboardingPlaceholder(m_userId, done);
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
    if (old) {
        stack->removeWidget(old);
        old->deleteLater();
    }
    Q_EMIT viewChanged(m_view);
}

// ---- AuthLoadingView --------------------------------------------------------------

AuthLoadingView::AuthLoadingView(QWidget* parent) : QWidget(parent) {
    m_spin.setInterval(16);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_angle = std::fmod(m_angle + 6, 360);
        update();
    });
    m_spin.start();
}

void AuthLoadingView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, QColor::fromRgba(0xFF12151D));
    g.setColorAt(1, QColor::fromRgba(0xFF090B10));
    p.fillRect(rect(), g);
    static const QPixmap logo(QStringLiteral(":/assets/icons/vexa_logo.png"));
    const QFont titleFont = AppFonts::font(22, 800);
    const int titleH = QFontMetrics(titleFont).height();
    const int total = 58 + 14 + titleH + 18 + 22;
    int y = (height() - total) / 2;
    p.drawPixmap(QRect((width() - 58) / 2, y, 58, 58), logo);
    y += 58 + 14;
    p.setPen(Qt::white);
    p.setFont(titleFont);
    p.drawText(QRect(0, y, width(), titleH), Qt::AlignHCenter, QStringLiteral("Vexa Rodiz"));
    y += titleH + 18;
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(width() / 2.0 - 11, y, 22, 22), int(-m_angle * 16), 270 * 16);
}
