/*
 * Turns incoming links into share tokens and shows the shared items one after another. The first
 * accepted link runs the loop in _handleUri, which fetches an item, waits for the navigator, shows
 * the dialog and then takes the next token from the queue. A non-empty m_current marks that loop
 * as busy, so later links only join the queue. The overlay can be deleted during any wait, hence
 * the guarded pointer tested after each one.
 */
#include "widgets/deep_link_overlay.h"
#include "core/deep_link_receiver.h"
#include "core/navigator.h"
#include "platform/await_signal.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "services/social_sharing_service.h"
#include "utils/user_error_message.h"
#include "widgets/shared_content_dialog.h"
#include "widgets/snack_bar_host.h"

#include <QCoro/QCoroTimer>
#include <QGuiApplication>

namespace {
int g_retryMs = DeepLinkOverlay::kNavigatorRetryMs;

// The path's segments as they stand in the link (still percent-encoded),
// without the leading empty one.
QStringList encodedSegments(const QUrl& uri) {
    // Splitting before decoding keeps an encoded slash inside its segment: "/s/a%2Fb" gives "s"
    // and "a%2Fb", not three parts.
    QStringList segments = uri.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    if (!segments.isEmpty() && segments.first().isEmpty()) segments.removeFirst();
    return segments;
}

// Both link forms end here, so they share one token check. The log line names the host and leaves
// out the token.
std::optional<QString> accepted(const QString& candidate, const QUrl& uri) {
    if (SocialSharingService::isValidShareToken(candidate)) return candidate;
    VLOG << QStringLiteral("⚠️ Enlace compartido ignorado (host: ") + DeepLinkReceiver::loggableHost(uri.toString()) +
                QLatin1Char(')');
    return std::nullopt;
}
}  // namespace

void DeepLinkOverlay::setNavigatorRetryMsForTests(int ms) { g_retryMs = ms; }

DeepLinkOverlay::DeepLinkOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DeepLinkOverlay"));
    DeepLinkReceiver& receiver = DeepLinkReceiver::instance();
    connect(&receiver, &DeepLinkReceiver::linkReceived, this,
            [this](const QString& link) { detach(_handleUri(QUrl(link))); });
    if (std::optional<QString> start = receiver.takeInitialLink()) detach(_handleUri(QUrl(*start)));
}

std::optional<QString> DeepLinkOverlay::_shareToken(const QUrl& uri) {
    if (!uri.isValid()) return std::nullopt;
    const QString scheme = uri.scheme().toLower();
    const QStringList segments = encodedSegments(uri);
    if (scheme == QLatin1String("vexamusic")) {
        // In this form "share" is the host, so the token is the first path segment; in a web link
        // it is the second, after "s".
        if (uri.host().compare(QLatin1String("share"), Qt::CaseInsensitive) != 0 || segments.isEmpty())
            return std::nullopt;
        if (segments.first().isEmpty()) return std::nullopt;
        return accepted(segments.first(), uri);
    }
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) {
        // Further segments are ignored: "/s/abc/x" yields "abc".
        if (segments.size() < 2 || segments.first() != QLatin1String("s")) return std::nullopt;
        if (segments.at(1).isEmpty()) return std::nullopt;
        return accepted(segments.at(1), uri);
    }
    return std::nullopt;
}

QCoro::Task<AppNavigator*> DeepLinkOverlay::_waitForNavigatorContext() {
    QPointer<DeepLinkOverlay> self(this);
    // With the default pause, 48 tries 250 ms apart wait about 12 seconds.
    for (int attempt = 0; attempt < kNavigatorAttempts && self; ++attempt) {
        AppNavigator* nav = rootNavigatorKey();
        const Qt::ApplicationState state = QGuiApplication::applicationState();
        // Offscreen and freshly started applications report "inactive"
        // until a window is activated: only a hidden or suspended app waits.
        const bool foreground = state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
        if (nav && foreground) {
            // Let the current frame finish before a dialog goes on top.
            co_await sleepMs(0);
            if (!self) co_return nullptr;
            // Asked for again, since the navigator seen before the pause may have been replaced or
            // removed.
            co_return rootNavigatorKey();
        }
        co_await sleepMs(g_retryMs);
    }
    co_return nullptr;
}

QCoro::Task<void> DeepLinkOverlay::_handleUri(QUrl uri) {
    QPointer<DeepLinkOverlay> self(this);
    const std::optional<QString> token = _shareToken(uri);
    if (!token || token->isEmpty()) co_return;
    // A link that arrives again while it is handled or waits opens one dialog.
    if (isInProgress(*token)) co_return;
    if (!m_current.isEmpty()) {
        if (m_queued.size() >= kMaxQueuedLinks) {
            VWARN << QStringLiteral("⚠️ Demasiados enlaces compartidos a la vez: descartado (host: ") +
                         DeepLinkReceiver::loggableHost(uri.toString()) + QLatin1Char(')');
            co_return;
        }
        m_queued << *token;
        co_return;
    }
    // Set before the first suspension, so a link arriving during the fetch finds the overlay busy
    // and a repeat of this one is recognised.
    m_current = *token;
    while (true) {
        auto opening = _open(m_current);
        co_await std::move(opening);
        if (!self) co_return;
        if (m_queued.isEmpty()) break;
        // The next token replaces the finished one without a gap, so a new link cannot overtake
        // those waiting.
        m_current = m_queued.takeFirst();
    }
    m_current.clear();
}

QCoro::Task<void> DeepLinkOverlay::_open(QString key) {
    QPointer<DeepLinkOverlay> self(this);
    SocialSharingService sharing;
    const Result<Json> answer = co_await sharing.publicShare(key);
    if (!self) co_return;
    if (!answer) {
        // A failed fetch ends only this item; the loop in _handleUri goes on with the queue.
        if (AppNavigator* nav = rootNavigatorKey()) showSnackBar(nav, userErrorMessage(answer.error(), kOpenFailed));
        co_return;
    }
    AppNavigator* nav = co_await _waitForNavigatorContext();
    if (!self) co_return;
    const Json& data = answer.value();
    const auto link = data.find("enlace");
    // With no navigator, or an answer without an "enlace" object, nothing is shown and the item
    // counts as done.
    if (nav && link != data.end() && link->is_object()) {
        Json copy = *link;
        co_await showSharedContentDialog(nav, std::move(copy));
    }
}
