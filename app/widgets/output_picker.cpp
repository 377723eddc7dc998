/*
 * Builds a bottom sheet for choosing where music plays and starts the chosen move. open()
 * refreshes the devices first and then pushes the sheet. The constructor lays out the lasting
 * parts, subscribes to three notifiers of the playback service and calls rebuild(), which runs
 * again on their changes and makes the rows afresh from the notifiers' current values. makeRow()
 * gives a row its look and hooks up its callback, and the callbacks go through closeThen(), which
 * takes the sheet away before the service call starts.
 */
#include "widgets/output_picker.h"
#include "core/navigator.h"
#include "platform/detach.h"
#include "services/remote_playback_service.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/glass_backdrop.h"
#include "widgets/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The format is made plain before the text goes in, so a device or controller name is not read as
// markup. HexArgb keeps the alpha in the style sheet: white at alpha 170 becomes #aaffffff, where
// the default name() would drop it.
QLabel* text(const QString& t, int size, int weight, const QColor& colour, QWidget* parent) {
    auto* l = plain_text::label(new QLabel(parent));
    l->setText(t);
    l->setFont(AppFonts::font(size, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    return l;
}
}  // namespace

// Looks for parts of words in either field, so a platform such as "Windows 11" gives the monitor
// even when the type is empty.
QString OutputPickerSheet::deviceIcon(const RemoteDiscoveredDevice& device) {
    const bool computer = device.deviceType.toLower().contains(QLatin1String("pc")) ||
                          device.platform.toLower().contains(QLatin1String("windows"));
    return computer ? QStringLiteral("monitor") : QStringLiteral("cellphone");
}

OutputPickerSheet::OutputPickerSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("outputPicker"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 20);
    outer->setSpacing(10);
    outer->addWidget(text(QStringLiteral("Dónde reproducir"), 18, 800, Qt::white, this));
    m_top = new QVBoxLayout;
    m_top->setSpacing(6);
    outer->addLayout(m_top);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,30);"));
    outer->addWidget(divider);
    outer->addWidget(text(QStringLiteral("Dispositivos disponibles"), 13, 700, QColor(255, 255, 255, 170), this));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setMaximumHeight(240);
    // The second selector reaches the holder inside the viewport. Its background has to be clear
    // as well, or it would cover the panel drawn in paintEvent().
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* holder = new QWidget;
    m_list = new QVBoxLayout(holder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    m_empty = text(QStringLiteral("No hay dispositivos visibles en esta red."), 13, 500, QColor(255, 255, 255, 138), holder);
    m_empty->setObjectName(QStringLiteral("noDevices"));
    // The message stays at index 0 and the stretch stays last; rebuild() counts on this when it
    // inserts the device rows between them.
    m_list->addWidget(m_empty);
    m_list->addStretch(1);
    m_scroll->setWidget(holder);
    outer->addWidget(m_scroll);
    RemotePlaybackService& remote = RemotePlaybackService::instance();
    for (NotifierBase* n : std::initializer_list<NotifierBase*>{&remote.devicesNotifier, &remote.activeSessionNotifier,
                                                                &remote.incomingSessionNotifier})
        connect(n, &NotifierBase::changed, this, &OutputPickerSheet::rebuild);
    rebuild();
}

// The height comes from the layout, so it changes with the rows; rebuild() ends with
// updateGeometry() to have this hint read again.
QSize OutputPickerSheet::sizeHint() const { return QSize(520, QWidget::sizeHint().height()); }

// Removing the route may end the sheet's life, so nothing after it touches a member. The calls
// passed in hold copies of the device or token, or nothing, and no pointer to the sheet.
void OutputPickerSheet::closeThen(std::function<QCoro::Task<void>()> call) {
    Q_EMIT closeRequested();
    // Without a navigator or a route for this sheet there is nothing to remove, and the call still
    // goes out.
    if (AppNavigator* nav = AppNavigator::of(this); nav && nav->routeOf(this)) nav->removeRoute(nav->routeOf(this));
    detach(call());
}

