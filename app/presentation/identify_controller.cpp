/*
 * Records a sound sample, uploads it for recognition and turns the answer into a state, a status
 * text and a ranked candidate list whose first entry is the one shown and played. open() starts
 * the user context and a first run side by side. startProcess() gives each run a number from
 * m_generation, and runOnce() tests it after its awaits, so a replaced run ends without touching
 * the state of its successor. applyAnswer() closes a run with candidates, with detected text alone
 * or with an error. The play, queue, favourite and report actions then work from the stored
 * answer, the candidates and the user id.
 */
#include "presentation/identify_controller.h"
#include "platform/await_signal.h"

#include "platform/detach.h"
#include "platform/logging.h"
#include "reproductores/playback_controller.h"
#include "servicios/vexa_services.h"
#include "services/favorites_service.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {
const QString kListening = QStringLiteral("Escuchando...");
const QString kNoMicrophone = QStringLiteral("No fue posible acceder al micrófono.");
const QString kNoCapture = QStringLiteral("No se detectó audio suficiente.");
const QString kUnavailable = QStringLiteral("Servicio no disponible por el momento.");
const QString kNotRecognised = QStringLiteral("No pudimos reconocer esta canción.");

// Strict on purpose of type: 1 and "true" do not count here, whereas _reportedMissing() accepts
// both.
bool isTrue(const Json& answer, const char* key) {
    const auto it = answer.find(key);
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

bool isMap(const Json& answer, const char* key) {
    const auto it = answer.find(key);
    return it != answer.end() && it->is_object();
}

// The first of `keys` that holds a value, as trimmed text.
QString firstText(const std::optional<Json>& answer, std::initializer_list<const char*> keys) {
    // No answer, or one that is not a map, reads as empty text, so the detected-text getters can
    // be called before a run has ended.
    if (!answer || !answer->is_object()) return QString();
    for (const char* key : keys)
        if (const Json* v = json::present(*answer, key)) return json::text(*v).trimmed();
    return QString();
}

// Keeps the order, so entry i of the result is the song of candidate i.
SongList songsOf(const QList<IdentifyCandidate>& candidates) {
    SongList out;
    for (const auto& c : candidates) out.append(c.song);
    return out;
}

// A null song, a missing artist and an artist made of blanks all give the same fallback text.
QString artistOr(const SongPtr& song) {
    const QString artist = song && song->artist ? song->artist->trimmed() : QString();
    return artist.isEmpty() ? QStringLiteral("Artista desconocido") : artist;
}
}  // namespace

QString identifyStateText(IdentifyState state) {
    switch (state) {
    case IdentifyState::recording: return QStringLiteral("IdentifyState.recording");
    case IdentifyState::processing: return QStringLiteral("IdentifyState.processing");
    case IdentifyState::result: return QStringLiteral("IdentifyState.result");
    case IdentifyState::error: return QStringLiteral("IdentifyState.error");
    }
    // Reached only by a value outside the enumerators handled above. With no default case, a
    // compiler can warn when a new state has no text.
    return QString();
}

IdentifyHooks IdentifyHooks::defaults() {
    IdentifyHooks h;
    h.makeRecorder = [] { return std::unique_ptr<AudioRecorder>(std::make_unique<GstAudioRecorder>()); };
    h.wait = [](int ms) -> QCoro::Task<void> { co_await sleepMs(ms); };
    // The parameters are taken by value, so the song and the queue live in the coroutine frame
    // until playback has answered.
    h.play = [](SongPtr song, int index, SongList queue) -> QCoro::Task<void> {
        auto call = PlaybackController::instance().playSong(song, index, queue);
        co_await std::move(call);
    };
    h.addToQueue = [](SongPtr song) -> QCoro::Task<void> {
        auto call = PlaybackController::instance().addToQueue(song);
        co_await std::move(call);
    };
    return h;
}

