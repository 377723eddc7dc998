// What the player shows is what plays, in the real window after a real
// sign-in: the desktop player after two songs of the same length (the
// second shows its own length; the economy shell's time line too), the
// volume after a session with the stand-in's TV (the slider back at the
// local 40 %), Explorar on a phone
// scrolled down through three song changes (it keeps its place), and an
// offline tap on a queued song that is not downloaded (nothing else plays,
// a message says why).
#include "real_window.h"
#include "standin_catalogue.h"
#include "reproductores/playback_controller.h"
#include "screens/explorar_screen.h"
#include "screens/social_explore_screen.h"
#include "services/network_health_service.h"
#include "services/remote_playback_service.h"
#include "widgets/audio_selector.h"
#include "widgets/snack_bar_host.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

namespace {
SongPtr catalogueSong(shots::SignedInWindow& w, qint64 id) {
    const auto map = w.server().catalogue().song(id);
    return map ? Song::fromJson(*map) : nullptr;
}

void play(SongPtr song, const SongList& queue) {
    bool done = false;
    detach([](SongPtr s, SongList q, bool* done) -> QCoro::Task<void> {
        co_await PlaybackController::instance().playSong(s, std::max(0, indexOfSongId(q, s->id)), q);
        *done = true;
    }(song, queue, &done));
    shots::waitFor([&] { return done; }, 20000);
}

void runTask(QCoro::Task<void> task) {
    bool done = false;
    detach([](QCoro::Task<void> t, bool* done) -> QCoro::Task<void> {
        co_await std::move(t);
        *done = true;
    }(std::move(task), &done));
    shots::waitFor([&] { return done; }, 20000);
}

QString volumeShown(QWidget& window) {
    QStringList out;
    for (QSlider* s : window.findChildren<QSlider*>())
        if (s->isVisible() && s->accessibleName() == QLatin1String("Volumen")) out << QString::number(s->value());
    return out.join(QLatin1Char(','));
}
}  // namespace

