#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

// The review's waits (snippet holds, fade steps, export polls). A wait ends
// when its time is up or, at once, when the token it was given is
// destroyed, so a page change cuts a hold short instead of leaving it to
// run out. Tests switch every instance to manual waits that end only when
// the test releases them, and so step the review's timings without time.
class ReviewPauses : public QObject {
    Q_OBJECT
public:
    explicit ReviewPauses(QObject* parent = nullptr);
    ~ReviewPauses() override;

    // Waits `ms` (or until `token` dies). Answers false when cut short.
    QCoro::Task<bool> wait(int ms, QObject* token = nullptr);

    // Tests: instances made from now on wait manually.
    static void setManualForTests(bool manual);
    bool manual() const { return m_manual; }
    // Manual waits still pending, oldest first, by length.
    QList<int> pending() const;
    // Ends the oldest pending wait (false: none was pending).
    bool releaseNext();

Q_SIGNALS:
    void pendingChanged();

private:
    class Wait;
    bool m_manual;
    QList<QPointer<Wait>> m_waits;
};
