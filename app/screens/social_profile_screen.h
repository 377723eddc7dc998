#pragma once
#include "screens/screen_placeholder.h"
#include <optional>

// A user's profile; without a target user, the signed-in user's own.
class SocialProfileScreen : public ScreenPlaceholder {
    Q_OBJECT
public:
    explicit SocialProfileScreen(QString userId, std::optional<QString> targetUserId = std::nullopt, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }
    std::optional<QString> targetUserId() const { return m_target; }

private:
    QString m_userId;
    std::optional<QString> m_target;
};
