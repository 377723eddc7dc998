#include "presentation/my_music_library.h"
#include "platform/freed_memory.h"
#include "platform/await_signal.h"

#include "core/app_lifecycle.h"
#include "platform/detach.h"
#include "platform/logging.h"
#include "platform/step_timer.h"
#include "reproductores/playback_controller.h"
#include "services/download_service.h"
#include "services/downloads_index.h"
#include "services/favorites_service.h"
#include "servicios/vexa_services.h"
#include "utils/app_directories.h"
#include "utils/web_download_gate.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QByteArrayMatcher>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kKeySlice = 4000;

bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// Appends the text's plain letters lower-cased (`Out` a QString, or a
// QByteArray when `Unit` is char: the text is then ASCII).
template <class Out, class Unit>
void appendAsciiLowered(Out& out, const QString& text) {
    out.reserve(out.size() + text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        out.append(Unit(u >= 'A' && u <= 'Z' ? u + 32 : u));
    }
}

void appendFolded(QString& out, const QString& text) {
    if (isAscii(text)) {
        appendAsciiLowered<QString, QChar>(out, text);
        return;
    }
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    for (QChar c : decomposed) {
        if (c.isMark()) continue;
        out.append(c.toLower());
    }
}

// The same folding written as UTF-8, the form the made keys are kept in: a
// plain title is one byte a letter. A byte match of a UTF-8 query can only
// start on a character's first byte, so it finds what a match of the texts
// finds.
void appendFolded(QByteArray& out, const QString& text) {
    if (isAscii(text)) {
        appendAsciiLowered<QByteArray, char>(out, text);
        return;
    }
    QString folded;
    appendFolded(folded, text);
    out.append(folded.toUtf8());
}
}  // namespace

namespace {
// Title, artist names joined with one space, album: one line each, so a
// match never runs across two fields. The artist text is not searched.
void appendKey(QByteArray& out, const Song& song) {
    appendFolded(out, song.title);
    out.append('\n');
    if (song.artist_es) appendFolded(out, song.artist_es->join(QLatin1Char(' ')));
    out.append('\n');
    if (song.album) appendFolded(out, *song.album);
}
}  // namespace

QString foldForSearch(const QString& text) {
    QString out;
    appendFolded(out, text);
    return out;
}

QStringList getArtistsSafe(const Song& song) {
    QStringList names;
    if (song.artist_es)
        for (const QString& n : *song.artist_es)
            if (!n.trimmed().isEmpty()) names << n;
    if (names.isEmpty()) names << QStringLiteral("Artista desconocido");
    return names;
}

MyMusicCalls MyMusicCalls::forApp() {
    MyMusicCalls c;
    // Online and offline-only are left to the screen, which reads them from
    // the services of the window it sits in.
    c.loadLocal = [](const QString& userId) { return FavoritesService::loadFavoritesLocally(userId); };
    c.sync = [](QString userId, bool force) { return FavoritesService::syncFromServer(userId, force); };
    c.play = [](SongPtr song, int index, SongList queue) -> QCoro::Task<void> {
        co_await PlaybackController::instance().playSong(song, index, queue);
    };
    c.shuffle = [](const SongList& songs) { return VexaService::shuffleQueue(songs); };
    c.intercept = [] { return WebDownloadGate::interceptOrAllow(); };
    c.downloadSong = [](SongPtr s) { return DownloadService::downloadSongWithProgress(s); };
    c.downloadCover = [](SongPtr s) { return DownloadService::downloadCover(s); };
    return c;
}

MyMusicLibrary::MyMusicLibrary(QString userId, MyMusicCalls calls, std::unique_ptr<StepTimer> refreshTimer,
                               std::unique_ptr<DebounceTimer> searchDebounce, QObject* parent)
    : QObject(parent),
      m_userId(std::move(userId)),
      m_calls(std::move(calls)),
      m_refreshTimer(refreshTimer ? std::move(refreshTimer) : StepTimer::createReal()),
      m_searchDebounce(searchDebounce ? std::move(searchDebounce) : std::make_unique<QtDebounceTimer>()) {
    connect(m_refreshTimer.get(), &StepTimer::tick, this, [this] {
        if (m_open) detach(_refreshFromServer());
    });
}

MyMusicLibrary::~MyMusicLibrary() { close(); }

