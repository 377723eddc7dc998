#include "auth/login_screen.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/clock.h"
#include "platform/logging.h"
#include "services/window_layout_mode_controller.h"
#include "servicios/settings_notifier.h"
#include "servicios/vexa_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/url_launcher.h"
#include "utils/user_error_message.h"
#include "widgets/snack_bar_host.h"

#include <QHBoxLayout>
#include <algorithm>
#include <array>
#include <QApplication>
#include <QKeyEvent>
#include <QWindow>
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
        const QPixmap& logo = AppIcons::logo();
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
    // Drawn once per size and copied: the background's frames repaint its
    // corners (and the glow's all of it but the face), where a new fill of
    // the whole rounded path would be most of the cost.
    void paintEvent(QPaintEvent* event) override {
        const qreal ratio = devicePixelRatioF();
        if (m_picture.isNull() || m_picture.deviceIndependentSize() != QSizeF(size()) || m_picture.devicePixelRatio() != ratio) {
            m_picture = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
            m_picture.setDevicePixelRatio(ratio);
            m_picture.fill(Qt::transparent);
            QPainter c(&m_picture);
            c.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 34, 34);
            QColor bg = QColor::fromRgba(0xFF101117);
            bg.setAlphaF(0.88f);
            c.fillPath(path, bg);
            c.setPen(QPen(QColor(255, 255, 255, 31), 1));
            c.drawPath(path);
        }
        QPainter p(this);
        for (const QRect& r : event->region())
            p.drawImage(r.topLeft(), m_picture, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toRect());
    }

private:
    QImage m_picture;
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
        " border-top-right-radius: 12px; padding: 0 12px 1px 12px; selection-background-color: #FF6A3D;"
        " lineedit-password-character: 8226; }"
        // The focus line is a pixel thicker: it takes the pixel of padding
        // under it, so the field keeps its height and the rows below stay.
        "QLineEdit:focus { border-bottom: 2px solid #FF6A3D; padding-bottom: 0; }"));
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 150));
    setPalette(pal);
}

// ---- LoginActionButton ----------------------------------------------------------

LoginActionButton::LoginActionButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setProperty("ownFocusMark", true);  // its painting rings its own focus
    setFixedHeight(54);
    setAutoDefault(true);  // Enter on the focused button presses it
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
    if (hasFocus()) {
        // The focus mark: a white ring inside the edge.
        p.setPen(QPen(QColor(255, 255, 255, 230), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 16, 16);
    }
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
        QWidget* page = m_pages[size_t(i)];
        page->setGeometry(int((i - offset) * width()), 0, width(), height());
        // Only pages in view exist for the keyboard: Tab never walks into a
        // page off to the side.
        const bool inView = std::abs(i - offset) < 1.0;
        if (page->isVisibleTo(this) != inView) page->setVisible(inView);
    }
}

