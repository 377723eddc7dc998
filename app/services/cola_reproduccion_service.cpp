/*
 * Saves and restores the play queue as one JSON document. A save gathers the playback controller's
 * state, compares it with what the last landed write left, and rewrites the file unless nothing
 * relevant changed. Requested saves and autosaves draw a ticket and write one after another on the
 * event loop; the write at program end goes straight to `_writeQueue`. A restore checks the file,
 * rebuilds and relinks the songs, hands them to the controller and then sets the radio state. A
 * file that cannot be used is put aside, and the restore still answers success.
 */
#include "services/cola_reproduccion_service.h"
#include "widgets/own_song_records.h"
#include "platform/private_files.h"

#include "platform/await_signal.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "platform/user_notices.h"
#include "platform/whole_file.h"
#include "reproductores/playback_controller.h"
#include "reproductores/playback_hooks.h"
#include "utils/app_directories.h"
#include "utils/app_version.h"

#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {
// The service is held by pointer rather than as a plain static, so that `resetForTests` can
// destroy it and `instance` can build another.
std::unique_ptr<QueueService>& slot() {
    static std::unique_ptr<QueueService> s;
    return s;
}

// A saved rating: a number truncated and clamped to -1..1, anything else 0.
int ratingOf(const Json& v) {
    // The fraction goes before the clamp: 0.9 gives 0, -1.7 gives -1 and 5 gives 1. Infinities
    // take their sign and NaN fails both comparisons, giving 0; neither may reach the cast to int,
    // which is undefined for them.
    if (!v.is_number()) return 0;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return d > 0 ? 1 : (d < 0 ? -1 : 0);
    return int(std::clamp(std::trunc(d), -1.0, 1.0));
}

QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

bool isFile(const QString& path) { return QFileInfo(path).isFile(); }
}  // namespace

// `reset(new ...)` is used because the constructor is private and `std::make_unique` could not
// call it.
QueueService& QueueService::instance() {
    if (!slot()) slot().reset(new QueueService());
    return *slot();
}

void QueueService::resetForTests() { slot().reset(); }

// Runs for every write and restore, so a folder deleted during the session is created again by the
// next save. A failure to resolve the root is passed on unchanged.
Result<QString> QueueService::_getFilePath() const {
    const auto root = AppDirectories::getApplicationDocumentsDirectoryCustom();
    if (!root) return root;
    const QString dir = root.value() + QLatin1Char('/') + _directoryName;
    if (!QDir(dir).exists() && !private_files::makeFolder(dir))
        return Result<QString>::failure(QStringLiteral("FileSystemException: no se pudo crear la carpeta ") + dir);
    return dir + QLatin1Char('/') + _fileName;
}

// Builds the whole document in memory. `_writeQueue` does not go through here: it joins the same
// head with the songs' text one record at a time.
Json QueueService::_buildDocument() {
    Json doc = _buildHead();
    doc["queue"] = _buildSongs();
    return doc;
}

// "queue" has to stay the last key set here: `_writeQueue` cuts the closing "]}" off the dumped
// head and appends the songs there, so a key added after it would end up in the wrong place.
// Building the head also updates `currentPositionMs`, even when no write follows.
Json QueueService::_buildHead() {
    PlaybackController& c = PlaybackController::instance();
    currentPositionMs = c.positionNotifier.value();
    const SongPtr current = c.currentSongNotifier.value();
    const QHash<QString, int> ratings = c.radioFeedbackSnapshot();
    // Only the ratings of queued songs, in queue order.
    Json byId = Json::object();
    for (const SongPtr& s : c.queue) {
        if (!s) continue;
        const auto it = ratings.constFind(s->id);
        // A song queued twice has one id and so one rating; its second appearance is skipped.
        if (it != ratings.constEnd() && !byId.contains(toStd(s->id))) byId[toStd(s->id)] = it.value();
    }
    Json doc = Json::object();
    doc["appVersion"] = toStd(AppVersion::version());
    doc["currentIndex"] = c.currentIndex;
    doc["currentPositionMs"] = currentPositionMs;
    doc["isRadioMode"] = c.radioModeNotifier.value();
    doc["radioFeedback"] = c.radioFeedbackNotifier.value();
    doc["radioSongId"] = current ? Json(toStd(current->id)) : Json(nullptr);
    doc["radioFeedbackBySong"] = std::move(byId);
    doc["queue"] = Json::array();
    return doc;
}

Json QueueService::_buildSongs() {
    Json songs = Json::array();
    for (const SongPtr& s : PlaybackController::instance().queue)
        if (s) songs.push_back(s->toJson());
    return songs;
}

