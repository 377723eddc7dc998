/*
 * Turns the requests held by the remote playback service into dialogs on the root navigator and
 * sends the answers back through that service. Two notifiers drive it: each change runs a check
 * that claims one request id and starts a detached coroutine. The coroutine waits for its dialog,
 * reports the outcome, frees the id and runs the check again, so requests that came in meanwhile
 * are picked up. Pairing and text input hold separate claims and do not block each other. The
 * overlay may be destroyed during a wait, so the coroutines look at a guarded pointer before
 * touching its members.
 */
#include "widgets/remote_pairing_overlay.h"
#include "platform/await_signal.h"
#include "core/navigator.h"
#include "platform/detach.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar_host.h"

#include <QCheckBox>
#include <QCoro/QCoroTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

namespace {
// These values are the combo box's item data, go into the dialog's result map and are compared
// again in askPairing, so the visible labels can change without touching the answer.
const char* const kFullControl = "full_control";
const char* const kQueueOnly = "queue_only";

// The text still holds %1 wherever the accent colour belongs; one arg() call by the caller fills
// all of those places.
QString fieldStyle() {
    return QStringLiteral("QComboBox, QLineEdit { color: white; background: rgba(255,255,255,14);"
                          " border: 1px solid rgba(255,255,255,90); border-radius: 8px; padding: 8px 10px; }"
                          "QComboBox:focus, QLineEdit:focus { border: 1px solid %1; }"
                          "QComboBox QAbstractItemView { color: white; background: #202634;"
                          " selection-background-color: %1; }"
                          "QCheckBox { background: transparent; }"
                          "QCheckBox::indicator { width: 16px; height: 16px; border: 2px solid rgba(255,255,255,170);"
                          " border-radius: 4px; background: transparent; }"
                          "QCheckBox::indicator:checked { background: %1; border-color: %1; image: url(:/icons/check.svg); }");
}
}  // namespace

// The click is decided at the release: letting go outside the label cancels it, as with a button.
void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

// ---- RemotePairingDialog ------------------------------------------------------------

RemotePairingDialog::RemotePairingDialog(const RemotePairRequest& request, QWidget* parent)
    : AppDialogCard(QStringLiteral("Solicitud de control remoto"), QStringLiteral("cellphone"), parent) {
    setObjectName(QStringLiteral("RemotePairingDialog"));
    setStyleSheet(fieldStyle().arg(AppTheme::of(this).primary.name()));
    // A name made of blanks counts as missing, but a name with text is shown as it came,
    // untrimmed.
    const QString name = request.controllerName.trimmed().isEmpty() ? QStringLiteral("Un dispositivo")
                                                                    : request.controllerName;
    addText(name + QStringLiteral(" quiere conectarse a este dispositivo."), 15);
    // With the username "ana" and the ID 7 the line reads "Cuenta: ana (ID 7)"; without a username
    // the ID stands alone.
    const QString account = request.controllerUsername.trimmed().isEmpty()
                                ? request.controllerUserId
                                : request.controllerUsername + QStringLiteral(" (ID ") + request.controllerUserId +
                                      QLatin1Char(')');
    addText(QStringLiteral("Cuenta: ") + account, 14, 600)->setObjectName(QStringLiteral("pairAccount"));
    addText(QStringLiteral("Dispositivo: ") + request.controllerType, 14)->setObjectName(QStringLiteral("pairDevice"));
    auto* scopeLabel = addText(QStringLiteral("Permiso para esta conexion"), 12, 600);
    scopeLabel->setStyleSheet(QStringLiteral("color: rgba(255,255,255,170); background: transparent;"));
    m_scope = new QComboBox(this);
    m_scope->setFont(AppFonts::font(14));
    m_scope->addItem(QStringLiteral("Control total"), QString::fromLatin1(kFullControl));
    m_scope->addItem(QStringLiteral("Solo agregar canciones"), QString::fromLatin1(kQueueOnly));
    // Full control unless the user narrows it: a controller paired with the
    // defaults can drive the playback.
    m_scope->setCurrentIndex(0);
    content()->addWidget(m_scope);
    // The box and a wrapping label that toggles it: the sentence does not
    // fit one line in the phone frame.
    auto* trustRow = new QHBoxLayout();
    trustRow->setSpacing(10);
    m_trust = new QCheckBox(this);
    // The check box has no text of its own, so the accessible name carries the sentence that the
    // label beside it shows.
    m_trust->setAccessibleName(QStringLiteral("Siempre confiar en esta cuenta y dispositivo"));
    auto* trustText = new ClickableLabel(QStringLiteral("Siempre confiar en esta cuenta y dispositivo"), this);
    trustText->setWordWrap(true);
    trustText->setFont(AppFonts::font(14));
    trustText->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    connect(trustText, &ClickableLabel::clicked, m_trust, &QCheckBox::toggle);
    // Aligned to the top, so the box stays beside the first line when the sentence wraps.
    trustRow->addWidget(m_trust, 0, Qt::AlignTop);
    trustRow->addWidget(trustText, 1);
    content()->addLayout(trustRow);
    m_reject = addAction(QStringLiteral("Rechazar"), false);
    m_approve = addAction(
        QStringLiteral("Permitir"),
        std::function<QVariant()>([this] {
            // The scope and the tick are read when this function is called, not when the button is
            // built, so later changes by the user count.
            return QVariantMap{{QStringLiteral("approved"), true},
                               {QStringLiteral("scope"), m_scope->currentData().toString()},
                               {QStringLiteral("alwaysTrust"), m_trust->isChecked()}};
        }),
        true);
}