QSize LoginPageView::sizeHint() const {
    int h = 0;
    for (QWidget* page : m_pages) h = std::max(h, page->sizeHint().height());
    return QSize(QWidget::sizeHint().width(), h);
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
    // Every repaint covers its whole region with the glow: the windows
    // behind need not fill it first (they would on every frame of the dots).
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The background moves at a capped frame rate and repaints only what
    // moved: the dots often, the slow glow seldom, never the card (whose
    // translucent face and children would otherwise be redrawn each frame).
    m_frame.setInterval(kFrameMs);
    m_frame.setTimerType(Qt::CoarseTimer);
    connect(&m_frame, &QTimer::timeout, this, &LoginScreen::ambientTick);
    connect(&WindowLayoutModeController::displayMode(), &NotifierBase::changed, this, &LoginScreen::updateAmbient);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // Frameless, it has nothing to paint, yet each background frame would
    // ask the style to draw its frame (see eventFilter).
    m_scroll->installEventFilter(this);
    // Thin scroll bars in the theme's colours, without arrow buttons.
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 2px 4px 0; }"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0 4px 2px 4px; }"
        "QScrollBar::handle { background: rgba(255,255,255,56); border-radius: 3px; }"
        "QScrollBar::handle:vertical { min-height: 32px; }"
        "QScrollBar::handle:horizontal { min-width: 32px; }"
        "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: rgba(255,106,61,170); }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
    // Nothing of the scroll area paints (no style sheet background either:
    // the background's frames would fill every repainted rectangle with
    // transparency).
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget();
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* centre = new QGridLayout(holder);
    centre->setContentsMargins(20, 20, 20, 20);

    m_card = new LoginCard(holder);
    // The card's deep shadow is painted by this screen from a cached image.
    centre->addWidget(m_card, 0, 0, Qt::AlignCenter);
    m_scroll->setWidget(holder);
    holder->setAutoFillBackground(false);  // the scroll area turns it on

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
    connect(m_pages, &LoginPageView::pageChanged, this, [this, dots](int i) {
        dots->setCurrent(i);
        onPageChanged(i);
    });
    column->addSpacing(8);

    m_links = new QWidget(m_card);
    auto* row = new QHBoxLayout(m_links);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addStretch();
    const char* labels[3] = {"Login", "Registro", "Recuperar"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(labels[i]), m_links);
        b->setFlat(true);
        b->setAutoDefault(true);  // Enter on the focused link follows it
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(AppFonts::font(14, 600));
        b->setStyleSheet(QStringLiteral("QPushButton { color: #FF6A3D; background: transparent;"
                                        " border: 2px solid transparent; padding: 6px 10px; border-radius: 10px; }"
                                        "QPushButton:hover { background: rgba(255,106,61,30); }"
                                        "QPushButton:focus { border-color: rgba(255,106,61,200); }"));
        connect(b, &QPushButton::clicked, this, [this, i] { _goToPage(i); });
        m_pageButtons[size_t(i)] = b;
        row->addWidget(b);
    }
    row->addStretch();
    column->addWidget(m_links);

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
    // The button follows the fields at once; what a shorter page leaves of
    // the view's height stays below it.
    m_actions[i] = new LoginActionButton(QString::fromUtf8(buttons[page]), w);
    col->addWidget(m_actions[i]);
    col->addStretch();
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
    // The card is 480 wide (narrower when the screen is) and as high as its
    // content needs. Its space is the scroll area's viewport: when the
    // window is too low for the card, the vertical scroll bar takes its
    // width, and a card sized to the whole screen would then need a
    // horizontal scroll bar as well.
    const int margins = 40;
    const QSize viewport = m_scroll->maximumViewportSize();
    const int cardHeight = m_card->layout()->sizeHint().height();
    int available = viewport.width();
    if (cardHeight + margins > viewport.height()) available -= m_scroll->verticalScrollBar()->sizeHint().width();
    const int w = std::max(280, std::min(480, available - margins));
    m_card->setFixedSize(w, cardHeight);
    m_shadow = QPixmap();
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    placeCard();
    m_glow = QImage();
}

void LoginScreen::onPageChanged(int index) {
    // Focus follows the page: its first field (or its button).
    QWidget* focus = QApplication::focusWidget();
    if (focus && !isAncestorOf(focus)) return;
    QWidget* first = m_user[size_t(index)] ? static_cast<QWidget*>(m_user[size_t(index)])
                                           : static_cast<QWidget*>(m_phone[size_t(index)]);
    if (first) first->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::submitCurrentPage() {
    LoginActionButton* action = m_actions[size_t(currentPage())];
    if (action && action->isEnabled()) action->click();
}

void LoginScreen::keyPressEvent(QKeyEvent* event) {
    // Enter anywhere on the card (a field, the page itself) submits the page
    // on view; a focused button takes its own Enter.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        submitCurrentPage();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the moving background ---------------------------------------------------------

void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The settings are those of the tree the screen is shown in.
    if (auto settings = ServiceRegistry::of(this).get<SettingsNotifier>(); settings && settings.get() != m_settings) {
        if (m_settings) disconnect(m_settings, nullptr, this, nullptr);
        m_settings = settings.get();
        connect(m_settings, &NotifierBase::changed, this, &LoginScreen::updateAmbient);
    }
    if (window() != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // The snack bars stay clear of the card's controls.
    if (auto* host = SnackBarHost::of(this)) {
        QList<QWidget*> controls{m_links};
        for (auto* b : m_actions) controls << b;
        for (auto* f : m_user) if (f) controls << f;
        for (auto* f : m_password) if (f) controls << f;
        for (auto* f : m_phone) if (f) controls << f;
        host->keepClearOf(controls);
    }
    updateAmbient();
}

void LoginScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateAmbient();
}

bool LoginScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll && event->type() == QEvent::Paint && m_scroll->frameShape() == QFrame::NoFrame) return true;
    if (watched == m_watchedWindow &&
        (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Hide || event->type() == QEvent::Show))
        QTimer::singleShot(0, this, &LoginScreen::updateAmbient);
    return QWidget::eventFilter(watched, event);
}

