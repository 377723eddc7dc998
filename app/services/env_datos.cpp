/*
 * Reports to the server who is using the app and what is playing, once at the start and again at
 * each song change. A report is one coroutine: it checks the offline mode, looks up a host name as
 * a connection test, reads the saved user, builds the JSON record and sends it. Any step that
 * fails ends that report with at most a log line. Nothing is queued or retried, so the next report
 * is the next chance.
 */
#include "services/env_datos.h"

#include "services/app_api_config.h"
#include "services/network_health_service.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "reproductores/playback_controller.h"
#include "servicios/vexa_services.h"
#include "utils/app_version.h"
#include "widgets/audio_selector.h"

#include <QDateTime>
#include <QSysInfo>

EnvDatos& EnvDatos::instance() {
    // Never deleted, so a report still suspended or a late song signal finds the object alive
    // until the process ends.
    static EnvDatos* _instance = new EnvDatos();
    return *_instance;
}

// Passing null goes back to the system lookup.
void EnvDatos::setHostLookupForTests(std::shared_ptr<HostLookup> lookup) { m_lookup = std::move(lookup); }

QString EnvDatos::probeHost() {
    const QString stored =
        PreferencesStore::instance().getString(QString::fromLatin1(kProbeHostKey)).value_or(QString()).trimmed();
    // A stored value of only spaces is trimmed to nothing and counts as unset; then the service
    // host is tried, and the built-in default comes last.
    if (!stored.isEmpty()) return stored;
    const QString service = AppApiConfig::serviceHost();
    return service.isEmpty() ? QString::fromLatin1(kDefaultProbeHost) : service;
}

void EnvDatos::startAutoSend() {
    detach(enviarDatosUsuario());
    // Repeated calls each send a report but connect once; a second connection would double the
    // reports for each song.
    if (m_listening) return;
    m_listening = true;
    auto& controller = PlaybackController::instance();
    QObject::connect(&controller.currentSongNotifier, &NotifierBase::changed, &controller.currentSongNotifier,
                     [] { EnvDatos::instance()._onSongChanged(); });
}

void EnvDatos::_onSongChanged() { detach(enviarDatosUsuario()); }

// Player state is read at the moment of the call, so the record describes the song current then,
// not the one whose change started the report.
Json EnvDatos::buildRecord(const QString& userId, const QString& username, const QString& device) {
    const SongPtr song = PlaybackController::instance().currentSongNotifier.value();
    const QString version = AppVersion::version();
    Json record = Json::object();
    record["userId"] = userId.toStdString();
    record["nombre"] = username.toStdString();
    record["username"] = username.toStdString();
    record["version"] = version.toStdString();
    record["versionApp"] = version.toStdString();
    record["dispositivo"] = device.toStdString();
    if (song) {
        bool isInteger = false;
        const qint64 id = song->id.toLongLong(&isInteger);
        // Both id keys appear only for a whole decimal id: "123" is sent as the number 123, while
        // "ab12" leaves the keys out.
        if (isInteger) {
            record["cancionId"] = id;
            record["songId"] = id;
        }
    }
    record["cancion"] = song ? song->title.toStdString() : std::string("N/A");
    // The type of this key varies: a list when the song has artists set, even an empty one, and
    // the text "N/A" otherwise.
    if (song && song->artist_es) {
        Json artists = Json::array();
        for (const QString& a : *song->artist_es) artists.push_back(a.toStdString());
        record["artista"] = artists;
    } else {
        record["artista"] = "N/A";
    }
    record["status"] = audioServiceGlobal().isPlaying ? "playing" : "paused";
    // Local time, written without a zone offset.
    record["timestamp"] = QDateTime::fromMSecsSinceEpoch(Clock::nowMs())
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                              .toStdString();
    return record;
}

QCoro::Task<void> EnvDatos::enviarDatosUsuario() {
    // In offline-only mode the server is not reached (a name lookup of the
    // probe host may still answer).
    if (NetworkHealthService::instance().isOfflineOnly()) {
        VLOG << QStringLiteral("❌ Sin conexión, no se envió nada");
        co_return;
    }
    // The local shared pointer keeps the lookup alive while the coroutine is suspended, even if
    // m_lookup is replaced meanwhile.
    std::shared_ptr<HostLookup> lookup = m_lookup ? m_lookup : HostLookup::system();
    const QString host = probeHost();
    QCoro::Task<HostLookupAnswer> looking = lookup->lookup(host);
    const HostLookupAnswer answer = co_await std::move(looking);
    if (answer.failed) {
        VLOG << QStringLiteral("❌ Sin conexión, no se envió nada");
        co_return;
    }
    // A lookup that succeeds with no usable address also ends the report, without a log line.
    if (answer.addresses.isEmpty() || answer.addresses.first().isEmpty()) co_return;

    // Read after the wait, so a user who changed during the lookup is the one reported.
    PreferencesStore& prefs = PreferencesStore::instance();
    const auto userId = prefs.getString(QStringLiteral("userId"));
    const auto username = prefs.getString(QStringLiteral("username"));
    VLOG << QStringLiteral("usuarioId=") + userId.value_or(QStringLiteral("null")) + QStringLiteral(", nombre=") +
                username.value_or(QStringLiteral("null"));
    // Both keys must be stored; an empty stored text still passes.
    if (!userId || !username) co_return;

    const Json record = buildRecord(*userId, *username, QSysInfo::machineHostName());
    VLOG << QStringLiteral("Enviando: ") + json::text(record);
    auto api = VexaService::create();
    // The saved session goes with the report, as with every other call.
    auto loading = api->init();
    co_await std::move(loading);
    const QUrl url = api->_api(QString::fromLatin1(kPath));
    const QByteArray method("PUT");
    // The method, address and body are named locals that live in the coroutine frame until the
    // answer arrives, so they outlast the suspension below.
    const std::optional<Json> body = record;
    QCoro::Task<HttpResponse> sending = api->_send(method, url, body, VexaService::CallOptions{});
    const HttpResponse r = co_await std::move(sending);
    if (r.isTransportError()) {
        VLOG << QStringLiteral("❌ Error enviando datos: ") + redactSecrets(r.error);
    } else if (r.status == 200) {
        // Only status 200 counts as sent; another success code such as 204 is logged as an error.
        VLOG << QStringLiteral("✅ Datos enviados correctamente");
    } else {
        VLOG << QStringLiteral("❌ Error enviando datos: ") + QString::number(r.status);
    }
}
