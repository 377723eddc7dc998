#pragma once
#include "platform/result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

// Translates one text. `source` "auto" asks the service to detect the
// language. Answers the translated text or the reason it failed.
class LyricsTranslator {
public:
    virtual ~LyricsTranslator() = default;
    virtual QCoro::Task<Result<QString>> translate(QString text, QString source, QString target) = 0;
};
using LyricsTranslatorPtr = std::shared_ptr<LyricsTranslator>;

// A machine-translation service over HTTP that speaks the common
// "translate" form: POST {"q", "source", "target", "format": "text",
// "api_key"} and answer {"translatedText"}. The endpoint comes from
// VEXA_TRANSLATE_URL, else the preference "lyricsTranslateEndpoint"; the key
// from VEXA_TRANSLATE_KEY, else the secure store entry "lyricsTranslateKey"
// (none: sent without a key). There is no built-in endpoint or key: without
// an endpoint every call fails. At most kMaxInFlight requests run at once;
// the others wait for a free place, and each request has kTimeoutMs once
// sent.
class HttpLyricsTranslator : public QObject, public LyricsTranslator,
                             public std::enable_shared_from_this<HttpLyricsTranslator> {
    Q_OBJECT
public:
    static constexpr const char* kEndpointKey = "lyricsTranslateEndpoint";
    static constexpr const char* kApiKeyKey = "lyricsTranslateKey";
    static constexpr int kMaxInFlight = 4;
    static constexpr int kTimeoutMs = 8000;

    static std::shared_ptr<HttpLyricsTranslator> create();
    QCoro::Task<Result<QString>> translate(QString text, QString source, QString target) override;
    int inFlight() const { return m_inFlight; }
    int highestInFlight() const { return m_highest; }

Q_SIGNALS:
    void placeFreed();

private:
    HttpLyricsTranslator() = default;
    QCoro::Task<Result<QString>> _send(QString text, QString source, QString target);
    int m_inFlight = 0;
    int m_highest = 0;
};
