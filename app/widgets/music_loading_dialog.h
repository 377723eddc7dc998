#pragma once
#include "core/navigator.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <exception>
#include <functional>

// The wait dialog shown while the server prepares something for several
// seconds: a pulsing icon, a title, messages that rotate every 1350 ms and an
// endless progress bar. The user cannot dismiss it; runWithMusicLoadingDialog
// closes it when its task ends.
struct MusicLoadingSpec;

class MusicLoadingDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRotationMs = 1350;
    static constexpr int kPulseMs = 1500;
    static constexpr int kFadeMs = 350;
    static inline const QString kFallbackMessage = QStringLiteral("Preparando la musica...");

    MusicLoadingDialog(QString title, QStringList messages, QColor accent, QString icon, QWidget* parent = nullptr);
    explicit MusicLoadingDialog(const MusicLoadingSpec& spec, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    int messageIndex() const { return m_index; }
    QString currentMessage() const;
    double pulse() const { return m_pulse; }
    // The rotation period and the cross-fade of the messages, unscaled.
    int rotationMs() const { return m_rotationMs; }
    int fadeMs() const { return m_fadeMs; }
    bool hasSpinner() const { return m_spinner; }

    QSize sizeHint() const override;
    // Tests shorten the rotation interval (1.0 is the real 1350 ms).
    static void setTimeScaleForTests(double scale);

Q_SIGNALS:
    void messageChanged(int index, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    int top() const;  // extra room above the circle
    QString m_title;
    QStringList m_messages;
    QColor m_accent;
    QString m_icon;
    int m_rotationMs = kRotationMs;
    int m_fadeMs = kFadeMs;
    bool m_spinner = false;
    int m_index = 0;
    QString m_previousMessage;
    double m_pulse = 0;
    double m_fade = 1;  // 0: old line, 1: new line
    QTimer m_rotation;
    QVariantAnimation m_pulseAnimation;
    QVariantAnimation m_fadeAnimation;
};

// What a wait dialog shows and how fast its messages turn: a spinner turns
// round the icon in place of the endless bar when `spinner` is set.
struct MusicLoadingSpec {
    QString title;
    QStringList messages;
    QColor accent;
    QString icon;
    int rotationMs = MusicLoadingDialog::kRotationMs;
    int fadeMs = MusicLoadingDialog::kFadeMs;
    bool spinner = false;
};

namespace loading_detail {
// Pushes the dialog on the root navigator (or the context's navigator when
// there is no root) and answers its route; null when there is no navigator.
QPointer<Route> showDialog(const QWidget* context, const MusicLoadingSpec& spec);
void closeDialog(const QPointer<Route>& route);
QCoro::Task<void> waitClosed(QPointer<Route> route);
}  // namespace loading_detail

// Runs `task` while the wait dialog is shown and returns its result; when the
// task throws, the dialog is closed first and the same exception reaches the
// caller. The task starts only once the dialog exists. The dialog is closed
// through its own route, whatever was pushed above it meanwhile.
template <class T>
QCoro::Task<T> runWithMusicLoadingDialog(const QWidget* context, MusicLoadingSpec spec,
                                         std::function<QCoro::Task<T>()> task) {
    QPointer<Route> route = loading_detail::showDialog(context, spec);
    std::exception_ptr error;
    std::optional<T> value;
    try {
        value.emplace(co_await task());
    } catch (...) {
        error = std::current_exception();
    }
    loading_detail::closeDialog(route);
    co_await loading_detail::waitClosed(route);
    if (error) std::rethrow_exception(error);
    co_return std::move(*value);
}

template <>
inline QCoro::Task<void> runWithMusicLoadingDialog<void>(const QWidget* context, MusicLoadingSpec spec,
                                                         std::function<QCoro::Task<void>()> task) {
    QPointer<Route> route = loading_detail::showDialog(context, spec);
    std::exception_ptr error;
    try {
        co_await task();
    } catch (...) {
        error = std::current_exception();
    }
    loading_detail::closeDialog(route);
    co_await loading_detail::waitClosed(route);
    if (error) std::rethrow_exception(error);
}

template <class T>
QCoro::Task<T> runWithMusicLoadingDialog(const QWidget* context, QString title, QStringList messages, QColor accent,
                                         QString icon, std::function<QCoro::Task<T>()> task) {
    MusicLoadingSpec spec;
    spec.title = std::move(title);
    spec.messages = std::move(messages);
    spec.accent = accent;
    spec.icon = std::move(icon);
    return runWithMusicLoadingDialog<T>(context, std::move(spec), std::move(task));
}
