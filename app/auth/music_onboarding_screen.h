#pragma once
#include "screens/screen_placeholder.h"
#include <functional>

// The taste onboarding; calls onComplete after the user's taste profile was saved.
class MusicOnboardingScreen : public ScreenPlaceholder {
    Q_OBJECT
public:
    MusicOnboardingScreen(QString userId, std::function<void()> onComplete, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }
    // What the last step runs once the profile is saved.
    void complete();

private:
    QString m_userId;
    std::function<void()> m_onComplete;
};