void LoginScreen::updateAmbient() {
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    const bool still = (settings && settings->reduceVisualEffects()) || WindowLayoutModeController::isEconomyMode();
    const bool onScreen = isVisible() && window() && !window()->isMinimized() && !window()->isHidden();
    const bool run = onScreen && !still;
    if (run == m_frame.isActive()) return;
    if (run) {
        m_startT = m_t;
        m_clockStartMs = Clock::nowMs();
        m_lastGlowMs = 0;
        m_frame.start();
    } else {
        m_frame.stop();
    }
}

QRect LoginScreen::cardRect() const {
    if (!m_card || !m_card->isVisible()) return QRect();
    return QRect(m_card->mapTo(this, QPoint(0, 0)), m_card->size());
}

namespace {
// Dot i's centre at `t` on a screen of `w` x `h`: it rises at one of four
// speeds and comes back in at the bottom.
QPointF dotCentre(int i, double t, double w, double h) {
    const double x = std::fmod(97.0 * i, w);
    double y = std::fmod(71.0 * i + h - (32.0 * (i % 4) + 110) * t, h);
    if (y < 0) y += h;
    return QPointF(x, y);
}
}  // namespace

QRect LoginScreen::dotBox(int i, double t) const {
    const double r = (i % 4) + 2;
    const QPointF c = dotCentre(i, t, std::max(1, width()), std::max(1, height()));
    return QRectF(c.x() - r - 1, c.y() - r - 1, 2 * r + 2, 2 * r + 2).toAlignedRect();
}

qint64 LoginScreen::dotKey(int i, double t) const {
    const qreal ratio = devicePixelRatioF();
    const QPointF c = dotCentre(i, t, std::max(1, width()), std::max(1, height())) * ratio;
    // The drawing's steps: a kDotPhases-th of a device pixel (the pictures'
    // steps down a column, and finer than what changes a level elsewhere).
    const qint64 x = std::llround(c.x() * kDotPhases), y = std::llround(c.y() * kDotPhases);
    return (x << 32) ^ y;
}

