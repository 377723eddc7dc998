#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <optional>

class AppNavigator;

// Opens what someone shared: takes the links that started the app or that
// arrive while it runs (DeepLinkReceiver), recognises share links
// ("vexamusic://share/<token>" and web links whose path is "/s/<token>" on
// any host), fetches the shared item and shows it in the received-content
// dialog on the root navigator. Draws nothing itself.
class DeepLinkOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNavigatorAttempts = 48;
    static constexpr int kNavigatorRetryMs = 250;
    static inline const QString kOpenFailed = QStringLiteral("No se pudo abrir lo compartido. Inténtalo de nuevo.");

    explicit DeepLinkOverlay(QWidget* parent = nullptr);

    // Handles one link; never fails.
    QCoro::Task<void> _handleUri(QUrl uri);
    // The share token of a link: only tokens of letters, digits, "_" and
    // "-" (bounded length) taken from one undecoded path segment; anything
    // else is ignored with a log line naming at most the host.
    static std::optional<QString> _shareToken(const QUrl& uri);
    // The root navigator once it exists and the app is in the foreground
    // (up to 48 tries 250 ms apart); null when it does not come.
    QCoro::Task<AppNavigator*> _waitForNavigatorContext();

    bool isInProgress(const QString& token) const { return m_inProgress.contains(token); }
    // Tests: the pause between two looks for the navigator.
    static void setNavigatorRetryMsForTests(int ms);

private:
    QSet<QString> m_inProgress;
};
