#pragma once
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <optional>

// The animated welcome card of the taste onboarding: a greeting by name
// whose parts appear one after another over 2.4 s over a slowly moving
// background. With effects reduced it is drawn once, fully shown, and
// keeps no timer running.
class OnboardingWelcome : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEntranceMs = 2400;
    static constexpr int kAmbientMs = 8000;
    OnboardingWelcome(const QString& name, bool compact, QWidget* parent = nullptr);

    // The greeting's name: the trimmed name, or "a Vexa Rodiz" when blank.
    static QString greetingName(const QString& name);
    QString title() const;
    void setCompact(bool compact);
    // Off: everything shown at once, nothing animates.
    void setAnimated(bool on);
    bool isAnimating() const { return m_timer.isActive(); }
    // Draws the card as it is `ms` after it was first shown (tests).
    void setFrameTimeForTests(std::optional<int> ms);
    double entrance() const;
    double ambient() const;
    // The reveal value of the part whose window is [begin, end].
    double stage(double begin, double end) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qint64 elapsedMs() const;
    QString m_name;
    bool m_compact;
    bool m_animated = true;
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::optional<int> m_fixedMs;
};