// Answers a row without a parent; the layout it is added to adopts it. With rowTap on, a click
// anywhere on the row runs onPressed; with it off, only the action button does. An empty action
// leaves that button out.
QWidget* OutputPickerSheet::makeRow(const QString& icon, const QColor& iconColour, const QString& title,
                                    const QString& subtitle, const QString& action, std::function<void()> onPressed,
                                    bool rowTap) {
    auto* row = new QPushButton;
    // The style sheet below selects by this name, which keeps the row's look off the action button
    // nested in it, a QPushButton too.
    row->setObjectName(QStringLiteral("outputRow"));
    row->setCursor(rowTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    row->setFlat(true);
    row->setMinimumHeight(56);
    // For a row that is not tappable the hover alpha equals the resting 8, so the row does not
    // light up as if it could be pressed.
    row->setStyleSheet(QStringLiteral("QPushButton#outputRow { border: none; border-radius: 12px; background: rgba(255,255,255,8); text-align: left; }"
                                      "QPushButton#outputRow:hover { background: rgba(255,255,255,%1); }")
                           .arg(rowTap ? 22 : 8));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 8, 10, 8);
    h->setSpacing(12);
    auto* ic = new QLabel(row);
    ic->setPixmap(AppIcons::pixmap(icon, iconColour, 24, devicePixelRatioF()));
    ic->setFixedSize(28, 28);
    h->addWidget(ic);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    QLabel* t = text(title, 14, 700, Qt::white, row);
    t->setObjectName(QStringLiteral("rowTitle"));
    col->addWidget(t);
    QLabel* s = text(subtitle, 12, 500, QColor(255, 255, 255, 150), row);
    s->setObjectName(QStringLiteral("rowSubtitle"));
    col->addWidget(s);
    h->addLayout(col, 1);
    if (!action.isEmpty()) {
        auto* b = new QPushButton(action, row);
        b->setObjectName(QStringLiteral("rowAction"));
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(AppFonts::font(13, 700));
        const QColor accent = UiLook::accent(this);
        b->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 16px; padding: 6px 14px; background: %1; color: %3; }"
                                        "QPushButton:hover { background: %2; }")
                             .arg(accent.name(), accent.lighter(120).name(), AppColors::_getContrastingTextColor(accent).name()));
        connect(b, &QPushButton::clicked, this, onPressed);
        h->addWidget(b);
    }
    if (rowTap) connect(row, &QPushButton::clicked, this, onPressed);
    return row;
}

void OutputPickerSheet::rebuild() {
    qDeleteAll(m_fixed);
    m_fixed.clear();
    qDeleteAll(m_rows);
    m_rows.clear();
    RemotePlaybackService& remote = RemotePlaybackService::instance();
    // The flag picks the wording of the rows. Device rows also capture it for the call behind
    // their button, so what the button says and what it does come from the same reading of the
    // state.
    const bool controlling = remote.activeSessionNotifier.value().has_value();
    QPointer<OutputPickerSheet> self(this);
    QWidget* here = makeRow(QStringLiteral("cellphone"), Qt::white, QStringLiteral("Reproducir en este dispositivo"),
                            controlling ? QStringLiteral("Traer la reproducción de vuelta aquí") : QStringLiteral("Salida local activa"),
                            QString(), [this] {
                                closeThen([]() -> QCoro::Task<void> { co_await RemotePlaybackService::instance().resumePlaybackOnThisDevice(); });
                            }, true);
    here->setObjectName(QStringLiteral("outputRow"));
    m_top->addWidget(here);
    m_fixed << here;
    if (const auto incoming = remote.incomingSessionNotifier.value()) {
        // Copied out because `incoming` ends with this block, while the button is pressed later.
        const QString token = incoming->sessionToken;
        QWidget* ctl = makeRow(QStringLiteral("link-variant"), QColor(0xFFFF9800),
                               QStringLiteral("Te está controlando ") + incoming->controllerName,
                               QStringLiteral("Puedes desconectarlo forzosamente"), QStringLiteral("Desconectar"), [this, token] {
                                   closeThen([token]() -> QCoro::Task<void> {
                                       co_await RemotePlaybackService::instance().disconnectIncomingController(token);
                                   });
                               }, false);
        m_top->addWidget(ctl);
        m_fixed << ctl;
    }
    const QList<RemoteDiscoveredDevice> devices = remote.devicesNotifier.value();
    m_empty->setVisible(devices.isEmpty());
    int at = 0;
    for (const RemoteDiscoveredDevice& d : devices) {
        QWidget* row = makeRow(deviceIcon(d), Qt::white, d.deviceName,
                               controlling ? QStringLiteral("Mover audio a ") + d.deviceName : QStringLiteral("Controlar y reproducir aquí"),
                               controlling ? QStringLiteral("Mover audio") : QStringLiteral("Conectar"), [this, d, controlling] {
                                   closeThen([d, controlling]() -> QCoro::Task<void> {
                                       if (controlling) co_await RemotePlaybackService::instance().switchPlaybackToDevice(d);
                                       else co_await RemotePlaybackService::instance().connectToDevice(d);
                                   });
                               }, false);
        row->setProperty("deviceIcon", deviceIcon(d));
        // The message keeps index 0 even while hidden, so the first device goes to 1 and the
        // second to 2, in the service's order, with the stretch behind them.
        m_list->insertWidget(1 + at++, row);
        m_rows << row;
    }
    updateGeometry();
}

void OutputPickerSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF r = rect();
    // The rectangle reaches 18 pixels below the widget, as much as the corner radius, so the lower
    // curves fall outside and only the top corners look round.
    shape.addRoundedRect(r.adjusted(0, 0, 0, 18), 18, 18);
    p.fillPath(shape, QColor(0xFF0C0E14));
}

QCoro::Task<void> OutputPickerSheet::open(QPointer<QWidget> context) {
    co_await RemotePlaybackService::instance().refreshDevices();
    // The widget can be destroyed while the refresh is awaited, and the QPointer is null then. A
    // living widget with no navigator of its own falls back to the root one.
    if (!context) co_return;
    AppNavigator* nav = AppNavigator::of(context);
    if (!nav) nav = rootNavigatorKey();
    if (!nav) co_return;
    nav->push(new OutputPickerSheet, RouteKind::BottomSheet);
}