// Runs without suspending, so the head and the songs describe the same moment of the controller.
// Success means the file is up to date or may wait, not that bytes were written.
Result<Unit> QueueService::_writeQueue(bool sendUserData, bool periodic) {
    const auto path = _getFilePath();
    if (!path) return Result<Unit>::failure(path.error());
    // The ids stand in for the songs, so deciding whether to write needs no song record to be
    // built.
    const QString songsKey = songIdsKey(PlaybackController::instance().queue);
    Json head = _buildHead();
    // The head is dumped twice, once with the place at 0. Heads saved at 61000 and 81000 ms differ
    // as text but share the same placeless form, which shows that only the place moved. The real
    // place is put back before the text that gets written.
    const Json place = head["currentPositionMs"];
    head["currentPositionMs"] = 0;
    const QByteArray placeless = json::dump(head);
    head["currentPositionMs"] = place;
    QByteArray text = json::dump(head);
    const QFileInfo file(path.value());
    // The file must still be there with the size last written; one that was deleted or resized
    // from outside is written again. `_writtenAt` is empty before this service's first write and
    // after a failed one, which also forces a write.
    const bool sameSongs = _writtenAt && file.isFile() && file.size() == _writtenSize && songsKey == _writtenSongsKey;
    // What the file already holds is not written again (a paused or idle
    // queue costs nothing); when only the place in the song moved, a large
    // queue's autosave waits for the next change or the next long period.
    // The songs' records are made only for a write, and let go after it.
    const bool sameText = sameSongs && text == _writtenHead;
    // Only the autosave may wait. With a 2 MiB file and just the place moving, a tick 100 s after
    // the last write is skipped (100000 < 120000) and one 120 s after it writes.
    const bool placeCanWait = periodic && sameSongs && placeless == _writtenPlaceless &&
                              _writtenSize >= kLargeQueueBytes && Clock::nowMs() - *_writtenAt < kLargeQueueAutoSaveMs;
    if (!sameText && !placeCanWait) {
        // Keeps the head as it was before the songs are spliced in, since that is what the next
        // save compares with. The splice turns `"queue":[]}` into `"queue":[`, then adds the
        // records and closes with "]}" again.
        const QByteArray head = text;
        // The records are the document's last value: the rest of the
        // document with their text in place of the empty list.
        text.chop(2);  // "]}"
        // One song's record at a time: a large queue is never held whole
        // as maps beside its text.
        bool first = true;
        for (const SongPtr& s : PlaybackController::instance().queue) {
            if (!s) continue;
            // The comma depends on a flag and not on the index because null entries are skipped:
            // with a null at index 0, an index test would put a comma before the first record and
            // break the JSON.
            if (!first) text.append(',');
            first = false;
            text.append(json::dump(s->toJson()));
        }
        text.append("]}");
        // Written aside and renamed over the old file: a crash leaves one whole.
        const auto written = writeWholeFile(path.value(), text);
        if (!written) {
            // Forgetting the time makes the next save write again even if nothing has changed
            // since.
            _writtenAt.reset();
            return written;
        }
        // These five fields describe one landed write and are updated together, only after it
        // succeeded; the comparisons above rely on them agreeing.
        _writtenHead = head;
        _writtenPlaceless = placeless;
        _writtenSongsKey = songsKey;
        _writtenSize = text.size();
        _writtenAt = Clock::nowMs();
    }
    // Reached also when the write was left out, so the report keeps its rhythm while the queue is
    // idle. A failed write returns before it.
    if (sendUserData) PlaybackHooks::instance().callEnviarDatosUsuario();
    VLOG << QStringLiteral("Cola y contexto de reproducción guardados");
    return Unit{};
}

// A QCoro task starts running when it is called, so the ticket is drawn during this call and the
// order of calls is the order of writes. A failure is logged by `_save` and returned, but no
// notice is posted here.
QCoro::Task<Result<Unit>> QueueService::saveQueue(bool sendUserData) {
    auto save = _save(sendUserData, false);
    co_return co_await std::move(save);
}

