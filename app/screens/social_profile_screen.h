#pragma once
#include "screens/screen_placeholder.h"
#include <optional>

class QPushButton;
class QToolButton;

// A user's profile; without a target user, the signed-in user's own.
class SocialProfileScreen : public ScreenPlaceholder {
    Q_OBJECT
public:
    explicit SocialProfileScreen(QString userId, std::optional<QString> targetUserId = std::nullopt, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }
    std::optional<QString> targetUserId() const { return m_target; }
    // The way to the settings hub (on the user's own profile only).
    QToolButton* settingsButton() const { return m_settings; }
    // Opens the profile editor (on the user's own profile only).
    QPushButton* editButton() const { return m_edit; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_settings = nullptr;
    QPushButton* m_edit = nullptr;
    QString m_userId;
    std::optional<QString> m_target;
};