bool MyMusicLibrary::onlineNow() const { return m_calls.isOnline ? m_calls.isOnline() : true; }
bool MyMusicLibrary::offlineOnlyNow() const { return m_calls.isOfflineOnly ? m_calls.isOfflineOnly() : false; }

void MyMusicLibrary::open() {
    if (m_open) return;
    m_open = true;
    m_resumed = connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, [this] {
        if (m_open) detach(_refreshFromServer());
    });
    detach(_initFlow());
    startDownloadListeners();
    m_refreshTimer->start(kRefreshPeriodMs);
    // The list shown changes with the favourites: its search keys follow.
    connect(&FavoritesNotifier::notifier(), &NotifierBase::changed, this, [this] {
        if (!m_open) return;
        prepareKeys(favorites());
        Q_EMIT changed();
    });
}

void MyMusicLibrary::close() {
    if (!m_open) return;
    m_open = false;
    disconnect(m_resumed);
    m_searchDebounce->cancel();
    m_refreshTimer->stop();
    removeDownloadListeners();
    disconnect(&FavoritesNotifier::notifier(), nullptr, this, nullptr);
    // The search keys of a large library are megabytes: made again when it
    // opens, and what they held goes back to the system.
    m_keyedList.clear();
    m_keyText = QByteArray();
    std::vector<quint32>(1, 0).swap(m_keyStart);
    m_keysMade = 0;
    freed_memory::returnSoon();
}

void MyMusicLibrary::startDownloadListeners() {
    // One listener on each download known now: a notification rescans the
    // folder and repaints only when the set changed.
    for (DownloadProgress* progress : DownloadService::allDownloaders()) {
        m_downloadListeners << connect(progress, &NotifierBase::changed, this, [this] {
            if (!m_open) return;
            if (_refreshDownloadedSet()) Q_EMIT changed();
        });
    }
}

void MyMusicLibrary::removeDownloadListeners() {
    for (const auto& c : std::as_const(m_downloadListeners)) disconnect(c);
    m_downloadListeners.clear();
}

SongList MyMusicLibrary::favorites() const { return FavoritesNotifier::notifier().value(); }

SongList MyMusicLibrary::visibleSongs() { return _visibleSongsFrom(favorites(), onlineNow(), offlineOnlyNow()); }

void MyMusicLibrary::prepareKeys(const SongList& songs) {
    if (m_keyedList.constData() == songs.constData() && m_keyedList.size() == songs.size()) return;
    m_keyedList = songs;
    m_keyText.clear();
    m_keyStart.assign(1, 0);
    m_keysMade = 0;
    if (!m_sliceQueued && !songs.isEmpty()) {
        m_sliceQueued = true;
        QTimer::singleShot(0, this, &MyMusicLibrary::prepareKeysSlice);
    }
}

void MyMusicLibrary::prepareKeysSlice() {
    m_sliceQueued = false;
    const int end = std::min<int>(int(m_keyedList.size()), m_keysMade + kKeySlice);
    for (int i = m_keysMade; i < end; ++i) {
        // Read through a const list: a detached copy would no longer be the
        // list the keys were made for.
        if (const SongPtr& s = std::as_const(m_keyedList).at(i)) appendKey(m_keyText, *s);
        m_keyText.append('\0');
        m_keyStart.push_back(quint32(m_keyText.size()));
    }
    m_keysMade = end;
    if (m_keysMade < m_keyedList.size()) {
        m_sliceQueued = true;
        QTimer::singleShot(0, this, &MyMusicLibrary::prepareKeysSlice);
        return;
    }
    // Grown by appending, the text and the starts may hold up to twice
    // what they use; the last slice gives the spare room back.
    m_keyText.squeeze();
    m_keyStart.shrink_to_fit();
    // A list of more than one slice was just shown and keyed: what its
    // layout, its first paint and the slices let go of is given back now,
    // while it is open, not only at the next settled trim.
    if (m_keyedList.size() > kKeySlice) freed_memory::trimNow();
}

bool MyMusicLibrary::searchKeysReady() const {
    return m_keyedList.constData() == favorites().constData() && m_keysMade >= m_keyedList.size();
}

