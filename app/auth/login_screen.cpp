#include "auth/login_screen.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "servicios/vexa_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/url_launcher.h"
#include "utils/user_error_message.h"
#include "widgets/snack_bar_host.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QColor kOrange = QColor::fromRgba(0xFFFF6A3D);
const QColor kButtonOrange = QColor::fromRgba(0xFFFF572F);

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// The logo on its white rounded square with an orange glow; it grows from
// 70 % to full size when the screen opens.
class LoginLogo : public QWidget {
public:
    explicit LoginLogo(QWidget* parent) : QWidget(parent) { setFixedSize(82 + 40, 82 + 40); }
    double scale = 0.7;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale, scale);
        const QRectF square(-41, -41, 82, 82);
        for (int i = 5; i >= 1; --i) {
            QPainterPath glow;
            glow.addRoundedRect(square.adjusted(-i * 3, -i * 3, i * 3, i * 3), 25 + i * 3, 25 + i * 3);
            QColor c = kOrange;
            c.setAlphaF(0.07f);
            p.fillPath(glow, c);
        }
        QPainterPath path;
        path.addRoundedRect(square, 25, 25);
        p.fillPath(path, Qt::white);
        static const QPixmap logo(QStringLiteral(":/assets/icons/vexa_logo.png"));
        p.drawPixmap(QRectF(-29, -29, 58, 58), logo, logo.rect());
    }
};

// Three small bars: the current page's is wider and orange.
class PageDots : public QWidget {
public:
    explicit PageDots(QWidget* parent) : QWidget(parent) {
        setFixedHeight(8);
        m_anim.setDuration(300);
        connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_pos = v.toDouble();
            update();
        });
    }
    void setCurrent(int index) {
        m_anim.stop();
        m_anim.setStartValue(m_pos);
        m_anim.setEndValue(double(index));
        m_anim.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double gap = 6;
        double widths[3];
        double total = 0;
        for (int i = 0; i < 3; ++i) {
            const double closeness = std::max(0.0, 1.0 - std::abs(m_pos - i));
            widths[i] = 8 + 6 * closeness;
            total += widths[i];
        }
        total += 2 * gap;
        double x = (width() - total) / 2;
        for (int i = 0; i < 3; ++i) {
            const double closeness = std::max(0.0, 1.0 - std::abs(m_pos - i));
            QColor inactive(255, 255, 255, 61);
            QColor c = QColor::fromRgbF(inactive.redF() + (kOrange.redF() - inactive.redF()) * float(closeness),
                                        inactive.greenF() + (kOrange.greenF() - inactive.greenF()) * float(closeness),
                                        inactive.blueF() + (kOrange.blueF() - inactive.blueF()) * float(closeness),
                                        inactive.alphaF() + (1.0f - inactive.alphaF()) * float(closeness));
            QPainterPath bar;
            bar.addRoundedRect(QRectF(x, 0, widths[i], 8), 4, 4);
            p.fillPath(bar, c);
            x += widths[i] + gap;
        }
    }

private:
    double m_pos = 0;
    QVariantAnimation m_anim;
};

// The card: translucent dark panel with a faint white border.
class LoginCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 34, 34);
        QColor bg = QColor::fromRgba(0xFF101117);
        bg.setAlphaF(0.88f);
        p.fillPath(path, bg);
        p.setPen(QPen(QColor(255, 255, 255, 31), 1));
        p.drawPath(path);
    }
};
}  // namespace

// ---- LoginField ---------------------------------------------------------------

LoginField::LoginField(const QString& label, const QString& icon, bool secret, QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(label);
    setAccessibleName(label);
    setFont(AppFonts::font(15));
    setMinimumHeight(52);
    addAction(AppIcons::icon(icon, kOrange, 20), QLineEdit::LeadingPosition);
    if (secret) {
        setEchoMode(QLineEdit::Password);
        // Plain input: no automatic replacement of dashes and quotes.
        setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                            Qt::ImhSensitiveData);
    }
    setStyleSheet(QStringLiteral(
        "QLineEdit { background: rgba(255,255,255,18); color: white; border: none;"
        " border-bottom: 1px solid rgba(255,255,255,26); border-top-left-radius: 12px;"
        " border-top-right-radius: 12px; padding: 0 12px; selection-background-color: #FF6A3D;"
        " lineedit-password-character: 8226; }"
        "QLineEdit:focus { border-bottom: 2px solid #FF6A3D; }"));
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 150));
    setPalette(pal);
}

