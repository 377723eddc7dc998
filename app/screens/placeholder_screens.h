#pragma once
#include <QWidget>
#include <functional>

// Stand-ins for the screens that come later: what the session gate shows for
// a signed-in user until the navigation shells exist, and for a user whose
// taste profile is incomplete until the onboarding exists.
class SignedInPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit SignedInPlaceholder(const QString& userId, QWidget* parent = nullptr);
    QString userId() const { return m_userId; }

private:
    QString m_userId;
};

class OnboardingPlaceholder : public QWidget {
    Q_OBJECT
public:
    OnboardingPlaceholder(const QString& userId, std::function<void()> onComplete, QWidget* parent = nullptr);

private:
    std::function<void()> m_onComplete;
};