IdentifyController::IdentifyController(IdentifyHooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks)) {
    // Hooks are filled in one by one, so a caller can replace just `wait`, for example, and keep
    // the real recorder and player.
    const IdentifyHooks real = IdentifyHooks::defaults();
    if (!m_hooks.makeRecorder) m_hooks.makeRecorder = real.makeRecorder;
    if (!m_hooks.wait) m_hooks.wait = real.wait;
    if (!m_hooks.play) m_hooks.play = real.play;
    if (!m_hooks.addToQueue) m_hooks.addToQueue = real.addToQueue;
    // Must follow the fill above, because makeRecorder may have been passed in empty.
    m_recorder = m_hooks.makeRecorder();
}

IdentifyController::~IdentifyController() {
    ++m_generation;  // any run still waiting is no longer current
    // The recorder lets go before the file is deleted, as it may still be writing to it.
    if (m_recorder) m_recorder->release();
    discardRecording();
}

// The two tasks may end in either order. That is why the favourite marks are applied both when the
// context arrives and when candidates are set.
void IdentifyController::open() {
    detach(_loadContext());
    detach(startProcess(false));
}

QCoro::Task<void> IdentifyController::_loadContext() {
    QPointer<IdentifyController> self(this);
    auto api = VexaService::create();
    auto call = api->getSavedSelectedUser();
    const QString userId = co_await std::move(call);
    if (!self) co_return;
    m_userId = userId.trimmed();
    // Without a user id the favourites stay unloaded and the marks on the songs are left alone;
    // contextLoaded() is still sent below.
    if (!m_userId.isEmpty()) {
        // The hearts show the state the user will act on: the favourites
        // kept on this machine for this user.
        m_favoriteIds.clear();
        for (const SongPtr& s : FavoritesService::loadFavoritesLocally(m_userId))
            if (s) m_favoriteIds.insert(s->id);
        // Set before the marks are applied, because applyFavoriteMarks() returns at once while
        // this is false.
        m_favoritesLoaded = true;
        applyFavoriteMarks();
    }
    emit contextLoaded();
    emit changed();
}

// Asks the factory again when there is no recorder, so a later run can succeed after one that got
// none.
bool IdentifyController::_ensureMicrophonePermission() {
    if (!m_recorder) m_recorder = m_hooks.makeRecorder();
    return m_recorder && m_recorder->hasPermission();
}

QCoro::Task<void> IdentifyController::startProcess(bool beta) {
    // A new run replaces one still in progress: its recording is dropped at
    // once (one recorder, one file at a time) and its later steps find they
    // are no longer current.
    const int generation = ++m_generation;
    if (m_recorder && m_recorder->isRecording()) m_recorder->release();
    discardRecording();
    auto run = runOnce(beta, generation);
    co_await std::move(run);
}

