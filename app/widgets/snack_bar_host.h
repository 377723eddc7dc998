#pragma once
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

// Short messages at the bottom of the window, one at a time: a new message
// waits until the current one has gone (4 s unless the caller says
// otherwise). The host lies in the top layer of the window, above every
// page, dialog and banner. Texts are shown as plain text.
class SnackBarHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultMs = 4000;
    explicit SnackBarHost(QWidget* parent = nullptr);

    // `background` invalid: the host's own dark colour.
    void show(const QString& text, int durationMs = kDefaultMs, const QColor& background = QColor());
    // Hides the message on display now; the next queued one follows.
    void hideCurrent();
    // Drops the queue and the message on display.
    void clear();

    QString currentText() const { return m_current ? m_current->text : QString(); }
    QColor currentBackground() const { return m_current ? m_current->background : QColor(); }
    int queuedCount() const { return int(m_queue.size()); }

    // The host of the window that holds `context` (through its layer stack,
    // else the root navigator's); null when there is none.
    static SnackBarHost* of(const QWidget* context);

    QSize sizeHint() const override;

    // Widgets the message must never cover (a screen's fields and buttons):
    // the message then sits just below or above them, as near its usual
    // place as the window allows. Replaces the earlier list.
    void keepClearOf(const QList<QWidget*>& widgets);
    // The host's place in its layer stack: the usual one, moved clear of the
    // widgets to keep clear of.
    std::function<QRect(const QSize&, QWidget*)> placement(std::function<QRect(const QSize&, QWidget*)> usual);

Q_SIGNALS:
    void shown(const QString& text);
    void hidden(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Message {
        QString text;
        int durationMs;
        QColor background;
    };
    void showNext();
    std::deque<Message> m_queue;
    std::optional<Message> m_current;
    QRect clearPlace(const QSize& area, const QRect& usual) const;
    QTimer m_timer;
    QLabel* m_label;
    QList<QPointer<QWidget>> m_keepClear;
};

// Shows a snack bar in the window of `context`; does nothing when the
// context is no longer part of a window with a host.
void showSnackBar(const QWidget* context, const QString& text, int durationMs = SnackBarHost::kDefaultMs,
                  const QColor& background = QColor());