// Tickets form a line. With 0, 1 and 2 drawn together, all wake on each `writeFinished`, but 2
// goes back to waiting until `_servedTicket` has reached 2.
QCoro::Task<Result<Unit>> QueueService::_save(bool sendUserData, bool periodic) {
    const int ticket = _nextTicket++;
    // The service can be destroyed while this coroutine is suspended, so `self` is tested after
    // waiting and before a member is used.
    QPointer<QueueService> self(this);
    // Each write runs in a later turn of the event loop and after every
    // earlier request, and reads the controller's state when it runs.
    co_await sleepMs(0);
    while (self && _servedTicket != ticket) co_await signalOrTimeout(this, &QueueService::writeFinished, std::nullopt);
    if (!self) co_return Result<Unit>::failure(QStringLiteral("servicio de cola cerrado"));
    // There is no suspension from here to the increment below, so two queued writes cannot
    // overlap.
    Result<Unit> r = _writeQueue(sendUserData, periodic);
    // `_keepAside` posts under the same topic, so a later successful save also resolves its
    // notice.
    if (!r)
        VWARN << QStringLiteral("❌ Error guardando cola: ") + r.error();
    else
        UserNotices::instance().resolve(user_notice::kQueueTopic);
    // Advances after a failure too, or every later ticket would wait forever. It must come before
    // the signal, because the waiters compare their ticket with it when they wake.
    ++_servedTicket;
    Q_EMIT writeFinished();
    co_return r;
}

QCoro::Task<void> QueueService::saveQueueAndTell(bool sendUserData) {
    auto save = _saveAndTell(sendUserData, false);
    co_await std::move(save);
}

// Adds the user notice to `_save`; the autosave and `saveQueueAndTell` both end up here, differing
// in `periodic`.
QCoro::Task<void> QueueService::_saveAndTell(bool sendUserData, bool periodic) {
    auto save = _save(sendUserData, periodic);
    const Result<Unit> r = co_await std::move(save);
    if (!r) UserNotices::instance().post(user_notice::kQueueTopic, whole_file::notice(kSaveFailedLead, r.error()));
}

// Assigning the new timer destroys the previous one, so calling this again restarts the interval.
// The `unique_ptr` deletes the timer before the QObject base clears its children, and a deleted
// child leaves its parent's list, so it is not deleted twice.
void QueueService::startAutoSave() {
    _autoSaveTimer = std::make_unique<QTimer>(this);
    _autoSaveTimer->setInterval(kAutoSaveMs);
    // Nobody awaits the timer's task, hence `detach`; a failure reaches the user through the
    // notice.
    connect(_autoSaveTimer.get(), &QTimer::timeout, this, [this] { detach(_saveAndTell(true, true)); });
    _autoSaveTimer->start();
    // The end of the program (a close, or a termination by the system)
    // writes the queue at once: an autosave would not run any more.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            // Calls `_writeQueue` directly because a ticket would need further turns of an event
            // loop that is ending. It is not periodic, so a large queue's latest place is written
            // as well, and no user data is sent.
            if (const auto r = _writeQueue(false); !r) VWARN << QStringLiteral("❌ Error guardando cola al salir: ") + r.error();
        });
}

// At clock value 5000 the names tried are "<path>.ilegible-5000", then "<path>.ilegible-5000-1"
// and so on up to "-99".
void QueueService::_keepAside(const QString& path) {
    // The first free name: an earlier file kept at the same moment must not
    // stop this one from being kept.
    const QString base = path + QStringLiteral(".ilegible-") + QString::number(Clock::nowMs());
    for (int n = 0; n < 100; ++n) {
        const QString aside = n == 0 ? base : base + QLatin1Char('-') + QString::number(n);
        if (QFileInfo::exists(aside)) continue;
        // A rename frees the original path; a copy leaves the original there for the next save to
        // replace. When both fail on a free name the loop ends, and the user is told below.
        if (QFile::rename(path, aside) || QFile::copy(path, aside)) {
            _setAsideFile = aside;
            VWARN << QStringLiteral("⚠️ [QUEUE] Cola ilegible apartada en ") + aside;
            return;
        }
        break;
    }
    // Saving stays on: the queue of this session matters more than bytes
    // that could not be read.
    VWARN << QStringLiteral("⚠️ [QUEUE] No se pudo apartar la cola ilegible; se guardará una nueva: ") + path;
    UserNotices::instance().post(user_notice::kQueueTopic,
                                 QStringLiteral("No se pudo recuperar tu cola de reproducción guardada."));
}

