#pragma once
// "Ajustes de mi cuenta": the two things of the account that other people
// see, the visible name (the login username never changes) and whether they
// may open the list of people the user follows. Read from the music service
// (the profile) and the social service (the privacy choice); saved through
// the social service, then into the locally saved profile.
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

#include "widgets/app_dialog_card.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class SettingsOptionTile;
class VexaService;

// The dialog itself. "Guardar" (or Enter in the name field) closes its route
// with a map of the field's text ("name") and the switch ("showFollowing"),
// "Cancelar" with false; a tap outside or Escape closes it with no value.
class AccountSettingsDialog : public AppDialogCard {
    Q_OBJECT
public:
    static constexpr int kNameMaxLength = 60;
    AccountSettingsDialog(const QString& visibleName, const QString& loginUsername, bool showFollowing,
                          QWidget* parent = nullptr);
    QLineEdit* nameField() const { return m_name; }
    QLabel* counterLabel() const { return m_counter; }
    QLabel* usernameLine() const { return m_username; }
    SettingsOptionTile* followingRow() const { return m_followingRow; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString visibleName() const;
    bool showFollowing() const { return m_showFollowing; }
    void setShowFollowing(bool on);
    QVariant saveAnswer() const;

protected:
    // Tab and Shift+Tab go round the dialog's controls only, so the keyboard
    // never reaches the window behind it while it is open.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_name;
    QLabel* m_counter;
    QLabel* m_username;
    SettingsOptionTile* m_followingRow;
    QPushButton* m_save;
    QPushButton* m_cancel;
    bool m_showFollowing;
};

namespace account_settings {
inline const QString kSaved = QStringLiteral("Nombre visible actualizado");
inline const QString kSaveFallback = QStringLiteral("No se pudo guardar el cambio.");
// The name reached the server but the privacy choice did not: said so, with
// the reason worded for the user.
QString onlyNameSaved(const QString& error);

// The whole routine: reads the profile and the privacy choice, shows the
// dialog over `from`'s window and, on "Guardar", sends the name, then the
// privacy choice, and stores the profile locally. Completes after the save
// (or at once when the dialog is closed without it). Messages appear only
// while `from` is still there.
QCoro::Task<void> run(QWidget* from, QString userId, std::shared_ptr<VexaService> service);
}  // namespace account_settings

// The entry of the settings hub's account row.
void openAccountSettings(QWidget* from, const QString& userId, std::shared_ptr<VexaService> service);