// ---- RemoteTextInputDialog ------------------------------------------------------------

RemoteTextInputDialog::RemoteTextInputDialog(const RemoteTextInputRequest& request, QWidget* parent)
    : AppDialogCard(request.title, QStringLiteral("television"), parent) {
    setObjectName(QStringLiteral("RemoteTextInputDialog"));
    setStyleSheet(fieldStyle().arg(AppTheme::of(this).primary.name()));
    auto* label = addText(QStringLiteral("Escribe para buscar en la TV"), 12, 600);
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,170); background: transparent;"));
    m_field = new QLineEdit(this);
    m_field->setFont(AppFonts::font(15));
    m_field->setPlaceholderText(request.hint);
    m_field->addAction(AppIcons::icon(QStringLiteral("magnify"), QColor(255, 255, 255, 180), 18),
                       QLineEdit::LeadingPosition);
    m_field->setText(request.initialValue);
    m_field->setCursorPosition(int(m_field->text().size()));
    content()->addWidget(m_field);
    // Focus given to the dialog (the navigator does on push) goes to the field.
    setFocusProxy(m_field);
    m_cancel = addAction(QStringLiteral("Cancelar"), false);
    // Shared by the button and the Enter key, so both close with a QVariant holding a QString.
    // askText tells a confirmation from a cancel by that type, so an empty field must still give a
    // string.
    auto confirmed = [this] { return QVariant(m_field->text()); };
    m_search = addAction(QStringLiteral("Buscar en TV"), std::function<QVariant()>(confirmed), true,
                         QStringLiteral("magnify"));
    connect(m_field, &QLineEdit::returnPressed, this, [this, confirmed] { close(confirmed()); });
}

void RemoteTextInputDialog::showEvent(QShowEvent* event) {
    AppDialogCard::showEvent(event);
    m_field->setFocus();
}

// ---- RemotePairingOverlay ------------------------------------------------------------

RemotePairingOverlay::RemotePairingOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RemotePairingOverlay"));
    follow(RemotePlaybackService::instance());
    // The relay (or a test's fake) may take the service's place later.
    connect(&RemotePlaybackService::instanceReplaced(), &NotifierBase::changed, this, [this] {
        follow(RemotePlaybackService::instance());
        _checkPendingRequests();
        _checkRemoteTextInput();
    });
}

// Drops the connections to the earlier service first, so it no longer triggers checks and a
// repeated call does not double them. It does not run the checks itself; the handler for a
// replaced service does so right after, as the new one may already hold requests.
void RemotePairingOverlay::follow(RemotePlaybackService& service) {
    for (const auto& c : m_subscriptions) disconnect(c);
    m_subscriptions = {
        connect(&service.pendingRequestsNotifier, &NotifierBase::changed, this,
                &RemotePairingOverlay::_checkPendingRequests),
        connect(&service.remoteStateNotifier, &NotifierBase::changed, this,
                &RemotePairingOverlay::_checkRemoteTextInput),
    };
}

// While an id is claimed every notification returns at once; askPairing calls this again when it
// is done. The claim is made before the coroutine starts, so several notifications in a row cannot
// stack dialogs.
void RemotePairingOverlay::_checkPendingRequests() {
    if (m_requestInDialog) return;
    const QList<RemotePairRequest>& pending = RemotePlaybackService::instance().pendingRequestsNotifier.value();
    if (pending.isEmpty()) return;
    // A copy, because the service's list may change while the dialog is open.
    const RemotePairRequest request = pending.first();
    m_requestInDialog = request.requestId;
    detach(askPairing(request));
}

// The request is taken by value so that it lives in the coroutine's frame; a reference could
// dangle after the first wait.
QCoro::Task<void> RemotePairingOverlay::askPairing(RemotePairRequest request) {
    QPointer<RemotePairingOverlay> self(this);
    // After the current frame.
    co_await sleepMs(0);
    if (!self) co_return;
    AppNavigator* nav = rootNavigatorKey();
    if (!nav) {
        // Nothing can be asked without a navigator. Freeing the claim lets a later notification
        // try this request again.
        m_requestInDialog.reset();
        co_return;
    }
    RouteOptions options;
    options.name = QStringLiteral("remote-pairing");
    options.barrierDismissible = false;
    options.popOnBack = false;
    const QVariant result = co_await nav->pushForResult(new RemotePairingDialog(request), RouteKind::Dialog, options);
    // "Rechazar" closes with a bool, which becomes an empty map, so "approved" reads as false and
    // the request is rejected. An empty result goes the same way. The overlay's members are not
    // needed here, so the answer is sent even if the overlay went away while the dialog was open.
    const QVariantMap choice = result.toMap();
    // The answer goes to the service of the moment, bound to this request.
    RemotePlaybackService& service = RemotePlaybackService::instance();
    if (choice.value(QStringLiteral("approved")).toBool()) {
        QString scope = choice.value(QStringLiteral("scope")).toString();
        // Anything but the exact full-control value becomes the queue-only one, so a missing or
        // unknown scope falls to the narrower choice.
        if (scope != QLatin1String(kFullControl)) scope = QString::fromLatin1(kQueueOnly);
        co_await service.approveRequest(request.requestId, choice.value(QStringLiteral("alwaysTrust")).toBool(),
                                        scope);
    } else {
        co_await service.rejectRequest(request.requestId);
    }
    if (!self) co_return;
    // Freed only after the service call has finished; earlier, a notification could open a second
    // dialog for the request still being answered.
    m_requestInDialog.reset();
    _checkPendingRequests();
}