// Audio is looked for in three places, in order: "<id>.mp3" directly in the music folder, the same
// name anywhere below it, and the path stored in "canciones.json". If the music folder cannot be
// resolved, the songs keep the paths they were saved with.
void QueueService::_refreshQueueRoutes(const SongList& songs) {
    if (songs.isEmpty()) return;
    const auto dirResult = AppDirectories::musicDirectory();
    if (!dirResult) return;
    const QString dir = dirResult.value();
    const bool dirExists = QFileInfo(dir).isDir();

    // Index records by song id; when an id appears twice, the later record replaces the earlier.
    // An index that is missing or malformed leaves this empty, and songs are then matched by file
    // name alone.
    QHash<QString, Json> records;
    const QString indexPath = dir + QStringLiteral("/canciones.json");
    if (isFile(indexPath)) {
        QString error;
        const auto bytes = readWholeFile(indexPath);
        std::optional<Json> parsed;
        if (!bytes) error = bytes.error();
        else if (!(parsed = json::parse(bytes.value()))) error = QStringLiteral("JSON no válido");
        else if (!parsed->is_array()) error = QStringLiteral("no es una lista");
        if (!error.isEmpty()) {
            VWARN << QStringLiteral("No se pudo leer metadata local de la cola: ") + error;
        } else {
            for (const Json& r : *parsed) {
                if (!r.is_object()) continue;
                const Json* id = json::present(r, "id");
                if (id && !id->is_null()) records.insert(json::text(*id), r);
            }
        }
    }

    // The whole data directory is listed at most once, into a lookup by
    // lower-cased file name; linked folders are not entered.
    std::optional<QHash<QString, QString>> byName;
    // The walk happens at the first song not found directly, so a queue whose files all lie in the
    // top folder never pays for it. Both sides are lower-cased: "AB.MP3" on disk answers a search
    // for "ab.mp3".
    auto findBelow = [&](const QString& name) -> QString {
        if (!dirExists) return {};
        if (!byName) {
            byName.emplace();
            QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString key = it.fileName().toLower();
                // Of several files with the same lower-cased name, the first one the iterator
                // meets is kept.
                if (!byName->contains(key)) byName->insert(key, path);
            }
        }
        return byName->value(name.toLower());
    };

    for (const SongPtr& song : songs) {
        QString audio;
        // The id comes from the saved file and becomes part of a path, so it is tested before a
        // lookup uses it. A song whose id fails the test can still get its audio from the index
        // record.
        if (AppDirectories::isPlainFileComponent(song->id)) {
            const QString name = song->id + QStringLiteral(".mp3");
            const QString direct = dir + QLatin1Char('/') + name;
            if (isFile(direct)) audio = direct;
            else audio = findBelow(name);
        }
        if (audio.isEmpty()) {
            const auto it = records.constFind(song->id);
            if (it != records.constEnd())
                if (const Json* p = json::present(it.value(), "mediaKeyOffline"); p && p->is_string()) {
                    // The stored path counts only if the file is there now; the index may name one
                    // that has since been deleted.
                    const QString stored = json::text(*p);
                    if (!stored.isEmpty() && isFile(stored)) audio = stored;
                }
        }
        // A song without a local file loses its saved path, so a download removed since the last
        // session is not taken for present.
        if (!audio.isEmpty()) song->mediaKeyOffline = absolute(audio);
        else song->mediaKeyOffline.reset();
        VLOG << QStringLiteral("🧾 [QUEUE] Ruta ") + song->title +
                    (audio.isEmpty() ? QStringLiteral(": REMOTA") : QStringLiteral(": LOCAL ACTUALIZADA"));
        const QString cover = dir + QStringLiteral("/covers/") + song->id + QStringLiteral(".jpg");
        if (AppDirectories::isPlainFileComponent(song->id) && isFile(cover)) song->thumbOffline = cover;
        else song->thumbOffline.reset();
        song->setMediaKey(QString());
    }
}