SongList MyMusicLibrary::_visibleSongsFrom(const SongList& songs, bool online, bool offlineOnly) {
    const bool onlyDownloaded = offlineOnly || !online;
    const bool searching = !m_foldedQuery.isEmpty();
    if (!onlyDownloaded && !searching && !m_sortAlphabetically) return songs;
    if (searching) prepareKeys(songs);
    const bool keyed = searching && m_keyedList.constData() == songs.constData();
    // The rows kept, by index first: the list is built once their number is
    // known.
    std::vector<int> kept;
    kept.reserve(size_t(onlyDownloaded || searching ? std::min<qsizetype>(songs.size(), 1024) : songs.size()));
    auto take = [&](int i) {
        const SongPtr& s = songs[i];
        if (!s) return;
        if (onlyDownloaded && !m_downloadedIds.contains(s->id)) return;
        kept.push_back(i);
    };
    int from = 0;
    // Keys made ahead: one scan of their text. A query with a key's
    // separators in it could match across two keys, so it is checked key by
    // key.
    const QByteArrayView keyText(m_keyText);
    const QByteArray query = m_foldedQuery.toUtf8();
    const bool scan = keyed && !query.contains('\0');
    if (scan) {
        const int made = std::min<int>(m_keysMade, int(songs.size()));
        const auto starts = m_keyStart.begin();
        // One matcher for the whole scan: its skip table is made once.
        const QByteArrayMatcher matcher(query);
        const bool oneByte = query.size() == 1;
        qsizetype at = 0;
        int i = 0;
        while (i < made) {
            const qsizetype pos = oneByte ? keyText.indexOf(query.front(), at) : matcher.indexIn(keyText, at);
            if (pos < 0 || pos >= qsizetype(m_keyStart[size_t(made)])) break;
            // The key the match lies in: the last one starting at or before it.
            i = int(std::upper_bound(starts + i + 1, starts + made + 1, quint32(pos)) - starts) - 1;
            take(i);
            ++i;
            at = m_keyStart[size_t(i)];
        }
        from = made;
    }
    QByteArray key;
    for (int i = from; i < songs.size(); ++i) {
        const SongPtr& s = songs[i];
        if (!s) continue;
        if (searching) {
            if (keyed && i < m_keysMade) {
                const qsizetype begin = m_keyStart[size_t(i)];
                if (!keyText.sliced(begin, m_keyStart[size_t(i) + 1] - 1 - begin).contains(query)) continue;
            } else {
                key.clear();
                appendKey(key, *s);
                if (!key.contains(query)) continue;
            }
        }
        take(i);
    }
    SongList out;
    out.reserve(qsizetype(kept.size()));
    constexpr size_t kAhead = 16;
    for (size_t k = 0; k < kept.size(); ++k) {
        // Copying a song pointer writes its shared count, which sits next to
        // the song: asking for it a few rows ahead overlaps the memory reads
        // a long result would otherwise wait for one by one.
        if (k + kAhead < kept.size()) __builtin_prefetch(songs[kept[k + kAhead]].get(), 1);
        out << songs[kept[k]];
    }
    if (m_sortAlphabetically) {
        // Plain code-unit order of the lower-cased titles.
        std::vector<std::pair<QString, SongPtr>> keyed;
        keyed.reserve(size_t(out.size()));
        for (const SongPtr& s : std::as_const(out)) keyed.emplace_back(s->title.toLower(), s);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return QString::compare(a.first, b.first) < 0; });
        out.clear();
        for (auto& [k, s] : keyed) out << s;
    }
    return out;
}

void MyMusicLibrary::toggleSort() {
    m_sortAlphabetically = !m_sortAlphabetically;
    Q_EMIT changed();
}

void MyMusicLibrary::_onSearch(const QString& text) {
    m_searchDebounce->cancel();
    QPointer<MyMusicLibrary> self(this);
    m_searchDebounce->start(kSearchDebounceMs, [self, text] {
        if (!self || !self->m_open) return;
        self->m_searchQuery = text.toLower();
        self->m_foldedQuery = foldForSearch(text);
        Q_EMIT self->changed();
    });
}

