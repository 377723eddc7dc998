#include "auth/music_onboarding_screen.h"

MusicOnboardingScreen::MusicOnboardingScreen(QString userId, std::function<void()> onComplete, QWidget* parent)
    : ScreenPlaceholder(QStringLiteral("playlist-music"), QStringLiteral("Tus gustos musicales"),
                        QStringLiteral("Elige al menos 10 artistas y 10 géneros para personalizar tu música."), parent),
      m_userId(std::move(userId)),
      m_onComplete(std::move(onComplete)) {}

void MusicOnboardingScreen::complete() {
    if (m_onComplete) m_onComplete();
}
