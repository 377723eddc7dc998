#pragma once
#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class VexaService;
class MusicTasteProfile;

// The session gate below the title bar: a loading view while the saved
// session is read, the sign-in screen while there is none, the taste
// onboarding while the user's taste profile is incomplete, and the
// signed-in root otherwise. While signed in it checks the profile again
// every 120 s and when the app returns to the foreground.
class AuthWrapper : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Login, Onboarding, SignedIn };
    static constexpr int kGuardIntervalMs = 120000;

    // What the gate shows for the signed-in user and for onboarding; the
    // shells and the onboarding screen register their builders here.
    using SignedInBuilder = std::function<QWidget*(const QString& userId)>;
    using OnboardingBuilder = std::function<QWidget*(const QString& userId, std::function<void()> onComplete)>;
    static void setSignedInBuilder(SignedInBuilder builder);
    static void setOnboardingBuilder(OnboardingBuilder builder);
    // Tests shorten the guard period.
    static void setGuardIntervalForTests(int ms);

    // The rule used everywhere: complete, with at least 10 artists and 10
    // genres.
    static bool isProfileComplete(const MusicTasteProfile& profile);

    explicit AuthWrapper(QWidget* parent = nullptr);
    ~AuthWrapper() override;

    View view() const { return m_view; }
    QWidget* currentView() const { return m_current; }
    QString token() const { return m_token; }
    QString userId() const { return m_userId; }
    bool needsOnboarding() const { return m_needsOnboarding; }
    bool guardRunning() const { return m_guard.isActive(); }
    // The current view was decided without an answer of the server; the
    // guard asks again at its next tick.
    bool statusUnconfirmed() const { return m_statusUnconfirmed; }
    // The result of the last taste-profile check the server answered for
    // `userId` (complete or not); none before the first one.
    static std::optional<bool> lastKnownProfileComplete(const QString& userId);

    // The sign-in screen's callback: saves the session and decides the view.
    QCoro::Task<void> onSignedIn(QString token, QString userId);
    // The onboarding screen's callback.
    void onOnboardingCompleted();
    // One guard check (what the timer and a return to the foreground run).
    QCoro::Task<void> _enforceOnboardingGuard();

Q_SIGNALS:
    void viewChanged(AuthWrapper::View view);
    // After every check of the taste profile (the guard's, and the one in
    // the background after the onboarding).
    void guardChecked();

private:
    QCoro::Task<void> _initializeAuth();
    // Takes a saved session as this gate's own: decides the view and starts
    // the guard.
    QCoro::Task<void> adoptSession(QString token, QString userId);
    void onSessionSaved(const QString& token, const QString& userId);
    // Asks the server for the profile; true (and the check stored) when it
    // answered, with `complete` set.
    QCoro::Task<std::optional<bool>> checkProfile(std::shared_ptr<VexaService> service, QString userId);
    QCoro::Task<void> _refreshOnboardingStatus(std::shared_ptr<VexaService> service);
    QCoro::Task<void> _refreshAuthStatusInBackground(std::shared_ptr<VexaService> service);
    void _startOnboardingGuard();
    void rebuild();
    std::shared_ptr<VexaService> service() const;
    QWidget* buildView(View view);

    QString m_token;
    QString m_userId;
    bool m_loading = true;
    bool m_needsOnboarding = false;
    bool m_justCompletedOnboarding = false;
    bool m_guardBusy = false;
    bool m_statusUnconfirmed = false;
    bool m_signingIn = false;
    // A session saved by someone else while this gate was still loading.
    std::optional<std::pair<QString, QString>> m_sessionSavedWhileLoading;
    QTimer m_guard;
    View m_view = View::Loading;
    QPointer<QWidget> m_current;
};

// The loading view of the gate: logo, title and a small spinner on a dark
// diagonal gradient.
// It shows while the start-up's work runs on the same thread: the picture
// (gradient, logo, title) is drawn whole by a full paint only, and a step of
// the spinner repaints only the spinner's box.
class AuthLoadingView : public QWidget {
    Q_OBJECT
public:
    explicit AuthLoadingView(QWidget* parent = nullptr);
    // Where the spinner turns (what its steps repaint).
    QRect spinnerBox() const;
    // How often the logo and title were drawn.
    int picturesDrawn() const { return m_picturesDrawn; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The top of the logo and the title's height, for the view's height.
    int contentTop(int titleHeight) const;
    double m_angle = 0;
    QTimer m_spin;
    int m_picturesDrawn = 0;
};