QCoro::Task<void> MyMusicLibrary::_initFlow() {
    QPointer<MyMusicLibrary> self(this);
    m_isLoading = true;
    Q_EMIT changed();
    SongList local;
    try {
        if (m_calls.loadLocal) local = m_calls.loadLocal(m_userId);
    } catch (...) {
        local.clear();
    }
    if (!m_open) co_return;
    m_isLoading = false;
    prepareKeys(favorites());
    Q_EMIT changed();
    // The rest runs on while the list is already shown.
    co_await sleepMs(0);
    if (!self || !m_open) co_return;
    _verifyLocalFiles(local);
    _refreshDownloadedSet();
    if (onlineNow() && !offlineOnlyNow() && m_calls.sync) {
        auto sync = m_calls.sync;
        auto task = sync(m_userId, false);
        const std::optional<SongList> fresh = co_await std::move(task);
        if (!self) co_return;
        if (fresh && m_open) _verifyLocalFiles(*fresh);
        if (m_open) _refreshDownloadedSet();
    }
    if (!self || !m_open) co_return;
    Q_EMIT changed();
    Q_EMIT initFinished();
}

void MyMusicLibrary::_verifyLocalFiles(const SongList& songs) {
    const auto music = AppDirectories::musicDirectory();
    if (!music || !QFileInfo(music.value()).isDir()) return;
    const QString coversFolder = music.value() + QStringLiteral("/covers");
    const bool hasCovers = QFileInfo(coversFolder).isDir();
    // Each folder is listed once: a large library would otherwise ask the
    // disk about every favourite twice on the window's thread.
    const auto filesIn = [](const QString& folder) {
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        return QSet<QString>(names.cbegin(), names.cend());
    };
    const QSet<QString> audioFiles = filesIn(music.value());
    const QSet<QString> coverFiles = hasCovers ? filesIn(coversFolder) : QSet<QString>();
    int repaired = 0;
    SongList present;
    // The paths are made here from the folder found once: asking for each
    // song's path finds the data folder again, which reads the desktop's
    // folder settings file every time.
    const QString folder = music.value() + QLatin1Char('/');
    for (const SongPtr& song : songs) {
        if (!song) continue;
        const bool plain = AppDirectories::isPlainFileComponent(song->id);
        const QString audioName = song->id + QStringLiteral(".mp3");
        const QString coverName = song->id + QStringLiteral(".jpg");
        if (plain && audioFiles.contains(audioName)) {
            const QString audio = folder + audioName;
            if (song->mediaKeyOffline != audio) {
                song->mediaKeyOffline = audio;
                ++repaired;
            }
            song->isFavorite = true;
            present << song;
        } else {
            song->mediaKeyOffline.reset();
        }
        if (hasCovers && plain && coverFiles.contains(coverName)) song->thumbOffline = coversFolder + QLatin1Char('/') + coverName;
        else song->thumbOffline.reset();
    }
    if (repaired > 0) VLOG << QString::number(repaired) + QStringLiteral(" rutas corregidas automáticamente");
    // Only songs whose audio is on disk are records of the downloads index;
    // a favourite that was never downloaded must not appear there.
    if (present.isEmpty()) return;
    const auto written = DownloadsIndex::merge(present);
    if (!written) VWARN << QStringLiteral("No se pudo guardar json después del fix: ") + written.error();
}

bool MyMusicLibrary::_refreshDownloadedSet() {
    const auto music = DownloadService::getMusicDirectory();
    if (!music) return false;
    QDir dir(music.value());
    if (!dir.exists()) return false;
    QSet<QString> ids;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        if (!name.endsWith(QLatin1String(".mp3"), Qt::CaseSensitive)) continue;
        ids.insert(name.left(name.size() - 4));
    }
    if (ids == m_downloadedIds) return false;
    m_downloadedIds = std::move(ids);
    return true;
}

