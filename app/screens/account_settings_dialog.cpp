/*
 * Shows a modal card for editing the visible name and the follow-list privacy switch, then sends
 * the answer to the server and into the stored profile. The run coroutine drives it: it reads the
 * profile and the privacy choice, pushes the card as a dialog route, and waits for the route's
 * result. The card never saves anything itself; it closes with a map built by saveAnswer, and run
 * reads the two values back by the same keys. The starting widget can vanish during any wait, so
 * run holds it through a QPointer and tests that before using it again.
 */
#include "screens/account_settings_dialog.h"
#include "core/navigator.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/json.h"
#include "platform/logging.h"
#include "screens/settings/settings_blocks.h"
#include "services/social_sharing_service.h"
#include "servicios/vexa_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/user_error_message.h"
#include "widgets/plain_text.h"
#include "widgets/snack_bar_host.h"
#include "widgets/text_style.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QLabel* line(const QString& text, int px, int weight, int alpha, QWidget* parent) {
    auto* label = settings_ui::textLabel(text, px, weight, QColor(255, 255, 255, alpha), parent);
    plain_text::label(label);
    return label;
}

// Counts QString units, the same measure setMaxLength limits by, so a full field reads 60/60
// exactly when it stops taking input.
QString counterText(int length) {
    return QStringLiteral("%1/%2").arg(length).arg(AccountSettingsDialog::kNameMaxLength);
}

// The dialog at its own height while that fits, else as tall as the room
// allows with its content scrolling; never wider than the room.
QRect placeDialog(AccountSettingsDialog* card, const QSize& area) {
    // The 32 px taken off leave 16 px at each side. In an area 300 wide the card gets at most 268,
    // and in one 210 wide the floor of 200 applies, since 210 - 32 is only 178.
    const int width = qMin(card->sizeHint().width(), qMax(200, area.width() - 32));
    // Asked for the width just chosen, because wrapped text grows taller as the card narrows; the
    // width must therefore be settled first. In an area 600 high the cap is 552, so a card that
    // wants 400 keeps it and sits at y = 100.
    const int height = qMin(card->heightForWidth(width), qMax(160, area.height() - 48));
    return QRect((area.width() - width) / 2, (area.height() - height) / 2, width, height);
}

// A failure text for the user from a failed call (or an exception's text).
QString saveFailure(const QString& error) { return userErrorMessage(error, account_settings::kSaveFallback); }
}  // namespace

// Builds the form inside a scroll area, so placeDialog may give the card less height than its
// content needs. The two action buttons are added to the card itself and stay out of the scrolled
// part.
AccountSettingsDialog::AccountSettingsDialog(const QString& visibleName, const QString& loginUsername,
                                             bool showFollowing, QWidget* parent)
    : AppDialogCard(QStringLiteral("Ajustes de mi cuenta"), QString(), parent), m_showFollowing(showFollowing) {
    setObjectName(QStringLiteral("accountSettingsDialog"));
    setAccessibleName(QStringLiteral("Ajustes de mi cuenta"));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the viewport and the body widget; without it they could paint
    // their own background over the card's.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget(scroll);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 4, 0);
    col->setSpacing(6);

    col->addWidget(line(QStringLiteral("Nombre visible"), 13, 600, 230, body));
    m_name = new QLineEdit(body);
    m_name->setObjectName(QStringLiteral("visibleNameField"));
    m_name->setAccessibleName(QStringLiteral("Nombre visible"));
    m_name->setAccessibleDescription(QStringLiteral("Es el nombre que verán otras personas."));
    // Set before the text, so a stored name longer than 60 characters enters the field already cut
    // to the limit.
    m_name->setMaxLength(kNameMaxLength);
    m_name->setText(visibleName);
    m_name->setFont(AppFonts::font(15));
    const QColor accent = AppTheme::of(this).primary;
    m_name->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: rgba(255,255,255,18);"
                                         " border: 1px solid rgba(255,255,255,50); border-radius: 12px;"
                                         " padding: 9px 12px; }"
                                         "QLineEdit:focus { border: 1px solid %1; }")
                              .arg(accent.name()));
    col->addWidget(m_name);
    auto* helpRow = new QHBoxLayout();
    helpRow->addWidget(line(QStringLiteral("Es el nombre que verán otras personas."), 12, 400, 170, body), 1);
    // Starts from the field's own text and not from visibleName, so a name cut by the limit shows
    // 60/60. The signal below is connected after setText and does not report the first value.
    m_counter = line(counterText(int(m_name->text().size())), 12, 400, 170, body);
    m_counter->setObjectName(QStringLiteral("visibleNameCounter"));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_counter->setWordWrap(false);
    helpRow->addWidget(m_counter);
    col->addLayout(helpRow);
    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_counter->setText(counterText(int(text.size()))); });
    col->addSpacing(8);

    m_username = line(QStringLiteral("Usuario de acceso: @") + loginUsername, 13, 400, 165, body);
    m_username->setObjectName(QStringLiteral("loginUsernameLine"));
    col->addWidget(m_username);
    col->addWidget(line(QStringLiteral("Tu usuario de acceso no cambia."), 12, 400, 120, body));
    col->addSpacing(6);
    col->addWidget(new SettingsDivider(body));
    col->addSpacing(2);

    // The row keeps this callback, so it holds the dialog weakly and does nothing once the dialog
    // is gone.
    QPointer<AccountSettingsDialog> self(this);
    m_followingRow = settingsSwitchRow(
        QStringLiteral("account-group"), QStringLiteral("Mostrar a quién sigo"),
        QStringLiteral("Si lo desactivas, otras personas no podrán abrir tu lista de seguidos."),
        [self](bool on) {
            if (self) self->setShowFollowing(on);
        },
        body);
    m_followingRow->setAccessibleName(QStringLiteral("Mostrar a quién sigo"));
    col->addWidget(m_followingRow);
    col->addStretch(1);
    scroll->setWidget(body);
    content()->addWidget(scroll);
    // Must come after the row is made, as it looks for the switch inside m_followingRow.
    setShowFollowing(showFollowing);

    m_cancel = addAction(QStringLiteral("Cancelar"), QVariant(false));
    m_cancel->setAccessibleName(QStringLiteral("Cancelar"));
    // Passed as a function and not as a value, because the name and the switch can still change
    // until the button is pressed.
    m_save = addAction(QStringLiteral("Guardar"), std::function<QVariant()>([this] { return saveAnswer(); }), true);
    m_save->setAccessibleName(QStringLiteral("Guardar"));
    m_save->setDefault(true);
    // Enter in the name field saves, as the filled button would.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { close(saveAnswer()); });
    m_name->setFocus();
}