// Opens the text dialog for a search request not seen before. The state can go on carrying a
// request that was already answered, so ids in m_handledText are passed over, as are empty ids and
// other types.
void RemotePairingOverlay::_checkRemoteTextInput() {
    if (m_textRequestInDialog) return;
    const std::shared_ptr<const RemotePlaybackState> state = RemotePlaybackService::instance().remoteStateNotifier.value();
    if (!state || !state->textInputRequest) return;
    const RemoteTextInputRequest request = *state->textInputRequest;
    if (request.id.isEmpty() || request.type != QLatin1String("search") || m_handledText.contains(request.id)) return;
    m_textRequestInDialog = request.id;
    detach(askText(request));
}

// Works like askPairing with a live preview added. Once the dialog has closed, the id is recorded
// as handled whether the search was sent, failed or was cancelled.
QCoro::Task<void> RemotePairingOverlay::askText(RemoteTextInputRequest request) {
    QPointer<RemotePairingOverlay> self(this);
    co_await sleepMs(0);
    if (!self) co_return;
    AppNavigator* nav = rootNavigatorKey();
    if (!nav) {
        m_textRequestInDialog.reset();
        co_return;
    }
    auto* dialog = new RemoteTextInputDialog(request);
    // The preview: one update 220 ms after the last edit, not waited for.
    auto* preview = new QTimer(this);
    preview->setSingleShot(true);
    preview->setInterval(kPreviewMs);
    // The timer belongs to the overlay and can outlive the dialog, so a late timeout must find a
    // null field rather than a deleted one.
    QPointer<QLineEdit> field = dialog->field();
    const QString requestId = request.id;
    // Reads the field when the timer fires: "r", "ro" and "roc" typed 100 ms apart give one update
    // with "roc". The preview sends the text as typed, while the final search is trimmed.
    const auto sendPreview = [field, requestId] {
        if (!field) return;
        Json payload = {{"requestId", requestId.toStdString()}, {"value", field->text().toStdString()}};
        detach(RemotePlaybackService::instance().sendCommand(QStringLiteral("remote_search_update"), payload, false));
    };
    connect(preview, &QTimer::timeout, this, sendPreview);
    // Every edit starts the wait again.
    connect(dialog->field(), &QLineEdit::textChanged, preview, [preview] { preview->start(); });

    RouteOptions options;
    options.name = QStringLiteral("remote-text-input");
    options.barrierDismissible = false;
    options.popOnBack = false;
    const QVariant result = co_await nav->pushForResult(dialog, RouteKind::Dialog, options);
    if (!self) co_return;
    // Stopped before the final command, so a preview still waiting cannot follow the submit or the
    // cancel.
    preview->stop();
    preview->deleteLater();

    // The type decides, not the text: a cancel gives the bool false, which toString() would turn
    // into the word "false" and send as a search.
    const bool confirmed = result.typeId() == QMetaType::QString;
    const QString text = result.toString().trimmed();
    RemotePlaybackService& service = RemotePlaybackService::instance();
    if (confirmed && !text.isEmpty()) {
        Json payload = {{"requestId", requestId.toStdString()}, {"value", text.toStdString()}};
        const bool sent = co_await service.sendCommand(QStringLiteral("remote_search_submit"), payload);
        if (!self) co_return;
        if (!sent) {
            // Asks for the navigator again, since the one that showed the dialog may be gone after
            // the waits.
            if (AppNavigator* current = rootNavigatorKey()) showSnackBar(current, kSendFailed, 4000);
        }
    } else {
        // Cancelled, or confirmed with nothing typed: a cancel, no failure.
        Json payload = {{"requestId", requestId.toStdString()}};
        co_await service.sendCommand(QStringLiteral("remote_search_cancel"), payload, false);
        if (!self) co_return;
    }
    // Recorded before the claim is freed, because the check below may find the same request still
    // in the state and would open it again. The list drops its oldest ids once it holds more than
    // 20.
    m_handledText.append(requestId);
    while (m_handledText.size() > kMaxHandledTextRequests) m_handledText.removeFirst();
    m_textRequestInDialog.reset();
    _checkRemoteTextInput();
}
