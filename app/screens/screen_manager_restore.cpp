// Taking up listening where it was left after sign-in: the saved queue, its
// sources for this machine and now, the restart of the current song, and the
// small player window when the client was closed in that shape.
#include "core/app_hooks.h"
#include "core/desktop_window_manager.h"
#include "core/desktop_window_setup.h"
#include "core/service_registry.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "reproductores/mini_player_window.h"
#include "reproductores/playback_controller.h"
#include "screens/screen_manager.h"
#include "services/app_api_config.h"
#include "services/cola_reproduccion_service.h"
#include "services/network_health_service.h"
#include "widgets/audio_selector.h"

#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QPointer>

namespace {
std::optional<QString> libraryPartsUrl(const Song& s) {
    if (!s.mediaPartId || !s.mediaPartSubId || s.mediaPartId->isEmpty() || s.mediaPartSubId->isEmpty()) return std::nullopt;
    return AppApiConfig::media(QStringLiteral("/library/parts/") + *s.mediaPartId + QLatin1Char('/') + *s.mediaPartSubId +
                               QStringLiteral("/file.mp3"));
}
}  // namespace

QCoro::Task<void> ScreenManager::_initializePersistentQueue(PlaybackController& controller) {
    // Tells the mini-window restore that this one is over, whatever its
    // outcome, so it waits for that instead of a fixed delay.
    struct Done {
        QPointer<ScreenManager> manager;
        ~Done() {
            if (!manager) return;
            manager->_queueRestoreDone = true;
            Q_EMIT manager->persistentQueueRestored();
        }
    } done{QPointer<ScreenManager>(this)};
    if (AppHooks::instance().restorePersistentQueue) {
        auto restore = AppHooks::instance().restorePersistentQueue();
        co_await restore;
        co_return;
    }
    VLOG << QStringLiteral("🔄 [QUEUE] Iniciando carga lazy de cola persistente");
    if (!controller.queue.isEmpty()) {
        VLOG << QStringLiteral("ℹ️ Cola ya inicializada, se omite.");
        co_return;
    }
    QueueService& queues = QueueService::instance();
    const Result<Unit> loaded = co_await queues.loadQueue();
    // A file that could not be read was kept aside by the read (or the user
    // was told it could not be), so the session's queue is saved from now on
    // whatever the old file held.
    if (loaded.ok()) queues.startAutoSave();
    else VWARN << QStringLiteral("⚠️ [QUEUE] Sin carpeta para la cola: no se guarda automáticamente en esta sesión");
    if (controller.queue.isEmpty()) {
        VLOG << QStringLiteral("⚠️ No hay cola guardada.");
        co_return;
    }
    for (const SongPtr& s : controller.queue) {
        if (!s->mediaKey().contains(QLatin1String("PROTECTED"))) continue;
        if (const auto url = libraryPartsUrl(*s)) s->setMediaKey(*url);
    }
    for (const SongPtr& s : controller.queue) s->isPlayable.reset();
    const SongList queue = controller.queue;
    detach(controller.setQueue(queue, controller.currentIndex));
    if (!controller.currentSongNotifier.value()) co_return;
    try {
        NetworkHealthService& health = NetworkHealthService::instance();
        health.initializeState();
        const bool offlineOnly = health.isOfflineOnly();
        const SongList songs = controller.queue;
        const int n = int(songs.size());
        VLOG << QStringLiteral("🔄 [QUEUE] Reconstruyendo fuentes: ") + QString::number(n) +
                    QStringLiteral(" canciones, offlineOnly=") + (offlineOnly ? QStringLiteral("true") : QStringLiteral("false"));
        for (int k = 0; k < n; ++k) {
            const SongPtr& s = songs[k];
            if (s->mediaKeyOffline && !s->mediaKeyOffline->isEmpty() && QFileInfo::exists(*s->mediaKeyOffline))
                s->setMediaKey(*s->mediaKeyOffline);
            else if (offlineOnly) s->setMediaKey(QString());
            else if (const auto url = libraryPartsUrl(*s)) s->setMediaKey(*url);
            const QString word = s->existingLocalPlaybackPath() ? QStringLiteral("LOCAL")
                                 : !s->mediaKey().isEmpty()      ? QStringLiteral("REMOTA")
                                                                 : QStringLiteral("SIN FUENTE");
            VLOG << QStringLiteral("🔄 [QUEUE] Fuente %1/%2 %3: %4").arg(k + 1).arg(n).arg(s->title, word);
        }
        if (audioServiceGlobal().isPlaying) {
            VLOG << QStringLiteral("▶️ [QUEUE] Servicio ya activo");
            co_return;
        }
        const SongPtr current = controller.currentSongNotifier.value();
        VLOG << QStringLiteral("▶️ [QUEUE] Reanudando automáticamente: %1/%2 %3")
                    .arg(controller.currentIndex + 1)
                    .arg(controller.queue.size())
                    .arg(current->title);
        const SongList copy = controller.queue;
        co_await controller.playSong(current, controller.currentIndex, copy);
        // Read the services afresh: the start can outlive the references
        // this call began with (a test resets them between cases).
        VLOG << QStringLiteral("🎵 [QUEUE] Restauración terminada, índice=%1 posición=%2ms")
                    .arg(PlaybackController::instance().currentIndex)
                    .arg(QueueService::instance().currentPositionMs);
    } catch (const std::exception& e) {
        VWARN << QStringLiteral("❌ [QUEUE] Error inicializando cola: ") + QString::fromUtf8(e.what());
    }
}

QCoro::Task<void> ScreenManager::_restoreMiniPlayerIfNeeded() {
    QPointer<ScreenManager> self(this);
    // Waits for the queue restore of this shell (a song is current only
    // after it), however long the file takes to read.
    if (_persistentQueueStarted && !_queueRestoreDone) co_await qCoro(this, &ScreenManager::persistentQueueRestored);
    if (!self) co_return;
    if (AppHooks::instance().restoreMiniPlayerWindow) {
        auto restore = AppHooks::instance().restoreMiniPlayerWindow();
        co_await restore;
        co_return;
    }
    PreferencesStore& prefs = PreferencesStore::instance();
    const QString key = QString::fromLatin1(DesktopWindowPersistence::kMiniActiveKey);
    if (!prefs.getBool(key).value_or(false)) co_return;
    if (PlaybackController::instance().currentSongNotifier.value()) {
        co_await MiniPlayerWindow::open(QPointer<QWidget>(this), [self](SongPtr song) {
            if (self && song) detach(self->_toggleFavorite(song));
        });
        co_return;
    }
    // The small window is not re-entered (no song): the flag goes and the
    // window takes its normal bounds, so it is never left in the small shape.
    VLOG << QStringLiteral("⚠️ Mini reproductor no restaurado: se abre la ventana normal");
    prefs.setBool(key, false);
    if (auto windows = ServiceRegistry::of(this).get<DesktopWindowManager>()) {
        windows->setMinimumSize(desktopWindowMinimumSize());
        windows->setSize(DesktopWindowPersistence::restoreSize().value_or(QSize(1100, 750)), false);
        windows->align(WindowAlignment::Center);
    }
}