// One run in order: permission, recording, capture check, upload, answer. A step that fails ends
// in setError(), which also announces the end of the run; a run that was replaced or whose
// controller is gone ends silently.
QCoro::Task<void> IdentifyController::runOnce(bool beta, int generation) {
    QPointer<IdentifyController> self(this);
    m_running = true;
    // Clears m_running on every way out of the coroutine, but only for the current run. If run 2
    // replaces run 1 during its recording, run 1 wakes later, finds its number out of date and
    // leaves the flag set for run 2. The guarded pointer covers a controller destroyed in the
    // meantime.
    struct RunningFlag {
        QPointer<IdentifyController> c;
        int generation;
        ~RunningFlag() {
            if (c && c->current(generation)) c->m_running = false;
        }
    } flag{self, generation};

    if (!_ensureMicrophonePermission()) {
        setError(kNoMicrophone);
        co_return;
    }
    const QString path = audio_recording::newRecordingPath();
    if (path.isEmpty()) {
        setError(kNoCapture);
        co_return;
    }
    AudioRecorderConfig config;
    if (!m_recorder->start(path, config)) {
        setError(kUnavailable);
        co_return;
    }
    // Remembered once recording has begun; from here on the destructor or a newer run can find the
    // file and delete it.
    m_recordingPath = path;

    // This wait is the length of the recording: the recorder captures while the coroutine is
    // suspended.
    auto recording = m_hooks.wait(kRecordMs);
    co_await std::move(recording);
    if (!self || !current(generation)) co_return;  // closed or replaced: the file went with it

    // A stop without a path is passed on as empty text, which the check turns into "no capture",
    // so both cases share the branch below.
    const std::optional<QString> stopped = m_recorder->stop();
    auto check = _ensurePlayableCapture(stopped.value_or(QString()));
    const std::optional<QString> capture = co_await std::move(check);
    if (!self || !current(generation)) co_return;
    if (!capture) {
        discardRecording();
        setError(kNoCapture);
        co_return;
    }

    m_state = IdentifyState::processing;
    m_statusMessage = beta ? QStringLiteral("Buscando una coincidencia...") : QStringLiteral("Analizando audio...");
    emit changed();

    // `beta` selects just the status text and the service call; capture, clean-up and the reading
    // of the answer are the same for both.
    auto api = VexaService::create();
    auto upload = beta ? api->identificarAudioBeta(*capture) : api->identificarAudio(*capture);
    const std::optional<Json> answer = co_await std::move(upload);
    // The recording has done its work: it never outlives its upload.
    QFile::remove(*capture);
    // Tested after the deletion, so a run that was replaced during its upload still removes its
    // own file.
    if (!self || !current(generation)) co_return;
    if (m_recordingPath == *capture) m_recordingPath.clear();

    // Both fields must be set before applyAnswer(), which reads m_possibleMatch directly and
    // m_lastResponse through the detected-text getters.
    m_lastResponse = answer;
    m_possibleMatch = answer && answer->is_object() && isTrue(*answer, "possible_match");
    if (!answer || !answer->is_object()) {
        setError(kUnavailable);
        co_return;
    }
    applyAnswer(*answer);
}

// Polls for a file larger than kMinCaptureBytes, pausing after each miss, so a file that reaches
// its size some time after stop() is still accepted. Nullopt means that no check succeeded, that
// the path was blank or that the controller has gone.
QCoro::Task<std::optional<QString>> IdentifyController::_ensurePlayableCapture(QString path) {
    QPointer<IdentifyController> self(this);
    if (path.trimmed().isEmpty()) co_return std::nullopt;
    for (int i = 0; i < kCaptureChecks; ++i) {
        const QFileInfo info(path);
        if (info.isFile() && info.size() > kMinCaptureBytes) co_return path;
        auto pause = m_hooks.wait(kCaptureCheckPauseMs);
        co_await std::move(pause);
        // The next round would use m_hooks, so the loop cannot go on without the object.
        if (!self) co_return std::nullopt;
    }
    co_return std::nullopt;
}

// Tries the outcomes from strongest to weakest: a ranked list, a single song, detected text
// without a song, and at last an error. It relies on m_lastResponse already holding this same
// answer.
void IdentifyController::applyAnswer(const Json& answer) {
    bool malformed = false;
    QList<IdentifyCandidate> parsed = _parseCandidates(answer, &malformed);
    if (malformed) {
        setError(kUnavailable);
        return;
    }
    // Either `found` is true, or `success` is true and a song map comes with it; `success` alone
    // confirms nothing.
    const bool confirmed = isTrue(answer, "found") || (isTrue(answer, "success") && isMap(answer, "song"));
    // Matches need backing from the answer: two matches with possible_match true are shown, but
    // the same two with no flag set fall through to the detected text or the error.
    if (!parsed.isEmpty() && (confirmed || m_possibleMatch)) {
        m_state = IdentifyState::result;
        setCandidates(std::move(parsed));
    } else if (confirmed && isMap(answer, "song")) {
        // Used when the answer confirms a song but `matches` gave no usable entry. The reasons are
        // then under `match_reasons`, not `reasons` as inside a match.
        IdentifyCandidate one;
        one.song = Song::fromJson(answer["song"]);
        if (!one.song) {
            // A song map the catalogue reader refuses cannot be shown.
            setError(kUnavailable);
            return;
        }
        one.score = _toDouble(answer.contains("score") ? answer["score"] : Json());
        one.reasons = _toStringList(answer.contains("match_reasons") ? answer["match_reasons"] : Json());
        m_state = IdentifyState::result;
        setCandidates({one});
    } else if (!_detectedTitle().isEmpty() || !_detectedArtist().isEmpty()) {
        // A title or artist was heard but no candidate was accepted. This is a result with an
        // empty list, not an error, so the report and the search by detected text remain possible.
        m_state = IdentifyState::result;
        setCandidates({});
    } else {
        const QString said = firstText(answer, {"user_message"});
        // Emptied before setError(), whose signals let receivers read the list.
        setCandidates({});
        setError(said.isEmpty() ? kNotRecognised : said);
        // Returns here because setError() has already sent both signals; going on would send them
        // twice.
        return;
    }
    emit changed();
    emit runFinished();
}