// ---- LoginActionButton ----------------------------------------------------------

LoginActionButton::LoginActionButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFixedHeight(54);
    setCursor(Qt::PointingHandCursor);
    setFont(AppFonts::font(16, 700));
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(360.0);
    m_spin.setDuration(900);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void LoginActionButton::setBusy(bool busy) {
    m_busy = busy;
    setEnabled(!busy);
    if (busy) m_spin.start();
    else m_spin.stop();
    update();
}

void LoginActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 18, 18);
    QColor bg = kButtonOrange;
    if (!isEnabled()) bg.setAlphaF(0.55f);
    else if (isDown()) bg = bg.darker(115);
    else if (underMouse()) bg = bg.lighter(108);
    p.fillPath(path, bg);
    if (m_busy) {
        const QRectF arc(width() / 2.0 - 11, height() / 2.0 - 11, 22, 22);
        p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(arc, int(-m_spin.currentValue().toDouble() * 16), 270 * 16);
        return;
    }
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- LoginPageView --------------------------------------------------------------

LoginPageView::LoginPageView(QWidget* parent) : QWidget(parent) {
    m_slide.setDuration(350);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { place(v.toDouble()); });
    installEventFilter(this);
}

void LoginPageView::addPage(QWidget* page) {
    page->setParent(this);
    m_pages.push_back(page);
    page->installEventFilter(this);
    place(m_offset);
}

void LoginPageView::goToPage(int index, bool animate) {
    index = std::clamp(index, 0, count() - 1);
    const bool changed = index != m_current;
    m_current = index;
    m_slide.stop();
    if (animate) {
        m_slide.setStartValue(m_offset);
        m_slide.setEndValue(double(index));
        m_slide.start();
    } else {
        place(index);
    }
    if (changed) Q_EMIT pageChanged(index);
}

void LoginPageView::place(double offset) {
    m_offset = offset;
    for (int i = 0; i < count(); ++i) {
        m_pages[size_t(i)]->setGeometry(int((i - offset) * width()), 0, width(), height());
    }
}

void LoginPageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(m_offset);
}

bool LoginPageView::eventFilter(QObject*, QEvent* event) {
    // Horizontal drags on the pages (outside the fields) swipe between them.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        m_dragging = true;
        m_pressPos = me->globalPosition().toPoint();
        m_pressOffset = m_offset;
        m_slide.stop();
        break;
    }
    case QEvent::MouseMove: {
        if (!m_dragging || width() <= 0) break;
        auto* me = static_cast<QMouseEvent*>(event);
        const double dx = me->globalPosition().x() - m_pressPos.x();
        place(std::clamp(m_pressOffset - dx / width(), 0.0, double(count() - 1)));
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_dragging) break;
        m_dragging = false;
        auto* me = static_cast<QMouseEvent*>(event);
        const double dx = me->globalPosition().x() - m_pressPos.x();
        int target = m_current;
        if (dx < -width() * 0.2) target = m_current + 1;
        else if (dx > width() * 0.2) target = m_current - 1;
        goToPage(target);
        break;
    }
    default:
        break;
    }
    return false;
}

// ---- LoginScreen ------------------------------------------------------------------

