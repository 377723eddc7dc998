#include "core/app_wiring.h"
#include "screens/account_settings_dialog.h"
#include "screens/identify_screen.h"
#include "screens/offline_library_settings.h"
#include "screens/settings_screen.h"
#include "core/app_hooks.h"
#include "auth/auth_wrapper.h"
#include "auth/music_onboarding_screen.h"
#include "screens/screen_manager.h"
#include "platform/detach.h"
#include "reproductores/playback_controller.h"
#include "reproductores/playback_hooks.h"
#include "services/song_preview_player.h"
#include "reproductores/smtc_controller.h"
#include "servicios/vexa_services.h"
#include "services/env_datos.h"
#include "services/cola_reproduccion_service.h"
#include "services/temporary_audio_preload_service.h"
#include "services/download_service.h"
#include "services/downloads_index.h"
#include "services/downloads_refresh_notifier.h"
#include "services/favorites_service.h"
#include "services/offline_metadata_cache.h"
#include "services/remote_playback_service.h"
#include "services/social_sharing_service.h"
#include "utils/playback_reporter.h"
#include "widgets/audio_selector.h"
#include "widgets/seleccionar_canciones_album_modal.h"

#include <QCoro/QCoroFuture>

namespace {
using PlaybackEventCall = QCoro::Task<bool> (VexaService::*)(QString, QString, double, double);

// One playback event on a client of its own, with the saved session loaded
// so the call carries the signed-in user's token.
QCoro::Task<bool> sendPlaybackEvent(PlaybackEventCall call, QString songId, QString userId, qint64 durationMs,
                                    qint64 positionMs) {
    auto api = VexaService::create();
    auto loading = api->init();
    co_await std::move(loading);
    auto sending = ((*api).*call)(std::move(songId), std::move(userId), double(durationMs), double(positionMs));
    co_return co_await std::move(sending);
}

PlaybackReporter::EventCall playbackEvent(PlaybackEventCall call) {
    return [call](QString songId, QString userId, qint64 durationMs, qint64 positionMs) {
        return sendPlaybackEvent(call, std::move(songId), std::move(userId), durationMs, positionMs);
    };
}
}  // namespace