// State and text are both set before changed(), so a receiver sees a matching pair. The candidates
// are not touched; a caller that wants them gone clears them first.
void IdentifyController::setError(const QString& text) {
    m_state = IdentifyState::error;
    m_statusMessage = text;
    emit changed();
    emit runFinished();
}

// Rebuilds m_songs with the list so the two stay parallel, and marks the hearts again because
// songs read from an answer have not yet been compared with the local favourites. It emits
// nothing; the callers do.
void IdentifyController::setCandidates(QList<IdentifyCandidate> candidates) {
    m_candidates = std::move(candidates);
    m_songs = songsOf(m_candidates);
    applyFavoriteMarks();
}

void IdentifyController::applyFavoriteMarks() {
    // Until the favourites are known, the marks are left as they are instead of all being cleared.
    if (!m_favoritesLoaded) return;
    // m_songs holds the same song objects as m_candidates, so marking them here marks the
    // candidates as well.
    for (const SongPtr& s : m_songs)
        if (s) s->isFavorite = m_favoriteIds.contains(s->id);
}

void IdentifyController::discardRecording() {
    // Clearing the path below makes a repeated call do nothing.
    if (m_recordingPath.isEmpty()) return;
    QFile::remove(m_recordingPath);
    m_recordingPath.clear();
}

// A missing or null `matches` is an ordinary empty result, while one that is not a list sets
// `malformed`, which applyAnswer() reports as an error. Entries without a readable song are
// skipped one by one. `malformed` may be null.
QList<IdentifyCandidate> IdentifyController::_parseCandidates(const Json& answer, bool* malformed) {
    if (malformed) *malformed = false;
    QList<IdentifyCandidate> out;
    if (!answer.is_object()) return out;
    const auto it = answer.find("matches");
    if (it == answer.end() || it->is_null()) return out;
    if (!it->is_array()) {
        if (malformed) *malformed = true;
        return out;
    }
    for (const Json& entry : *it) {
        if (!entry.is_object() || !isMap(entry, "song")) continue;
        IdentifyCandidate c;
        c.song = Song::fromJson(entry["song"]);
        if (!c.song) continue;
        c.score = _toDouble(entry.contains("score") ? entry["score"] : Json());
        c.reasons = _toStringList(entry.contains("reasons") ? entry["reasons"] : Json());
        out.append(std::move(c));
    }
    // The best score comes first, as the first candidate is the one shown. A missing score ranks
    // as 0 and ties keep the server's order: 0.4, none, 0.9 becomes 0.9, 0.4, none.
    std::stable_sort(out.begin(), out.end(), [](const IdentifyCandidate& a, const IdentifyCandidate& b) {
        return a.score.value_or(0) > b.score.value_or(0);
    });
    return out;
}