QRegion LoginScreen::dotsRegion(double to) const {
    // One box per dot that changed, over where it was drawn and where it is
    // (it moves about a pixel a frame). The window flushes every rectangle
    // of a repaint on its own and the painting makes a pass over each, so
    // the boxes are made into few rectangles that a region keeps as they
    // are: boxes whose lines overlap share one row (a region splits
    // rectangles that only partly share lines), and in a row boxes that
    // touch, or stand closer than a little area, become one.
    std::array<QRect, 2 * kDots> boxes;
    int n = 0;
    for (int i = 0; i < kDots; ++i) {
        if (dotKey(i, to) == m_dotShownKey[size_t(i)]) continue;
        const QRect a = dotBox(i, m_dotShownT[size_t(i)]), b = dotBox(i, to);
        if (a.intersects(b)) {
            boxes[size_t(n++)] = a | b;
        } else {  // it wrapped round to the bottom
            boxes[size_t(n++)] = a;
            boxes[size_t(n++)] = b;
        }
    }
    const auto first = boxes.begin(), last = boxes.begin() + n;
    std::sort(first, last, [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    // The rows are apart from each other and sorted, their rectangles
    // apart and sorted along them: the region takes them as they are.
    std::array<QRect, 2 * kDots> rects;
    int count = 0;
    for (auto row = first; row != last;) {
        int top = row->top(), bottom = row->bottom();
        auto end = row + 1;
        while (end != last && end->top() <= bottom + 1) bottom = std::max(bottom, (end++)->bottom());
        std::sort(row, end, [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
        const int height = bottom - top + 1;
        int left = row->left(), right = row->right();
        for (auto b = row + 1; b <= end; ++b) {
            if (b != end && (b->left() - right - 1) * height <= kJoinSlack) {
                right = std::max(right, b->right());
                continue;
            }
            rects[size_t(count++)] = QRect(QPoint(left, top), QPoint(right, bottom));
            if (b != end) left = b->left(), right = b->right();
        }
        row = end;
    }
    QRegion region;
    region.setRects(rects.data(), count);
    return region;
}

void LoginScreen::ambientTick() {
    const qint64 elapsed = std::max<qint64>(0, Clock::nowMs() - m_clockStartMs);
    const double t = std::fmod(m_startT + double(elapsed) / kAmbientPeriodMs, 1.0);
    // Only dots whose drawing changed are repainted: a tick that moved
    // nothing by a drawn step (the timer came early, the clock stood) draws
    // no frame at all.
    QRegion dirty = dotsRegion(t);
    m_t = t;
    // What is shown from now on (what lies under the card's face too: it is
    // never repainted there).
    for (int i = 0; i < kDots; ++i) {
        if (const qint64 key = dotKey(i, t); key != m_dotShownKey[size_t(i)]) {
            m_dotShownKey[size_t(i)] = key;
            m_dotShownT[size_t(i)] = t;
        }
    }
    if (elapsed - m_lastGlowMs >= kGlowFrameMs || m_lastGlowMs == 0) {
        m_lastGlowMs = std::max<qint64>(elapsed, 1);
        // Only a glow that moved repaints the window.
        if (glowOffset(t) != glowOffset(m_glowT)) dirty = QRegion(rect());
        m_glowT = t;
    }
    // Never under the card's face: it stays as it is (its round corners
    // show the background and follow it).
    const QRect card = cardRect();
    const int corner = 34;
    const QRegion face = QRegion(card.adjusted(corner, 0, -corner, 0)) + QRegion(card.adjusted(0, corner, 0, -corner));
    dirty -= face;
    // Painted at once: the frame is all this tick is for, and a posted
    // update would cost another turn of the event loop every frame.
    if (!dirty.isEmpty()) repaint(dirty);
}

// The glow is a radial gradient whose centre drifts across the top of the
// screen (and steps up halfway through the period). Drawn smooth at a
// quarter of the size and scaled up once, over the whole stretch the centre
// covers; the window then shows a window-sized part of it.
namespace {
constexpr double kGlowDriftX = 0.55;            // the centre's run, in half widths
constexpr double kGlowLowY = -0.66, kGlowHighY = -0.90;  // in half heights above the middle
QSize quarter(QSize s) { return QSize((s.width() + 3) / 4, (s.height() + 3) / 4); }
}  // namespace

QPoint LoginScreen::glowOffset(double t) const {
    const QSize small = quarter(size());
    // The centre's place (at a quarter size), from its rightmost and lowest.
    const double ax = kGlowDriftX * t - kGlowDriftX / 2;
    const double ay = t < 0.5 ? kGlowLowY : kGlowHighY;
    const double dx = small.width() / 2.0 * (kGlowDriftX / 2 - ax);
    const double dy = small.height() / 2.0 * (kGlowLowY - ay);
    return QPoint(int(std::lround(dx * 4)), int(std::lround(dy * 4)));
}

void LoginScreen::paintGlow(QPainter& p, const QRect& area) {
    const QSize small = quarter(size());
    const QSize picture(small.width() + int(std::ceil(small.width() / 2.0 * kGlowDriftX)) + 1,
                        small.height() + int(std::ceil(small.height() / 2.0 * (kGlowLowY - kGlowHighY))) + 1);
    if (m_glow.size() != picture * 4) {
        QImage g(picture, QImage::Format_RGB32);
        QPainter gp(&g);
        // The centre where it stands rightmost and lowest, from the top left.
        const QPointF centre(small.width() / 2.0 * (1 + kGlowDriftX / 2), small.height() / 2.0 * (1 + kGlowLowY));
        QRadialGradient gradient(centre, 1.45 * std::min(small.width(), small.height()));
        gradient.setColorAt(0, QColor::fromRgba(0xFF7B253B));
        gradient.setColorAt(0.5, QColor::fromRgba(0xFF231021));
        gradient.setColorAt(1, QColor::fromRgba(0xFF050609));
        gp.fillRect(g.rect(), gradient);
        gp.end();
        m_glow = QImage(picture * 4, QImage::Format_RGB32);
        QPainter up(&m_glow);
        up.setRenderHint(QPainter::SmoothPixmapTransform);
        up.drawImage(QRectF(QPointF(0, 0), QSizeF(picture * 4)), g);
        ++m_glowPictures;
    }
    // A plain copy: a repaint of a few dots gives exactly the pixels around them.
    p.drawImage(area.topLeft(), m_glow, area.translated(glowOffset(m_glowT)));
}

const QImage& LoginScreen::dotPicture(int radius, int phase) {
    QImage& picture = m_dotPictures[size_t((radius - 2) * kDotPhases + phase)];
    if (picture.isNull()) {
        const qreal ratio = m_dotPicturesRatio;
        const int half = int(std::ceil(radius * ratio)) + 1;
        picture = QImage(2 * half + 1, 2 * half + 2, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter d(&picture);
        d.setRenderHint(QPainter::Antialiasing);
        d.setPen(Qt::NoPen);
        d.setBrush(QColor(255, 255, 255, 26));
        d.drawEllipse(QPointF(half, half + double(phase) / kDotPhases), radius * ratio, radius * ratio);
        d.end();
        picture.setDevicePixelRatio(ratio);
    }
    return picture;
}

void LoginScreen::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // The card's shadow, soft and below it.
    const QRect card = cardRect();
    const int spread = 48;
    if (!card.isEmpty() && (m_shadow.isNull() || m_shadow.size() != card.size() + QSize(2 * spread, 2 * spread))) {
        QImage img(card.size() + QSize(2 * spread, 2 * spread), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter s(&img);
        s.setRenderHint(QPainter::Antialiasing);
        s.setPen(Qt::NoPen);
        const int steps = 16;
        for (int i = steps; i >= 1; --i) {
            const double grow = spread * double(i) / steps;
            s.setBrush(QColor(0, 0, 0, 14));
            s.drawRoundedRect(QRectF(spread - grow, spread - grow, card.width() + 2 * grow, card.height() + 2 * grow),
                              34 + grow, 34 + grow);
        }
        m_shadow = QPixmap::fromImage(img);
    }
    const QRect shadow = card.isEmpty() ? QRect() : QRect(card.topLeft() - QPoint(spread, spread) + QPoint(0, 24), m_shadow.size());
    // Drifting dots rising at four speeds. A dot whose centre falls on a
    // device pixel's column is a copy of its picture at the nearest of
    // kDotPhases steps of a pixel (a 64th of a pixel off at most: the same
    // pixels to a level), else it is drawn.
    const qreal ratio = devicePixelRatioF();
    if (ratio != m_dotPicturesRatio) {
        m_dotPictures = {};
        m_dotPicturesRatio = ratio;
    }
    struct Dot {
        QPointF centre;
        int r;
        QRect box;
        const QImage* picture;
        QPointF at;
    };
    std::array<Dot, kDots> dots;
    const double w = std::max(1, width()), h = std::max(1, height());
    for (int i = 0; i < kDots; ++i) {
        const int r = (i % 4) + 2;
        const QPointF centre = dotCentre(i, m_t, w, h);
        const double x = centre.x(), y = centre.y();
        Dot& d = dots[size_t(i)];
        d = Dot{centre, r, dotBox(i, m_t), nullptr, QPointF()};
        const double column = x * ratio;
        if (column != std::floor(column)) continue;
        double line = std::floor(y * ratio);
        int phase = int(std::lround((y * ratio - line) * kDotPhases));
        if (phase == kDotPhases) phase = 0, line += 1;
        d.picture = &dotPicture(r, phase);
        const int half = int(std::ceil(r * ratio)) + 1;
        d.at = QPointF((column - half) / ratio, (line - half) / ratio);
    }
    // Painted a rectangle of the repainted region at a time, each in bands
    // of a few lines: every layer is then a plain copy or blend into one
    // rectangle, which the raster engine does on this thread, instead of a
    // clip of many rectangles, which it hands out to its pool of threads
    // (waking them costs more than these few pixels).
    constexpr int kBandLines = 64;
    for (const QRect& area : event->region()) {
        for (int y = area.top(); y <= area.bottom(); y += kBandLines) {
            const QRect band(area.left(), y, area.width(), std::min(kBandLines, area.bottom() - y + 1));
            p.setClipRect(band);
            p.setRenderHint(QPainter::Antialiasing, false);
            paintGlow(p, band);
            if (const QRect part = band & shadow; !part.isEmpty())
                p.drawPixmap(part.topLeft(), m_shadow, part.translated(-shadow.topLeft()));
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 26));
            for (const Dot& d : dots) {
                if (!d.box.intersects(band)) continue;
                if (d.picture) p.drawImage(d.at, *d.picture);
                else p.drawEllipse(d.centre, d.r, d.r);
            }
        }
    }
}