void wireAppServices(AppHooks& hooks) {
    // A yearly video saved for sharing lives until the next start.
    SocialSharingService::removeLeftoverVideos();
    // The settings hub's ways to the pages that live apart from it.
    SettingsHubRoutes& settingsRoutes = SettingsHubRoutes::app();
    settingsRoutes.openLocalDownloadsTools = [](QWidget* from) { openLocalDownloadsTools(from); };
    settingsRoutes.openOfflineLibrary = [](QWidget* from) { openOfflineLibrary(from); };
    settingsRoutes.openDownloadVerification = [](QWidget* from) { openDownloadVerification(from); };
    // The hub's account row: the visible name and the privacy of the follows.
    settingsRoutes.openAccountSettings = [](QWidget* from, const QString& userId, std::shared_ptr<VexaService> service) {
        openAccountSettings(from, userId, std::move(service));
    };
    settingsRoutes.openWelcome = [](QWidget* from, const QString& userId, const std::optional<QString>& displayName) {
        MusicOnboardingScreen::openOver(from, userId, displayName.value_or(QString()));
    };
    hooks.initializeAudio = []() -> QCoro::Task<QString> {
        const EngineResult r = co_await initializeAudio();
        co_return r ? QString() : r.error();
    };
    // The start-up reads the downloads index once, on a pool thread, for
    // the metadata cache, the favourites seeding and the downloads check:
    // a large index never holds the UI thread (and with it the keyring read
    // of the session) while it parses.
    auto startupIndex = std::make_shared<std::optional<QFuture<DownloadsIndex::ReadOutcome>>>();
    auto readIndex = [startupIndex] {
        if (!*startupIndex) *startupIndex = DownloadsIndex::readOffThread();
        return **startupIndex;
    };
    // These two services report their own trouble in the log and never
    // fail their caller, so each step answers success once it has run.
    hooks.loadOfflineMetadataCache = [readIndex]() -> QCoro::Task<QString> {
        QFuture<DownloadsIndex::ReadOutcome> read = readIndex();
        DownloadsIndex::ReadOutcome index = co_await read;
        OfflineMetadataCache::instance().loadFrom(std::move(index));
        co_return QString();
    };
    // A favourites store that cannot be opened fails its start-up step.
    hooks.initFavorites = [readIndex]() -> QCoro::Task<QString> {
        QFuture<DownloadsIndex::ReadOutcome> read = readIndex();
        const DownloadsIndex::ReadOutcome index = co_await read;
        const Result<Unit> opened = FavoritesService::init(index.array);
        co_return opened ? QString() : opened.error();
    };
    hooks.verifyDownloads = [startupIndex]() -> QCoro::Task<QString> {
        // Adopting a song changes the index: only then is it read again.
        const bool adopted = DownloadService::adoptUnrecordedDownloads() > 0;
        DownloadsRefreshNotifier::instance().verifyAndRefreshIfStale(adopted || !*startupIndex);
        startupIndex->reset();
        co_return QString();
    };
    hooks.refreshDownloads = [] { DownloadsRefreshNotifier::instance().refresh(); };
    hooks.initializePlaybackListeners = [] { PlaybackController::instance().initializeListeners(); };
    hooks.followCurrentSong = [](std::function<void(SongPtr)> listener) {
        auto& controller = PlaybackController::instance();
        QObject::connect(&controller.currentSongNotifier, &NotifierBase::changed, &controller.currentSongNotifier,
                         [listener, &controller] { listener(controller.currentSongNotifier.value()); });
        return controller.currentSongNotifier.value();
    };
    hooks.setEngineVolume = [](double volume) -> QCoro::Task<QString> {
        AudioServiceBase& engine = audioServiceGlobal();
        const EngineResult r = co_await engine.setVolume(volume);
        if (!r) co_return r.error();
        engine.volumeNotifier.setValue(volume);
        co_return QString();
    };
    hooks.buildIdentifyScreen = [](const QString&) -> QWidget* { return new IdentifyScreen; };
    hooks.stopSocialPreview = [](bool resumeMain) -> QCoro::Task<void> {
        auto stop = SongPreviewPlayer::instance().stop(resumeMain);
        co_await std::move(stop);
    };
    hooks.initMediaControls = [] { return SMTCController::instance().init(); };
    hooks.startPresenceReports = [] { EnvDatos::instance().startAutoSend(); };
    PlaybackHooks::instance().enviarDatosUsuario = [] { detach(EnvDatos::instance().enviarDatosUsuario()); };
    PlaybackReporter::setEventCalls({playbackEvent(&VexaService::reportarInicioReproduccion),
                                     playbackEvent(&VexaService::reportarProgresoReproduccion),
                                     playbackEvent(&VexaService::reportarReproduccion)});
    hooks.startPlaybackReports = [](const QString& userId) { PlaybackReporter::init(userId); };
    // The album menu's entry opens the song picker; the menu adds the chosen
    // songs to an existing playlist itself and reports how many went in.
    AlbumContextMenuWrapper::setPicker(chooseAlbumSongs);
    AuthWrapper::setSignedInBuilder([](const QString& userId) { return new ScreenManager(userId); });
    AuthWrapper::setOnboardingBuilder([](const QString& userId, std::function<void()> onComplete) {
        return new MusicOnboardingScreen(userId, std::move(onComplete));
    });
    hooks.remoteInitialize = [](bool enabled) { detach(RemotePlaybackService::instance().initialize(enabled)); };
    hooks.remoteSetReceiverEnabled = [](bool enabled) {
        detach(RemotePlaybackService::instance().setReceiverEnabled(enabled));
    };
    hooks.remoteResumeConnection = [] { detach(RemotePlaybackService::instance().resumeConnection()); };
    PlaybackHooks::instance().saveQueue = [](bool sendUserData) {
        detach(QueueService::instance().saveQueueAndTell(sendUserData));
    };
    PlaybackHooks::instance().updatePreloadWindow = [](const SongList& queue, int index,
                                                       std::function<void(SongPtr)> onReady) {
        detach(TemporaryAudioPreloadService::instance().updateWindow(queue, index, std::move(onReady)));
    };
}