LoginScreen::LoginScreen(OnLogin onLogin, QWidget* parent) : QWidget(parent), m_onLogin(std::move(onLogin)) {
    setAutoFillBackground(false);
    m_ambient.setStartValue(0.0);
    m_ambient.setEndValue(1.0);
    m_ambient.setDuration(12000);
    m_ambient.setLoopCount(-1);
    connect(&m_ambient, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toDouble();
        update();
    });
    m_ambient.start();

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget();
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* centre = new QGridLayout(holder);
    centre->setContentsMargins(20, 20, 20, 20);

    m_card = new LoginCard(holder);
    auto* shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(60);
    shadow->setOffset(0, 24);
    shadow->setColor(QColor(0, 0, 0, 160));
    m_card->setGraphicsEffect(shadow);
    centre->addWidget(m_card, 0, 0, Qt::AlignCenter);
    m_scroll->setWidget(holder);

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(28, 20, 28, 18);
    column->setSpacing(0);
    auto* logo = new LoginLogo(m_card);
    m_logo = logo;
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(-12);
    auto* title = plainLabel(QStringLiteral("Vexa Rodiz"), AppFonts::font(30, 900), Qt::white, m_card);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* subtitle =
        plainLabel(QStringLiteral("Tu música siempre contigo"), AppFonts::font(14), QColor(255, 255, 255, 153), m_card);
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addSpacing(4);
    column->addWidget(subtitle);
    column->addSpacing(14);

    m_pages = new LoginPageView(m_card);
    for (Page p : {SignIn, Register, Recover}) m_pages->addPage(buildPage(p));
    column->addWidget(m_pages, 1);
    column->addSpacing(10);
    auto* dots = new PageDots(m_card);
    m_dots = dots;
    column->addWidget(dots);
    connect(m_pages, &LoginPageView::pageChanged, this, [dots](int i) { dots->setCurrent(i); });
    column->addSpacing(8);

    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    row->addStretch();
    const char* labels[3] = {"Login", "Registro", "Recuperar"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(labels[i]), m_card);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(AppFonts::font(14, 600));
        b->setStyleSheet(QStringLiteral("QPushButton { color: #FF6A3D; background: transparent; border: none;"
                                        " padding: 8px 12px; border-radius: 10px; }"
                                        "QPushButton:hover { background: rgba(255,106,61,30); }"));
        connect(b, &QPushButton::clicked, this, [this, i] { _goToPage(i); });
        m_pageButtons[size_t(i)] = b;
        row->addWidget(b);
    }
    row->addStretch();
    column->addLayout(row);

    // The logo grows in with an elastic curve.
    m_logoGrow.setStartValue(0.7);
    m_logoGrow.setEndValue(1.0);
    m_logoGrow.setDuration(900);
    m_logoGrow.setEasingCurve(QEasingCurve::OutElastic);
    connect(&m_logoGrow, &QVariantAnimation::valueChanged, this, [logo](const QVariant& v) {
        logo->scale = v.toDouble();
        logo->update();
    });
    m_logoGrow.start();

    // After the first frame: the saved profile fills the user name and phone.
    QTimer::singleShot(0, this, &LoginScreen::_cargarDatosGuardados);
    placeCard();
}

LoginScreen::~LoginScreen() = default;

QWidget* LoginScreen::buildPage(Page page) {
    auto* w = new QWidget();
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    static const char* titles[3] = {"Iniciar sesión", "Crear cuenta", "Recuperar contraseña"};
    static const char* buttons[3] = {"Entrar", "Registrarme", "Recuperar"};
    col->addWidget(plainLabel(QString::fromUtf8(titles[page]), AppFonts::font(22, 700), Qt::white, w));
    col->addSpacing(2);
    const size_t i = size_t(page);
    if (page != Recover) {
        m_user[i] = new LoginField(QStringLiteral("Usuario"), QStringLiteral("account"), false, w);
        m_password[i] = new LoginField(QStringLiteral("Contraseña"), QStringLiteral("lock"), true, w);
        col->addWidget(m_user[i]);
        col->addWidget(m_password[i]);
    }
    if (page != SignIn) {
        m_phone[i] = new LoginField(QStringLiteral("Teléfono"), QStringLiteral("phone"), false, w);
        m_phone[i]->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        col->addWidget(m_phone[i]);
    }
    col->addStretch();
    m_actions[i] = new LoginActionButton(QString::fromUtf8(buttons[page]), w);
    col->addWidget(m_actions[i]);
    connect(m_actions[i], &QPushButton::clicked, this, [this, page] {
        if (page == SignIn) detach(_login());
        else if (page == Register) detach(_register());
        else detach(_recover());
    });

    // The pages share one content per field: typing on one shows on all.
    auto share = [](std::array<LoginField*, 3>& fields, LoginField* added) {
        for (LoginField* other : fields) {
            if (!other || other == added) continue;
            QObject::connect(added, &QLineEdit::textChanged, other, [other](const QString& t) {
                if (other->text() != t) other->setText(t);
            });
            QObject::connect(other, &QLineEdit::textChanged, added, [added](const QString& t) {
                if (added->text() != t) added->setText(t);
            });
        }
    };
    if (m_user[i]) share(m_user, m_user[i]);
    if (m_password[i]) share(m_password, m_password[i]);
    if (m_phone[i]) share(m_phone, m_phone[i]);
    return w;
}

