#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <optional>

class AppNavigator;

// Opens what someone shared: takes the links that started the app or that
// arrive while it runs (DeepLinkReceiver), recognises share links
// ("vexamusic://share/<token>" and web links whose path is "/s/<token>" on
// any host), fetches the shared item and shows it in the received-content
// dialog on the root navigator. Draws nothing itself.
//
// One shared item is handled at a time: links that arrive meanwhile wait in
// order behind it (at most kMaxQueuedLinks; further ones are dropped with a
// log line, so a burst of links can neither stack dialogs nor grow memory),
// and a link already shown or waiting is not queued again.
class DeepLinkOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNavigatorAttempts = 48;
    static constexpr int kNavigatorRetryMs = 250;
    static constexpr int kMaxQueuedLinks = 5;
    static inline const QString kOpenFailed = QStringLiteral("No se pudo abrir lo compartido. Inténtalo de nuevo.");

    explicit DeepLinkOverlay(QWidget* parent = nullptr);

    // Handles one link, or queues it behind the one being handled; never
    // fails. Awaited, it ends when this link and those queued meanwhile are
    // done (or at once when it was queued or refused).
    QCoro::Task<void> _handleUri(QUrl uri);
    // The share token of a link: only tokens of letters, digits, "_" and
    // "-" (bounded length) taken from one undecoded path segment; anything
    // else is ignored with a log line naming at most the host.
    static std::optional<QString> _shareToken(const QUrl& uri);
    // The root navigator once it exists and the app is in the foreground
    // (up to 48 tries 250 ms apart); null when it does not come.
    QCoro::Task<AppNavigator*> _waitForNavigatorContext();

    // Being handled or waiting.
    bool isInProgress(const QString& token) const { return m_current == token || m_queued.contains(token); }
    int queuedCount() const { return int(m_queued.size()); }
    // Tests: the pause between two looks for the navigator.
    static void setNavigatorRetryMsForTests(int ms);

private:
    // Fetches and shows one shared item, until its dialog closes.
    QCoro::Task<void> _open(QString token);
    QString m_current;
    QStringList m_queued;
};
