/*
 * Draws the shared pieces of the chat screens and loads avatar pictures. An avatar paints its
 * circle with the name's initial at once and swaps in the picture when an asynchronous load
 * returns it; a counter that goes up with each change of address decides whether that result still
 * counts. The empty state builds its labels and button once, and later calls only replace their
 * contents. The sheet paints its own rounded frame behind a column that callers fill. Two helper
 * functions give labels and icon buttons a common look.
 */
#include "screens/messaging_parts.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "presentation/messaging_rules.h"
#include "services/artwork_cache.h"
#include "servicios/settings_notifier.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "widgets/plain_text.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ChatAvatar::ChatAvatar(int radius, QWidget* parent) : QWidget(parent), m_radius(radius) {
    setFixedSize(2 * radius, 2 * radius);
    m_initial = messaging::initialOf(QString());
}

// Shows the initial of `name` straight away and starts a load only when the address differs from
// the last one. A call with the same address keeps the picture already held and just repaints.
void ChatAvatar::set(const QString& avatarUrl, const QString& name) {
    m_initial = messaging::initialOf(name);
    setAccessibleName(name);
    if (avatarUrl == m_url) {
        update();
        return;
    }
    m_url = avatarUrl;
    m_image = QImage();
    // Each change of address takes a new number. If A starts as 1 and B as 2, A's late result
    // finds 2 and is dropped. The number goes up before the loadable check, so an address that
    // cannot be loaded also makes an earlier load's result stale.
    const int generation = ++m_generation;
    update();
    if (!messaging::isLoadableImageUrl(avatarUrl)) return;
    auto settings = ServiceRegistry::of(this).get<SettingsNotifier>();
    ArtworkCacheProfile* profile =
        &ArtworkCacheManager::fromPreference(settings ? settings->cacheAggressiveness : CacheAggressiveness::balanced);
    QPointer<ChatAvatar> self(this);
    ImageLoadLimits limits;
    limits.webOnly = true;
    // The values come in as parameters, which are copied into the coroutine's frame; captures
    // would die with the temporary lambda once it suspends.
    detach([](QPointer<ChatAvatar> self, ArtworkCacheProfile* profile, QString url, int generation,
              ImageLoadLimits limits) -> QCoro::Task<void> {
        const QImage image = co_await profile->loadImage(url, limits);
        if (!self || self->m_generation != generation) co_return;
        self->m_image = image;
        self->update();
    }(self, profile, avatarUrl, generation, limits));
}

void ChatAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QColor fill = AppColors::primary;
    fill.setAlphaF(0.22);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    p.fillPath(circle, fill);
    if (!m_image.isNull()) {
        p.setClipPath(circle);
        // Fills the circle and centres what sticks out: at radius 22 a 200x100 picture becomes
        // 88x44 and is drawn from x = -22, with the clip hiding both sides.
        const QImage scaled = m_image.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        return;
    }
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(std::max(10, m_radius));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, m_initial);
}

ChatEmptyState::ChatEmptyState(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = plainLabel(QString(), 20, true, this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("font-weight:900;color:white;"));
    m_subtitle = plainLabel(QString(), 14, false, this);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    m_subtitle->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.6);"));
    m_action = new QPushButton(this);
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setStyleSheet(QStringLiteral("QPushButton{background:rgba(255,255,255,0.12);color:white;border:2px solid transparent;"
                                           "border-radius:16px;padding:8px 18px;font-weight:700;}"
                                           "QPushButton:focus{border:2px solid white;}"));
    m_action->hide();
    connect(m_action, &QPushButton::clicked, this, &ChatEmptyState::actionClicked);
    col->addWidget(m_icon);
    col->addWidget(m_title);
    col->addWidget(m_subtitle);
    col->addWidget(m_action, 0, Qt::AlignHCenter);
    col->addStretch(1);
}

void ChatEmptyState::set(const QString& icon, const QString& title, const QString& subtitle, const QString& action) {
    m_icon->setPixmap(AppIcons::pixmap(icon, QColor(255, 255, 255, 110), 58, devicePixelRatioF()));
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    m_action->setText(action);
    m_action->setAccessibleName(action);
    // An empty text hides the button again, so one state can follow another on the same widget.
    m_action->setVisible(!action.isEmpty());
}

QString ChatEmptyState::title() const { return m_title->text(); }
QString ChatEmptyState::subtitle() const { return m_subtitle->text(); }

ChatSheet::ChatSheet(const QColor& background, QWidget* parent) : QWidget(parent), m_background(background) {
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(20, 26, 20, 20);
    m_body->setSpacing(10);
}

// Widens only the hint to 360 pixels; the layout may still make the sheet narrower.
QSize ChatSheet::sizeHint() const {
    QSize s = QWidget::sizeHint();
    return QSize(std::max(s.width(), 360), s.height());
}

void ChatSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_background);
    // The shape reaches 24 pixels below the widget, so its lower rounded corners are cut off and
    // only the top ones show.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 24, 24);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(QRectF(width() / 2.0 - 20, 10, 40, 4), 2, 2);
}

QLabel* plainLabel(const QString& text, int pixelSize, bool bold, QWidget* parent) {
    auto* l = plain_text::label(new QLabel(text, parent));
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

QPushButton* chatIconButton(const QString& icon, const QString& toolTip, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setIcon(AppIcons::icon(icon, Qt::white, 22));
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(40, 40);
    b->setToolTip(toolTip);
    b->setAccessibleName(toolTip);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:2px solid transparent;border-radius:20px;}"
                                    "QPushButton:hover{background:rgba(255,255,255,0.1);}"
                                    "QPushButton:focus{border:2px solid rgba(255,255,255,0.7);}"
                                    "QPushButton:disabled{opacity:0.4;}"));
    return b;
}