LoginField* LoginScreen::userField(Page page) const { return m_user[size_t(page)]; }
LoginField* LoginScreen::passwordField(Page page) const { return m_password[size_t(page)]; }
LoginField* LoginScreen::phoneField(Page page) const { return m_phone[size_t(page)]; }

std::shared_ptr<VexaService> LoginScreen::service() const {
    auto s = ServiceRegistry::of(this).get<VexaService>();
    return s ? s : VexaService::create();
}

void LoginScreen::_cargarDatosGuardados() {
    const Json profile = service()->getSavedUserProfile();
    const QString username = json::text(profile.value("username", Json()));
    const QString phone = json::text(profile.value("telefono", Json()));
    m_user[SignIn]->setText(username);
    m_phone[Register]->setText(phone);
}

void LoginScreen::setBusy(bool busy) {
    m_busy = busy;
    for (auto* b : m_actions) b->setBusy(busy);
}

void LoginScreen::_showError(const QString& text) { showSnackBar(this, text); }

namespace {
// The message for a sign-in or registration that ended without a session.
// A session the server granted but this machine could not keep is never
// reported as a wrong password or a refused account.
QString sessionFailureMessage(const Result<bool>& outcome, const QString& refused) {
    if (outcome) return refused;
    if (outcome.error() == VexaService::sessionNotSavedError())
        return QStringLiteral("No se pudo guardar la sesión en este equipo. Inténtalo de nuevo.");
    return userErrorMessage(outcome.error(), refused);
}
}  // namespace

QCoro::Task<void> LoginScreen::_login() {
    QPointer<LoginScreen> self(this);
    const QString username = m_user[SignIn]->text().trimmed();
    const QString password = m_password[SignIn]->text();
    if (username.isEmpty() || password.isEmpty()) {
        _showError(QStringLiteral("Usuario y contraseña requeridos"));
        Q_EMIT actionFinished();
        co_return;
    }
    auto api = service();
    setBusy(true);
    const Result<bool> ok = co_await api->login(username, password);
    if (!self) co_return;
    setBusy(false);
    if (ok && *ok) {
        const QString token = co_await api->getSavedToken();
        const QString userId = co_await api->getSavedSelectedUser();
        if (!self) co_return;
        if (m_onLogin) {
            auto onLogin = m_onLogin;
            Q_EMIT actionFinished();
            co_await onLogin(token, userId);
            co_return;
        }
    } else {
        _showError(sessionFailureMessage(ok, QStringLiteral("Credenciales incorrectas")));
    }
    Q_EMIT actionFinished();
}