int main(int argc, char** argv) {
    shots::FreshHome home;
    QApplication app(argc, argv);
    shots::SignedInWindow w(app.arguments());
    if (!w.signIn()) return 1;
    auto& c = PlaybackController::instance();

    // Two songs of the same length, one after the other.
    if (w.setMode(AppDisplayMode::pc, QSize(1600, 1000))) {
        const SongPtr first = catalogueSong(w, 4);   // "Ventana Abierta", 4 s
        const SongPtr second = catalogueSong(w, 9);  // "Raíces de Arena", 4 s
        if (first && second) {
            play(first, SongList{first});
            shots::waitFor([&] { return c.durationNotifier.value() > 0; }, 10000);
            const qint64 firstLength = c.durationNotifier.value();
            shots::settle(1500);
            play(second, SongList{second});
            shots::waitFor([&] { return c.durationNotifier.value() > 0 && c.positionNotifier.value() > 0; }, 10000);
            std::printf("equal lengths: first %lld ms, second shows %lld ms at %lld ms\n", qlonglong(firstLength),
                        qlonglong(c.durationNotifier.value()), qlonglong(c.positionNotifier.value()));
            w.save(QStringLiteral("player_second_song_of_equal_length_pc"), 300);
        }
    }

    // The same two songs in the economy shell: the time line it shows.
    if (w.setMode(AppDisplayMode::economy, QSize(1600, 1000))) {
        const SongPtr first = catalogueSong(w, 4);
        const SongPtr second = catalogueSong(w, 9);
        if (first && second) {
            play(first, SongList{first});
            shots::settle(1500);
            play(second, SongList{second});
            shots::waitFor([&] { return c.positionNotifier.value() > 0; }, 10000);
            shots::settle(300);
            auto shown = [&](const char* name) {
                for (QLabel* l : w.window().findChildren<QLabel*>(QString::fromLatin1(name)))
                    if (l->isVisible()) return l->text();
                return QStringLiteral("-");
            };
            std::printf("economy, second of equal length: %s / %s\n", qPrintable(shown("elapsedTime")),
                        qPrintable(shown("totalTime")));
            w.save(QStringLiteral("economy_second_song_of_equal_length_pc"), 300);
        }
    }

    // 40 %, a session with the TV (at 100 % there), then back, on the desktop.
    w.setMode(AppDisplayMode::pc, QSize(1600, 1000));
    runTask(c.setVolume(0.4));
    RemotePlaybackService& relay = RemotePlaybackService::instance();
    RemoteDiscoveredDevice tv;
    tv.deviceId = QStringLiteral("standin-tv");
    tv.deviceName = QStringLiteral("Sala TV");
    bool connected = false;
    detach([](RemotePlaybackService* r, RemoteDiscoveredDevice d, bool* ok) -> QCoro::Task<void> {
        *ok = co_await r->connectToDevice(d);
    }(&relay, tv, &connected));
    shots::waitFor([&] { return connected; }, 20000);
    RemotePlaybackState mirrored;
    mirrored.queue = c.queue;
    mirrored.volume = 1.0;
    mirrored.isPlaying = true;
    c.applyRemoteMirrorState(mirrored);
    shots::settle(400);
    std::printf("during the session: controller volume %.2f, sliders %s\n", c.volume(), qPrintable(volumeShown(w.window())));
    runTask(relay.disconnect());
    shots::settle(400);
    std::printf("after the session: controller volume %.2f, engine %.2f, sliders %s\n", c.volume(),
                audioServiceGlobal().volumeNotifier.value(), qPrintable(volumeShown(w.window())));
    const SongPtr shownSong = c.currentSongNotifier.value();
    const SongPtr heldSong = audioServiceGlobal().currentSongNotifier.value();
    std::printf("after the session: shows %s, the engine holds %s, length shown %lld ms\n",
                shownSong ? qPrintable(shownSong->title) : "-", heldSong ? qPrintable(heldSong->title) : "-",
                qlonglong(c.durationNotifier.value()));
    w.save(QStringLiteral("volume_after_remote_session_pc"), 300);

    // Explorar on a phone, scrolled down, through three song changes.
    if (w.setMode(AppDisplayMode::mobile, QSize(430, 932))) {
        if (ScreenManager* m = w.shell()) runTask(m->_onTabChanged(1));
        if (auto* place = shots::visibleChild<SocialExploreScreen>(w.window())) place->selectSegment(1);
        ExplorarScreen* explore = nullptr;
        shots::waitFor([&] {
            explore = shots::visibleChild<ExplorarScreen>(w.window());
            return explore && explore->trendsView() && explore->trendsView()->model()->rowCount() > 3;
        });
        QScrollArea* scroll = explore ? explore->findChild<QScrollArea*>() : nullptr;
        if (scroll) {
            shots::settle(600);
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2 + 60);
            const int before = scroll->verticalScrollBar()->value();
            const SongList trends = explore->trendsQueue();
            for (int i = 0; i < 3 && i < trends.size(); ++i) {
                play(trends[i], trends);
                shots::settle(900);
            }
            QScrollArea* after = explore->findChild<QScrollArea*>();
            std::printf("explore scroll: %d before, %d after three songs, same scroll area: %s\n", before,
                        after ? after->verticalScrollBar()->value() : -1, after == scroll ? "yes" : "no");
        }
        w.save(QStringLiteral("explore_scrolled_after_three_songs_mobile"), 300);

        // Offline, a tap on a song of the queue (made online) that was never
        // downloaded: what a queue row's tap asks the controller.
        NetworkHealthService::instance().setManualOfflineOnly(true);
        shots::settle(600);
        const SongPtr before = c.currentSongNotifier.value();
        const SongList queue = c.queue;
        for (int i = 0; i < queue.size(); ++i) {
            if (!queue[i] || (before && queue[i]->id == before->id) || queue[i]->existingLocalPlaybackPath()) continue;
            std::printf("offline tap on \"%s\", not downloaded\n", qPrintable(queue[i]->title));
            play(queue[i], queue);
            break;
        }
        shots::settle(700);
        const SongPtr now = c.currentSongNotifier.value();
        std::printf("offline tap: current song %s (was %s), playing %s\n", now ? qPrintable(now->title) : "-",
                    before ? qPrintable(before->title) : "-", c.isPlayingNotifier.value() ? "yes" : "no");
        w.save(QStringLiteral("offline_tap_not_downloaded_mobile"), 100);
    }
    return 0;
}
