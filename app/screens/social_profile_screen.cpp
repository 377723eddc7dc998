#include "screens/social_profile_screen.h"

SocialProfileScreen::SocialProfileScreen(QString userId, std::optional<QString> targetUserId, QWidget* parent)
    : ScreenPlaceholder(QStringLiteral("account"), QStringLiteral("Mi perfil"),
                        QStringLiteral("Tu identidad y actividad musical."), parent),
      m_userId(std::move(userId)),
      m_target(std::move(targetUserId)) {}
