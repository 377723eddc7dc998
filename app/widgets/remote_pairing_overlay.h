#pragma once
#include "services/remote_playback_service.h"
#include "widgets/app_dialog_card.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <optional>

#include <QLabel>

class QCheckBox;
class QComboBox;
class QLineEdit;

// A plain-text label that reports a click (the label of a check box that
// wraps).
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
    }
Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The question a receiver asks about one pairing request: who asks (name,
// account and device), the permission for this connection (the narrower
// "Solo agregar canciones" preselected) and whether to trust the account
// and device from now on. "Permitir" closes with a map of "approved",
// "scope" and "alwaysTrust"; "Rechazar" with false.
class RemotePairingDialog : public AppDialogCard {
    Q_OBJECT
public:
    explicit RemotePairingDialog(const RemotePairRequest& request, QWidget* parent = nullptr);
    QComboBox* scopeBox() const { return m_scope; }
    QCheckBox* trustBox() const { return m_trust; }
    QPushButton* approveButton() const { return m_approve; }
    QPushButton* rejectButton() const { return m_reject; }

private:
    QComboBox* m_scope;
    QCheckBox* m_trust;
    QPushButton* m_approve;
    QPushButton* m_reject;
};

// The text field a TV asks for: confirmed (the key's search action or
// "Buscar en TV") closes with the typed text, "Cancelar" with false.
class RemoteTextInputDialog : public AppDialogCard {
    Q_OBJECT
public:
    explicit RemoteTextInputDialog(const RemoteTextInputRequest& request, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QPushButton* searchButton() const { return m_search; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_field;
    QPushButton* m_search;
    QPushButton* m_cancel;
};

// The user-facing side of remote control wherever the user is: as a
// receiver, one approval dialog at a time for the pairing requests waiting;
// as a controller, the text dialog a TV asks for, streaming what is typed
// (220 ms after the last edit) and sending the final search or a cancel.
// Draws nothing itself; dialogs open on the root navigator.
class RemotePairingOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPreviewMs = 220;
    static constexpr int kMaxHandledTextRequests = 20;
    static inline const QString kSendFailed = QStringLiteral("No se pudo enviar la búsqueda a la TV.");

    explicit RemotePairingOverlay(QWidget* parent = nullptr);

    void _checkPendingRequests();
    void _checkRemoteTextInput();

    std::optional<QString> requestInDialog() const { return m_requestInDialog; }
    std::optional<QString> textRequestInDialog() const { return m_textRequestInDialog; }
    const QStringList& handledTextRequests() const { return m_handledText; }

private:
    void follow(RemotePlaybackService& service);
    QCoro::Task<void> askPairing(RemotePairRequest request);
    QCoro::Task<void> askText(RemoteTextInputRequest request);
    std::optional<QString> m_requestInDialog;
    std::optional<QString> m_textRequestInDialog;
    QStringList m_handledText;
    QList<QMetaObject::Connection> m_subscriptions;
};