// Everything is read and checked before the controller is touched, so an unusable file leaves the
// current queue as it was.
QCoro::Task<Result<Unit>> QueueService::loadQueue() {
    VLOG << QStringLiteral("📂 [QUEUE] Restaurando cola guardada");
    const auto pathResult = _getFilePath();
    if (!pathResult) co_return Result<Unit>::failure(pathResult.error());
    const QString path = pathResult.value();
    if (!QFileInfo::exists(path)) {
        VLOG << QStringLiteral("📂 [QUEUE] No hay cola guardada");
        co_return Unit{};
    }
    // Shared exit for an unusable file: logs, sets the file aside and answers success, so that
    // start-up goes on with no restored queue.
    auto fail = [&](const QString& error) {
        VWARN << QStringLiteral("❌ Error cargando cola: ") + error;
        _keepAside(path);
        return Result<Unit>(Unit{});
    };

    // A queue of tens of thousands of songs stays well below this bound.
    constexpr qint64 kMaxQueueFileBytes = 32LL * 1024 * 1024;
    const auto bytes = readWholeFile(path, kMaxQueueFileBytes);
    if (!bytes) co_return fail(bytes.error());
    const std::optional<Json> parsed = json::parse(bytes.value());
    if (!parsed || !parsed->is_object()) co_return fail(QStringLiteral("el archivo no es un objeto JSON"));
    const Json& doc = *parsed;
    // The version affects only the closing log line; a queue saved by another version is restored
    // in the same way.
    const QString savedVersion = json::textOf(doc, "appVersion").value_or(QString());
    const bool afterUpdate = !savedVersion.isEmpty() && savedVersion != AppVersion::version();

    const Json* queueJson = json::present(doc, "queue");
    if (!queueJson || !queueJson->is_array()) co_return fail(QStringLiteral("'queue' no es una lista"));
    const Json* indexJson = json::present(doc, "currentIndex");
    const Json* positionJson = json::present(doc, "currentPositionMs");
    // A missing index or position counts as 0, but one present with another type, such as 3.5 or a
    // string, rejects the whole file.
    if ((indexJson && !indexJson->is_number_integer()) || (positionJson && !positionJson->is_number_integer()))
        co_return fail(QStringLiteral("'currentIndex' o 'currentPositionMs' no es un entero"));
    const qint64 savedIndex = indexJson ? indexJson->get<qint64>() : 0;
    const qint64 savedPosition = positionJson ? positionJson->get<qint64>() : 0;

    // A song that cannot be read is left out; the others keep their order.
    SongList songs;
    // For each song kept, its position in the saved list. If item 1 of five cannot be read, this
    // holds 0, 2, 3, 4.
    QList<qint64> savedPositions;
    qint64 at = 0;
    for (const Json& item : *queueJson) {
        QString error;
        if (SongPtr s = own_records::song(item, &error)) {
            songs << s;
            savedPositions << at;
        } else {
            VWARN << QStringLiteral("⚠️ [QUEUE] Canción %1 de la cola guardada omitida: %2").arg(at).arg(error);
        }
        ++at;
    }
    VLOG << QStringLiteral("📂 [QUEUE] %1 canciones guardadas, índice %2").arg(songs.size()).arg(savedIndex);
    for (int i = 0; i < songs.size(); ++i)
        VLOG << QStringLiteral("📂 [QUEUE] %1. %2 (%3)").arg(i).arg(songs[i]->title, songs[i]->id);
    // Done before `setQueue`, so the controller receives songs that already carry today's paths.
    _refreshQueueRoutes(songs);

    const Json* radioJson = json::present(doc, "isRadioMode");
    const bool isRadioMode = radioJson && radioJson->is_boolean() && radioJson->get<bool>();
    const Json* feedbackJson = json::present(doc, "radioFeedback");
    // The single rating is a fallback for the radio song when the map by song has no entry for it.
    const int savedFeedback = feedbackJson ? ratingOf(*feedbackJson) : 0;
    const QString radioSongId = json::textOf(doc, "radioSongId").value_or(QString());
    QHash<QString, int> ratings;
    if (const Json* byId = json::present(doc, "radioFeedbackBySong"); byId && byId->is_object())
        for (auto it = byId->begin(); it != byId->end(); ++it) ratings.insert(fromStd(it.key()), ratingOf(it.value()));

    currentPositionMs = savedPosition;
    // With no usable song the controller keeps its queue and radio state; only `currentPositionMs`
    // has been set.
    if (songs.isEmpty()) co_return Unit{};

    // The saved index names a position of the saved list: the first song
    // kept at or after it (the last one when it lies beyond).
    int index = int(songs.size()) - 1;
    // With kept positions 0, 2, 3, 4, a saved index of 3 gives 2; a saved index of 1, whose song
    // was dropped, gives 1, the next song kept; 9 matches nothing and stays at the last, 3.
    for (int i = 0; i < savedPositions.size(); ++i)
        if (savedPositions[i] >= savedIndex) {
            index = i;
            break;
        }
    QPointer<QueueService> self(this);
    PlaybackController& c = PlaybackController::instance();
    co_await c.setQueue(songs, index);
    // The service may have been destroyed during the wait; the radio state is then left alone.
    if (!self) co_return Unit{};
    c.radioModeNotifier.setValue(isRadioMode);
    c.restoreRadioFeedback(ratings);
    int rating = 0;
    // The rating is shown only in radio mode and only if the selected song is the one it was saved
    // for. If that song was dropped and its neighbour selected, the rating is 0.
    if (isRadioMode && radioSongId == songs[index]->id) rating = ratings.value(radioSongId, savedFeedback);
    c.radioFeedbackNotifier.setValue(rating);
    VLOG << QStringLiteral("✅ [QUEUE] Cola restaurada en %1: %2, posición %3 ms%4")
                .arg(index)
                .arg(songs[index]->title)
                .arg(savedPosition)
                .arg(afterUpdate ? QStringLiteral(" (cola conservada tras actualización)") : QString());
    co_return Unit{};
}