QCoro::Task<void> MyMusicLibrary::_refreshFromServer() {
    if (m_isRefreshing) co_return;
    if (!m_open) co_return;
    if (!onlineNow() || offlineOnlyNow() || !m_calls.sync) co_return;
    QPointer<MyMusicLibrary> self(this);
    m_isRefreshing = true;
    auto sync = m_calls.sync;
    try {
        auto task = sync(m_userId, true);
        const std::optional<SongList> fresh = co_await std::move(task);
        if (self && fresh) _refreshDownloadedSet();
    } catch (const std::exception& e) {
        VWARN << QStringLiteral("Error en _refreshFromServer: ") + QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    m_isRefreshing = false;
    Q_EMIT refreshFinished();
}

QCoro::Task<void> MyMusicLibrary::_playVisibleFavorites(bool shuffle) {
    QPointer<MyMusicLibrary> self(this);
    const bool online = onlineNow();
    const bool offlineOnly = offlineOnlyNow();
    if (online && !offlineOnly) {
        co_await _refreshFromServer();
        if (!self) co_return;
    }
    SongList queue = _visibleSongsFrom(favorites(), online, offlineOnly);
    if (queue.isEmpty()) co_return;
    if (shuffle && m_calls.shuffle) queue = m_calls.shuffle(queue);
    if (!m_calls.play) co_return;
    auto play = m_calls.play;
    co_await play(queue.first(), 0, queue);
}

QCoro::Task<void> MyMusicLibrary::_downloadAll() {
    QPointer<MyMusicLibrary> self(this);
    if (m_calls.intercept) {
        auto intercept = m_calls.intercept;
        const bool taken = co_await intercept();
        if (!self || taken) co_return;
    }
    const SongList all = favorites();
    if (all.isEmpty()) co_return;
    if (!m_calls.chooseDownload) co_return;
    auto choose = m_calls.chooseDownload;
    const std::optional<int> choice = co_await choose(int(all.size()));
    if (!self || !m_open || !choice) co_return;
    SongList copy = all;
    if (*choice > 0 && *choice < copy.size()) {
        std::shuffle(copy.begin(), copy.end(), *QRandomGenerator::global());
        copy = copy.mid(0, *choice);
    }
    co_await _downloadSongs(copy);
}

QCoro::Task<void> MyMusicLibrary::_downloadSongs(SongList songs) {
    QPointer<MyMusicLibrary> self(this);
    songs.removeAll(nullptr);
    if (songs.isEmpty()) co_return;
    // One batch at a time: the shared counters and the progress display
    // belong to one batch, and two batches would fetch side by side.
    if (m_isDownloading) {
        VLOG << QStringLiteral("⚠️ Ya hay una descarga de favoritos en curso");
        co_return;
    }
    m_isDownloading = true;
    Q_EMIT changed();
    DownloadService::completedDownloads = 0;
    DownloadService::totalDownloads = int(songs.size());
    const int total = int(songs.size());
    auto downloadSong = m_calls.downloadSong;
    auto downloadCover = m_calls.downloadCover;
    int failed = 0;
    for (const SongPtr& song : std::as_const(songs)) {
        if (downloadSong) {
            auto task = downloadSong(song);
            if (!co_await std::move(task)) ++failed;
        }
        if (downloadCover) {
            auto task = downloadCover(song);
            co_await std::move(task);
        }
        ++DownloadService::completedDownloads;
        if (!self) co_return;
        _refreshDownloadedSet();
        if (m_open) {
            Q_EMIT changed();
            Q_EMIT downloadStepFinished(DownloadService::completedDownloads, total);
        }
    }
    m_isDownloading = false;
    if (failed > 0) DownloadService::reportFailedBatch(failed, total);
    if (m_open) Q_EMIT changed();
    Q_EMIT batchFinished();
}

QCoro::Task<void> MyMusicLibrary::_downloadSingle(SongPtr song) {
    QPointer<MyMusicLibrary> self(this);
    if (!song) co_return;
    if (m_calls.intercept) {
        auto intercept = m_calls.intercept;
        const bool taken = co_await intercept();
        if (!self || taken) co_return;
    }
    // A download of a song already being fetched (by the batch) joins the
    // running transfer in the download service, so one file has one writer.
    if (m_calls.downloadSong) {
        auto task = m_calls.downloadSong(song);
        co_await std::move(task);
        if (!self) co_return;
    }
    if (m_calls.downloadCover) {
        auto task = m_calls.downloadCover(song);
        co_await std::move(task);
        if (!self) co_return;
    }
    _refreshDownloadedSet();
    if (m_open) Q_EMIT changed();
    Q_EMIT singleDownloadFinished(song->id);
}

double MyMusicLibrary::progressFraction(int done, int total) { return total > 0 ? double(done) / total : 0.0; }

QString MyMusicLibrary::phoneProgressText(int done, int total) {
    return QString::number(done) + QStringLiteral(" / ") + QString::number(total) + QStringLiteral(" descargadas");
}

QString MyMusicLibrary::desktopProgressText(int done, int total) {
    const int percent = int(std::lround(progressFraction(done, total) * 100));
    return QString::number(done) + QStringLiteral(" / ") + QString::number(total) + QStringLiteral(" (") +
           QString::number(percent) + QStringLiteral("%)");
}