QCoro::Task<void> LoginScreen::_register() {
    QPointer<LoginScreen> self(this);
    const QString username = m_user[Register]->text().trimmed();
    const QString password = m_password[Register]->text();
    const QString phone = m_phone[Register]->text().trimmed();
    if (username.isEmpty() || password.isEmpty() || phone.isEmpty()) {
        _showError(QStringLiteral("Completa todos los campos"));
        Q_EMIT actionFinished();
        co_return;
    }
    auto api = service();
    setBusy(true);
    Result<bool> ok = co_await api->registerUser(username, password, phone);
    if (!self) co_return;
    if (ok && *ok) ok = co_await api->login(username, password);
    if (!self) co_return;
    if (ok && *ok) {
        // The spinner stays until the session gate replaces this screen.
        const QString token = co_await api->getSavedToken();
        const QString userId = co_await api->getSavedSelectedUser();
        if (!self) co_return;
        Q_EMIT actionFinished();
        if (m_onLogin) {
            auto onLogin = m_onLogin;
            co_await onLogin(token, userId);
        }
        co_return;
    }
    setBusy(false);
    _showError(sessionFailureMessage(ok, QStringLiteral("No se pudo crear la cuenta")));
    Q_EMIT actionFinished();
}

QCoro::Task<void> LoginScreen::_recover() {
    QPointer<LoginScreen> self(this);
    const QString phone = m_phone[Recover]->text().trimmed();
    const QString refused = QStringLiteral("No se pudo iniciar la recuperación");
    if (phone.isEmpty()) {
        _showError(QStringLiteral("Ingresa tu teléfono"));
        Q_EMIT actionFinished();
        co_return;
    }
    auto api = service();
    const Result<std::optional<QString>> link = co_await api->solicitarCodigoRecuperacion(phone);
    if (!self) co_return;
    if (!link) {
        _showError(userErrorMessage(link.error(), refused));
    } else if (!link->has_value()) {
        _showError(refused);
    } else {
        // The server accepted the request; what fails now is only the link.
        const QString notOpened = QStringLiteral("No se pudo abrir el enlace de recuperación.");
        if (!VexaService::isOpenableResetLink(**link)) {
            // Only an https link on the service's own host is opened.
            VWARN << "⚠️ Enlace de recuperación rechazado";
            _showError(notOpened);
        } else if (!UrlLauncher::open(QUrl(**link))) {
            VWARN << "⚠️ No se pudo abrir el enlace de recuperación";
            _showError(notOpened);
        }
    }
    Q_EMIT actionFinished();
}

void LoginScreen::placeCard() {
    // The card is 480 x 650 and shrinks with the space this screen is given.
    // That space is the scroll area's viewport: when the window is too low for
    // the card, the vertical scroll bar takes its width, and a card sized to
    // the whole screen would then need a horizontal scroll bar as well.
    const int margins = 40;
    const QSize viewport = m_scroll->maximumViewportSize();
    int available = viewport.width();
    if (650 + margins > viewport.height()) available -= m_scroll->verticalScrollBar()->sizeHint().width();
    const int w = std::max(280, std::min(480, available - margins));
    m_card->setFixedSize(w, 650);
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    placeCard();
}

void LoginScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgba(0xFF050609));
    // The glow: centre follows the ambient value (alignment coordinates).
    const double ax = 1.1 * m_t - 0.55;
    const double ay = m_t < 0.5 ? -0.66 : -0.90;
    const QPointF centre(width() / 2.0 * (1 + ax), height() / 2.0 * (1 + ay));
    const double radius = 1.45 * std::min(width(), height());
    QRadialGradient g(centre, radius);
    g.setColorAt(0, QColor::fromRgba(0xFF7B253B));
    g.setColorAt(0.5, QColor::fromRgba(0xFF231021));
    g.setColorAt(1, QColor::fromRgba(0xFF050609));
    p.fillRect(rect(), g);
    // Drifting dots rising at four speeds.
    const double w = std::max(1, width()), h = std::max(1, height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 26));
    for (int i = 0; i < 24; ++i) {
        const double r = (i % 4) + 2;
        const double x = std::fmod(97.0 * i, w);
        double y = std::fmod(71.0 * i + h - (32.0 * (i % 4) + 110) * m_t, h);
        if (y < 0) y += h;
        p.drawEllipse(QPointF(x, y), r, r);
    }
}
