/*
 * Sends lyrics to a configurable translation service over HTTP, with a limit on how many requests
 * run at once. The public call waits for a free place, counts itself in, lets the private one do
 * the exchange, then frees the place and signals those waiting. Missing configuration, transport
 * errors and unusable answers come back as failures with a text.
 */
#include "services/lyrics_translator.h"
#include "platform/await_signal.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"

#include <QUrl>

std::shared_ptr<HttpLyricsTranslator> HttpLyricsTranslator::create() {
    return std::shared_ptr<HttpLyricsTranslator>(new HttpLyricsTranslator());
}

QCoro::Task<Result<QString>> HttpLyricsTranslator::translate(QString text, QString source, QString target) {
    // Holds a reference for the whole coroutine, so the object outlives its waits even if the
    // caller lets go of it.
    auto self = shared_from_this();
    // A loop, because one signal can wake several waiters for a single place: each counts again,
    // and those too late wait on.
    while (m_inFlight >= kMaxInFlight)
        co_await signalOrTimeout(this, &HttpLyricsTranslator::placeFreed, std::nullopt);
    ++m_inFlight;
    m_highest = std::max(m_highest, m_inFlight);
    auto task = _send(std::move(text), std::move(source), std::move(target));
    Result<QString> out = co_await std::move(task);
    // Lowered before the signal, so that a waiter woken by it already sees the free place.
    --m_inFlight;
    Q_EMIT placeFreed();
    co_return out;
}

QCoro::Task<Result<QString>> HttpLyricsTranslator::_send(QString text, QString source, QString target) {
    // The environment variable wins over the stored preference; the key below follows the same
    // order, with the secure store second.
    QString endpoint = qEnvironmentVariable("VEXA_TRANSLATE_URL");
    if (endpoint.isEmpty())
        endpoint = PreferencesStore::instance().getString(QLatin1String(kEndpointKey)).value_or(QString());
    if (endpoint.trimmed().isEmpty())
        co_return Result<QString>::failure(QStringLiteral("no hay servicio de traducción configurado"));
    QString key = qEnvironmentVariable("VEXA_TRANSLATE_KEY");
    if (key.isEmpty()) {
        const SecureStore::ReadResult stored = co_await SecureStore::instance().read(QLatin1String(kApiKeyKey));
        key = stored.value.value_or(QString());
    }
    Json body = Json::object();
    body["q"] = text.toStdString();
    body["source"] = source.toStdString();
    body["target"] = target.toStdString();
    body["format"] = "text";
    // The key is optional: without one the field is left out, not sent empty.
    if (!key.isEmpty())
        body["api_key"] = key.toStdString();
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(endpoint.trimmed());
    request.addHeader("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(body.dump());
    request.timeoutMs = kTimeoutMs;
    const HttpResponse r = co_await Http::send(std::move(request));
    if (r.isTransportError())
        co_return Result<QString>::failure(r.error);
    if (r.status != 200)
        co_return Result<QString>::failure(QStringLiteral("HTTP ") + QString::number(r.status));
    const std::optional<QString> decoded = r.utf8Text();
    std::optional<Json> parsed;
    if (decoded)
        parsed = json::parse(*decoded);
    // Text that is not valid UTF-8, not JSON, or not an object ends up as null here, so one check
    // covers all of them.
    const Json* translated = parsed && parsed->is_object() ? json::present(*parsed, "translatedText") : nullptr;
    if (!translated || !translated->is_string())
        co_return Result<QString>::failure(QStringLiteral("respuesta de traducción no válida"));
    co_return json::text(*translated);
}