// Accepts a number or its text, so 0.87 and " 0.87 " give the same value. Infinite and NaN values
// become nullopt; a NaN would leave the candidate sort without a consistent order.
std::optional<double> IdentifyController::_toDouble(const Json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_number()) {
        const double d = value.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    bool ok = false;
    const double d = json::text(value).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

QStringList IdentifyController::_toStringList(const Json& value) {
    QStringList out;
    if (!value.is_array()) return out;
    for (const Json& v : value) out << json::text(v);
    return out;
}

QString IdentifyController::_formatScore(std::optional<double> score) {
    if (!score || !std::isfinite(*score)) return QString();
    double v = *score;
    // Scores from 0 to 1 are taken as fractions and larger ones as percentages already: 0.87 and
    // 87 both print 87%, and 1 prints 100%.
    if (v >= 0 && v <= 1) v *= 100;
    return QString::number(qRound64(v)) + QLatin1Char('%');
}

// Whole seconds, rounded down, with hours only when there are some: 3725000 gives 1:02:05, 65400
// gives 01:05 and 500 gives 00:00. Missing, zero and negative lengths give the dashes.
QString IdentifyController::_formatDuration(std::optional<qint64> ms) {
    if (!ms || *ms <= 0) return QStringLiteral("--:--");
    const qint64 total = *ms / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 seconds = total % 60;
    const QString mmss =
        QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + mmss : mmss;
}

// The user's correction is passed as album, artist, title, unlike the detected texts, which go
// title, artist, album. All of them are strings, so a swapped pair would compile unnoticed.
QString IdentifyController::_buildWrongIdentificationMessage(const QString& album, const QString& artist,
                                                            const QString& title, const IdentifyCandidate& candidate,
                                                            const QString& detectedTitle,
                                                            const QString& detectedArtist,
                                                            const QString& detectedAlbum) {
    const SongPtr& song = candidate.song;
    QString out;
    // Each line ends with a line feed, the last one included.
    auto line = [&](const QString& text) { out += text + QLatin1Char('\n'); };
    line(QStringLiteral("Reporte de identificación incorrecta"));
    line(QString());
    line(QStringLiteral("La app sugirió:"));
    line(QStringLiteral("- Canción: ") + (song ? song->title : QString()));
    line(QStringLiteral("- Artista: ") + artistOr(song));
    line(QStringLiteral("- ID sugerido: ") + (song ? song->id : QString()));
    if (song && song->album && !song->album->trimmed().isEmpty()) line(QStringLiteral("- Álbum sugerido: ") + *song->album);
    if (candidate.score) line(QStringLiteral("- Coincidencia: ") + _formatScore(candidate.score));
    if (!candidate.reasons.isEmpty()) line(QStringLiteral("- Motivos: ") + candidate.reasons.join(QStringLiteral(", ")));
    line(QString());
    line(QStringLiteral("El usuario indica que la canción correcta es:"));
    line(QStringLiteral("- Canción: ") + title.trimmed());
    line(QStringLiteral("- Artista: ") + artist.trimmed());
    if (!album.trimmed().isEmpty()) line(QStringLiteral("- Álbum: ") + album.trimmed());
    // The heading is written only when at least one detected text will follow it.
    if (!detectedTitle.isEmpty() || !detectedArtist.isEmpty() || !detectedAlbum.isEmpty()) {
        line(QString());
        line(QStringLiteral("Datos detectados por reconocimiento:"));
        if (!detectedTitle.isEmpty()) line(QStringLiteral("- Título detectado: ") + detectedTitle);
        if (!detectedArtist.isEmpty()) line(QStringLiteral("- Artista detectado: ") + detectedArtist);
        if (!detectedAlbum.isEmpty()) line(QStringLiteral("- Álbum detectado: ") + detectedAlbum);
    }
    return out;
}

// Unlike the wrong-match report, this text has no final line feed, and it is empty when nothing
// was detected.
QString IdentifyController::missingReportText(const QString& detectedTitle, const QString& detectedArtist,
                                              const QString& detectedAlbum) {
    QStringList lines;
    if (!detectedTitle.isEmpty()) lines << QStringLiteral("Titulo detectado: ") + detectedTitle;
    if (!detectedArtist.isEmpty()) lines << QStringLiteral("Artista detectado: ") + detectedArtist;
    if (!detectedAlbum.isEmpty()) lines << QStringLiteral("Album detectado: ") + detectedAlbum;
    return lines.join(QLatin1Char('\n'));
}

// The English key is tried first, then the Spanish one; the artist and album getters follow the
// same pattern.
QString IdentifyController::_detectedTitle() const {
    return firstText(m_lastResponse, {"detected_title", "titulo_detectado"});
}
QString IdentifyController::_detectedArtist() const {
    return firstText(m_lastResponse, {"detected_artist", "artista_detectado"});
}
QString IdentifyController::_detectedAlbum() const {
    return firstText(m_lastResponse, {"detected_album", "album_detectado"});
}

bool IdentifyController::_reportedMissing() const {
    if (!m_lastResponse || !m_lastResponse->is_object()) return false;
    for (const char* key : {"reported", "reportado", "reporte_creado", "missing_reported"}) {
        const Json* v = json::present(*m_lastResponse, key);
        // The first key that holds a value decides, even when it says no: reported false with
        // reportado true gives false.
        if (!v) continue;
        if (v->is_boolean()) return v->get<bool>();
        if (v->is_number()) return v->get<double>() == 1;
        // Text must be exactly "true"; "True" and "1" as text count as not reported.
        return json::text(*v) == QStringLiteral("true");
    }
    return false;
}

QString IdentifyController::_reportMessage() const {
    return _reportedMissing()
               ? QStringLiteral("Ya existe un reporte pendiente para revisar este caso.")
               : QStringLiteral(
                     "No se encontró una coincidencia clara. Si lo deseas, puedes enviar este caso para revisión.");
}

// Prefers the first candidate's own score and otherwise takes one from the whole answer. A value
// that cannot be read does not stop the search: confidence "n/a" with score 0.7 gives 0.7. With no
// candidates there is no score, even if the answer carries one.
std::optional<double> IdentifyController::shownScore() const {
    if (m_candidates.isEmpty()) return std::nullopt;
    if (m_candidates.first().score) return m_candidates.first().score;
    if (!m_lastResponse || !m_lastResponse->is_object()) return std::nullopt;
    for (const char* key : {"confidence", "score"}) {
        const auto it = m_lastResponse->find(key);
        if (it == m_lastResponse->end()) continue;
        if (auto v = _toDouble(*it)) return v;
    }
    return std::nullopt;
}

// Dropping the stored answer also empties the detected texts and the reported flag, which are read
// from it each time. The user id and the favourites are kept for the next run.
QCoro::Task<void> IdentifyController::_prepareForRetry() {
    m_songs.clear();
    m_candidates.clear();
    m_lastResponse.reset();
    m_possibleMatch = false;
    m_state = IdentifyState::recording;
    m_statusMessage = kListening;
    emit changed();
    co_return;
}

QCoro::Task<void> IdentifyController::retry() {
    QPointer<IdentifyController> self(this);
    auto reset = _prepareForRetry();
    co_await std::move(reset);
    // The reset sends changed(), and a receiver may have destroyed the controller by now.
    if (!self) co_return;
    auto run = startProcess(false);
    co_await std::move(run);
}

QCoro::Task<void> IdentifyController::startBeta() {
    QPointer<IdentifyController> self(this);
    // retry() does not clear this, so it tells that a beta run was started at some point, not that
    // one is in progress.
    m_betaStarted = true;
    auto reset = _prepareForRetry();
    co_await std::move(reset);
    if (!self) co_return;
    auto run = startProcess(true);
    co_await std::move(run);
}

void IdentifyController::_recordRecognitionHit(const IdentifyCandidate& candidate) {
    // A hit is recorded for a known user and an actual song; otherwise the action that called this
    // goes on without it.
    if (m_userId.isEmpty() || !candidate.song) return;
    Json payload = Json::object();
    const bool hasEngine = m_lastResponse && m_lastResponse->is_object() && m_lastResponse->contains("match_engine");
    // The key is always in the payload, with null when the answer names no engine.
    payload["matchEngine"] = hasEngine ? (*m_lastResponse)["match_engine"] : Json();
    payload["possibleMatch"] = m_possibleMatch;
    payload["detectedTitle"] = toStd(_detectedTitle());
    payload["detectedArtist"] = toStd(_detectedArtist());
    // The candidate's own reasons win; the fixed texts only tell a possible match from a
    // recognised one.
    const QString reason = !candidate.reasons.isEmpty() ? candidate.reasons.join(QStringLiteral(" • "))
                           : m_possibleMatch        ? QStringLiteral("Coincidencia posible por reconocimiento")
                                                    : QStringLiteral("Coincidencia reconocida por audio");
    auto api = VexaService::create();
    // Detached, so playing or queueing does not wait for the record and does not depend on its
    // success.
    detach(api->recordFoundSong(payload, reason, candidate.song, QString::fromLatin1(kOrigin), candidate.score));
}

// Moves the chosen candidate to the front and keeps the rest in order: choosing C from A, B, C
// gives C, A, B. Other entries with the same song id are dropped, so the choice does not appear
// twice.
void IdentifyController::_selectCandidate(const IdentifyCandidate& candidate) {
    if (!candidate.song) return;
    QList<IdentifyCandidate> next{candidate};
    for (const auto& c : m_candidates)
        if (c.song && c.song->id != candidate.song->id) next.append(c);
    setCandidates(std::move(next));
    emit changed();
}

QCoro::Task<void> IdentifyController::playShown() {
    if (m_candidates.isEmpty()) co_return;
    // A copy, because a new run can replace m_candidates while playback is being started.
    const IdentifyCandidate shown = m_candidates.first();
    _recordRecognitionHit(shown);
    // The shown song leads, matching the index 0 passed below, and the other candidates follow
    // without repeating its id.
    SongList queue{shown.song};
    for (const SongPtr& s : m_songs)
        if (s && s->id != shown.song->id) queue.append(s);
    auto play = m_hooks.play(shown.song, 0, queue);
    co_await std::move(play);
}

QCoro::Task<void> IdentifyController::playCandidate(IdentifyCandidate candidate) {
    if (!candidate.song) co_return;
    // The chosen candidate becomes the shown one before playback starts. The queue holds that song
    // alone, where playShown() adds the other candidates.
    _selectCandidate(candidate);
    _recordRecognitionHit(candidate);
    auto play = m_hooks.play(candidate.song, 0, SongList{candidate.song});
    co_await std::move(play);
}

// Leaves the shown candidate and the list order as they are.
QCoro::Task<void> IdentifyController::queueCandidate(IdentifyCandidate candidate) {
    if (!candidate.song) co_return;
    _recordRecognitionHit(candidate);
    auto add = m_hooks.addToQueue(candidate.song);
    co_await std::move(add);
}

QCoro::Task<void> IdentifyController::_toggleFavorite(SongPtr song) {
    // One flag serves all songs, so while a change is under way a press on any heart is ignored.
    if (!song || m_userId.isEmpty() || m_favoriteBusy) co_return;
    QPointer<IdentifyController> self(this);
    const QString userId = m_userId;
    // The change follows the heart the user saw, whatever another screen
    // changed meanwhile.
    const bool shownFavourite = song->isFavorite;
    m_favoriteBusy = true;
    emit changed();
    const SongList stored = FavoritesService::loadFavoritesLocally(userId);
    auto change = shownFavourite ? FavoritesService::removeFromFavorites(userId, song, stored)
                                 : FavoritesService::addToFavorites(userId, song, stored);
    const bool agreed = co_await std::move(change);
    if (!self) co_return;
    // Cleared before the outcome is looked at, so the hearts work again after a refusal too.
    m_favoriteBusy = false;
    // On refusal neither the mark nor the id set has been changed, so there is nothing to undo.
    if (!agreed) {
        emit changed();
        emit message(QStringLiteral("No se pudo actualizar tus favoritos. Intenta nuevamente."), QColor(0xE5, 0x39, 0x35));
        co_return;
    }
    const bool now = !shownFavourite;
    // The id set is updated along with the song, because a later setCandidates() marks its new
    // song objects from that set.
    song->isFavorite = now;
    if (now) m_favoriteIds.insert(song->id);
    else m_favoriteIds.remove(song->id);
    // The shared list is edited as a copy and set back in one step. Removing the id first means
    // that adding a song already in the list does not leave it there twice.
    SongList published = FavoritesNotifier::notifier().value();
    published.removeIf([&](const SongPtr& s) { return s && s->id == song->id; });
    if (now) published.append(song);
    FavoritesNotifier::notifier().setValue(published);
    emit changed();
    emit message(now ? QStringLiteral("Añadida a favoritos") : QStringLiteral("Eliminada de favoritos"), QColor());
}

QCoro::Task<void> IdentifyController::_reportMissingManually() {
    // Does nothing without a user, or when the answer says the case has already been reported.
    if (m_userId.isEmpty() || _reportedMissing()) co_return;
    QPointer<IdentifyController> self(this);
    const QString text = missingReportText(_detectedTitle(), _detectedArtist(), _detectedAlbum());
    auto api = VexaService::create();
    auto call = api->reportSong(text, QStringLiteral("identificacion_sin_coincidencia"), QStringLiteral("0"), m_userId);
    const bool ok = co_await std::move(call);
    if (!self) co_return;
    emit message(ok ? QStringLiteral("Reporte enviado. Lo revisaremos.")
                    : QStringLiteral("No se pudo enviar el reporte en este momento."),
                 QColor());
}

QCoro::Task<WrongReportOutcome> IdentifyController::sendWrongIdentificationReport(IdentifyCandidate candidate,
                                                                                  QString artist, QString title,
                                                                                  QString album) {
    // Trimmed before the checks, so a field with only blanks counts as missing. Artist and title
    // are required; the album may stay empty.
    artist = artist.trimmed();
    title = title.trimmed();
    album = album.trimmed();
    if (artist.isEmpty() || title.isEmpty()) {
        emit message(QStringLiteral("Escribe al menos artista y canción."), QColor());
        co_return WrongReportOutcome::MissingFields;
    }
    if (m_userId.isEmpty()) {
        emit message(QStringLiteral("No se encontró el usuario activo."), QColor());
        co_return WrongReportOutcome::NoUser;
    }
    QPointer<IdentifyController> self(this);
    // Built before the await, so the report describes the answer the user saw even if a retry
    // clears it meanwhile.
    const QString text = _buildWrongIdentificationMessage(album, artist, title, candidate, _detectedTitle(),
                                                          _detectedArtist(), _detectedAlbum());
    auto api = VexaService::create();
    const QString songId = candidate.song ? candidate.song->id : QString();
    auto call = api->reportSong(text, QStringLiteral("identificacion_incorrecta"), songId, m_userId);
    const bool ok = co_await std::move(call);
    // With the controller gone no message can be sent, and the caller gets Failed whatever the
    // service answered.
    if (!self) co_return WrongReportOutcome::Failed;
    if (ok)
        emit message(QStringLiteral("Reporte enviado correctamente. Gracias por ayudar a mejorar el catálogo."),
                     QColor(0x2E, 0x7D, 0x32));
    else
        emit message(QStringLiteral("No se pudo enviar el reporte. Intenta nuevamente."), QColor(0xC6, 0x28, 0x28));
    co_return ok ? WrongReportOutcome::Sent : WrongReportOutcome::Failed;
}

// The detected title is preferred and the artist is the fallback: with only an artist detected,
// the search is for that name. Empty text means there is nothing to search for, which includes
// having no user.
QString IdentifyController::searchFallbackQuery() const {
    if (m_userId.isEmpty()) return QString();
    const QString title = _detectedTitle();
    return title.isEmpty() ? _detectedArtist() : title;
}