QString AccountSettingsDialog::visibleName() const { return m_name->text(); }

// The two keys are a contract with run, which looks them up by the same text. Being a map is also
// what marks the answer as a save there.
QVariant AccountSettingsDialog::saveAnswer() const {
    return QVariantMap{{QStringLiteral("name"), visibleName()}, {QStringLiteral("showFollowing"), m_showFollowing}};
}

// Moves focus round a fixed ring of four. From the last control (3) Tab gives (3 + 1) % 4 = 0, and
// from the first Shift+Tab gives (0 + 3) % 4 = 3; adding n - 1 steps back without a negative
// remainder. Focus outside the ring goes to the name field in both directions. Returning true
// tells Qt the move is done.
bool AccountSettingsDialog::focusNextPrevChild(bool next) {
    const QList<QWidget*> ring{m_name, switchOf(m_followingRow), m_cancel, m_save};
    const qsizetype at = ring.indexOf(focusWidget());
    const qsizetype n = ring.size();
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : n - 1)) % n;
    ring[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void AccountSettingsDialog::showEvent(QShowEvent* event) {
    AppDialogCard::showEvent(event);
    // The name field takes the keyboard once the route is on screen, after
    // whatever the push itself focused.
    QPointer<QLineEdit> field(m_name);
    QTimer::singleShot(0, this, [field] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
}

// Used by the constructor and by the row's callback, so the stored value that saveAnswer reads and
// the drawn switch change together.
void AccountSettingsDialog::setShowFollowing(bool on) {
    m_showFollowing = on;
    if (SettingsSwitch* sw = switchOf(m_followingRow)) sw->showValue(on);
}

namespace account_settings {

QString onlyNameSaved(const QString& error) {
    return QStringLiteral("Solo se guardó el nombre visible; no se pudo cambiar quién ve a quién sigues. ") +
           userErrorMessage(error, QStringLiteral("Inténtalo de nuevo."));
}

// A coroutine that outlives its caller's statement: the id and the service are taken by value so
// that they live in its frame across the waits, and the raw widget pointer is wrapped before the
// first one. It ends quietly when the widget, the service or the navigator is missing.
QCoro::Task<void> run(QWidget* from, QString userId, std::shared_ptr<VexaService> service) {
    QPointer<QWidget> hub(from);
    if (!hub) co_return;
    if (!service) service = ServiceRegistry::of(from).get<VexaService>();
    if (!service) co_return;

    // 1. The profile. A transport failure opens nothing.
    auto fetching = service->fetchUserProfile(userId);
    const Result<std::optional<Json>> fetched = co_await std::move(fetching);
    if (!hub) co_return;
    if (!fetched) {
        VWARN << "⚠️ Ajustes de cuenta: perfil no disponible:" << fetched.error();
        co_return;
    }
    // An answer with no profile, or one that is not an object, still opens the dialog: the lookups
    // below then fall back to their defaults.
    const Json profile = fetched.value() && fetched.value()->is_object() ? *fetched.value() : Json::object();

    // 2. The privacy choice; one that cannot be read starts on.
    Json perfil = Json::object();
    {
        // The block keeps the service object alive across its own wait and drops it before the
        // dialog opens, which may stay up for long.
        SocialSharingService social;
        auto reading = social.socialProfile(userId, userId);
        const Result<Json> answer = co_await std::move(reading);
        if (!hub) co_return;
        if (answer)
            if (const Json* p = json::present(*answer, "perfil"); p && p->is_object()) perfil = *p;
    }
    const Json* shown = json::present(perfil, "mostrarSeguidos");
    // Only an explicit boolean false turns the switch off. A missing key, a null or the text
    // "false" leaves it on.
    const bool showFollowing = !(shown && shown->is_boolean() && !shown->get<bool>());
    // With an empty "nombre" and the username "ana", the field starts with "ana" and the line
    // below shows @ana. With both empty, the field is blank and the line shows the user id.
    QString visibleName = json::text(profile.value("nombre", Json()));
    if (visibleName.isEmpty()) visibleName = json::text(profile.value("username", Json()));
    QString loginUsername = json::text(profile.value("username", Json()));
    if (loginUsername.isEmpty()) loginUsername = userId;

    // 3. The dialog.
    AppNavigator* nav = AppNavigator::of(hub);
    if (!nav) co_return;
    auto* dialog = new AccountSettingsDialog(visibleName, loginUsername, showFollowing);
    QPointer<AccountSettingsDialog> card(dialog);
    RouteOptions options;
    options.name = QStringLiteral("account_settings");
    // The navigator keeps this function and may call it for a new size when the card is already
    // deleted, hence the weak pointer and the plain full-area answer.
    options.placement = [card](const QSize& area) { return card ? placeDialog(card, area) : QRect(QPoint(), area); };
    auto showing = nav->pushForResult(dialog, RouteKind::Dialog, options);
    if (card) card->nameField()->setFocus();
    const QVariant answer = co_await std::move(showing);
    // Only "Guardar" answers the values; "Cancelar", Escape and a tap
    // outside save nothing.
    if (answer.typeId() != QMetaType::QVariantMap) co_return;
    // From here on the widget's absence no longer ends the routine: a confirmed save is carried
    // through, and only the messages depend on it. The values come from the answer because the
    // dialog may be gone by now.
    const QString typedName = answer.toMap().value(QStringLiteral("name")).toString();
    const bool chosenFollowing = answer.toMap().value(QStringLiteral("showFollowing")).toBool();

    // 4. The save: the name first; a refused name sends no privacy choice.
    Json named;
    {
        SocialSharingService social;
        auto naming = social.updateVisibleName(userId, typedName);
        const Result<Json> sent = co_await std::move(naming);
        if (!sent) {
            if (hub) showSnackBar(hub, saveFailure(sent.error()));
            co_return;
        }
        named = *sent;
    }
    // Overlays the returned fields on the profile read earlier. With {nombre: "Ana", foto: "x"}
    // and a returned {nombre: "Eva"}, the name changes and "foto" stays. Without a "usuario"
    // object the profile is stored as it was read.
    Json merged = profile;
    if (const Json* updated = json::present(named, "usuario"); updated && updated->is_object())
        for (auto it = updated->begin(); it != updated->end(); ++it) merged[it.key()] = it.value();
    // Starts as a failure only because a value is needed before the block; the awaited result
    // replaces it.
    Result<bool> privacy = Result<bool>::failure(QString());
    {
        SocialSharingService social;
        auto choosing = social.updateSocialPrivacy(userId, chosenFollowing);
        privacy = co_await std::move(choosing);
    }
    // The name is on the server whatever the privacy call answered, so the
    // local profile shows it in either case.
    service->saveUserProfile(merged);
    if (!privacy) {
        if (hub) showSnackBar(hub, onlyNameSaved(privacy.error()));
        co_return;
    }
    if (hub) showSnackBar(hub, kSaved);
}

}  // namespace account_settings

// Starts the routine and returns at once. The id arrives by reference but is copied into run's own
// parameter, so the caller's string may go away.
void openAccountSettings(QWidget* from, const QString& userId, std::shared_ptr<VexaService> service) {
    detach(account_settings::run(from, userId, std::move(service)));
}
