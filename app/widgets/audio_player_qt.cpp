/*
 * Plays one audio source through a QMediaPlayer and turns its signals into the state, position,
 * duration and completion events of the base class. Most calls act on the player at once and
 * finish without suspending; loading is the one that waits. A load sets the source and then sleeps
 * on loadSettled, which status changes and errors both emit, and checks the player again at each
 * wake-up. A generation counter, raised by a new load and by the destructor, tells an older
 * waiting load that it has been replaced.
 */
#include "widgets/audio_player_qt.h"

#include "platform/await_signal.h"
#include "platform/http.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <algorithm>

QtAudioPlayer::QtAudioPlayer(QObject* parent)
    : AudioPlayer(parent), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this)) {
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtAudioPlayer::onStatus);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        // The text is stored before the signal, because a load woken by loadSettled reads
        // m_lastError.
        m_lastError = text;
        Q_EMIT loadSettled();
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
        switch (s) {
        case QMediaPlayer::PlayingState: Q_EMIT stateChanged(AudioPlayerState::playing); break;
        case QMediaPlayer::PausedState: Q_EMIT stateChanged(AudioPlayerState::paused); break;
        case QMediaPlayer::StoppedState:
            // The end of the source is told by the media status that follows.
            if (m_player->mediaStatus() != QMediaPlayer::EndOfMedia) Q_EMIT stateChanged(AudioPlayerState::stopped);
            break;
        }
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) { Q_EMIT positionChanged(ms); });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        // A duration of 0 means not known yet, so it is not passed on; getDuration treats it the
        // same way.
        if (ms > 0) Q_EMIT durationChanged(ms);
    });
}

QtAudioPlayer::~QtAudioPlayer() {
    // A pending load must not resume into a destroyed player.
    ++m_loadGeneration;
    m_player->stop();
}

// Wakes a waiting load on each status change, then handles the end of the source. Release mode
// drops the source after both signals, so a later resume or seek fails until something is loaded
// again.
void QtAudioPlayer::onStatus(QMediaPlayer::MediaStatus status) {
    Q_EMIT loadSettled();
    if (status != QMediaPlayer::EndOfMedia) return;
    Q_EMIT stateChanged(AudioPlayerState::completed);
    Q_EMIT completed();
    if (m_releaseMode == AudioReleaseMode::release) m_player->setSource(QUrl());
}

QCoro::Task<PlayerResult> QtAudioPlayer::setReleaseMode(AudioReleaseMode mode) {
    m_releaseMode = mode;
    m_player->setLoops(mode == AudioReleaseMode::loop ? QMediaPlayer::Infinite : 1);
    co_return playerOk();
}

QCoro::Task<PlayerResult> QtAudioPlayer::setVolume(double volume) {
    m_output->setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
    co_return playerOk();
}

QCoro::Task<PlayerResult> QtAudioPlayer::setSourceDeviceFile(QString path) {
    const QFileInfo fi(path);
    // This check comes before load, so a missing file or a directory leaves the current source and
    // a running load as they were.
    if (!fi.isFile()) co_return PlayerResult::failure(QStringLiteral("Archivo de audio no encontrado: ") + path);
    m_mimeType.reset();
    co_return co_await load(QUrl::fromLocalFile(fi.absoluteFilePath()));
}

QCoro::Task<PlayerResult> QtAudioPlayer::setSourceUrl(QString url, std::optional<QString> mimeType) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    // A text without a scheme, such as "song.mp3", can parse as a valid relative URL, so the
    // scheme is tested too.
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        co_return PlayerResult::failure(QStringLiteral("URL de audio invalida: ") + url);
    m_mimeType = std::move(mimeType);
    co_return co_await load(parsed);
}

QCoro::Task<PlayerResult> QtAudioPlayer::load(QUrl url) {
    // Raising the counter makes an earlier load that is still waiting return a failure when it
    // next wakes.
    const quint64 generation = ++m_loadGeneration;
    QPointer<QtAudioPlayer> self(this);
    // Cleared before the source is set, since setting it may already report an error.
    m_lastError.clear();
    // Loading the same source again starts it afresh (Qt would keep it).
    if (m_player->source() == url) m_player->setSource(QUrl());
    m_player->setSource(url);
    QElapsedTimer elapsed;
    elapsed.start();
    const int timeoutMs = Http::scaled(kLoadTimeoutMs);
    for (;;) {
        // The pointer is tested first: after the player's destruction its counter must not be
        // read.
        if (!self || generation != m_loadGeneration)
            co_return PlayerResult::failure(QStringLiteral("Carga de audio reemplazada"));
        const auto status = m_player->mediaStatus();
        if (m_player->error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia) {
            const QString why = m_lastError.isEmpty() ? m_player->errorString() : m_lastError;
            co_return PlayerResult::failure(QStringLiteral("Fuente de audio no reproducible: ") +
                                            (why.isEmpty() ? QStringLiteral("formato invalido") : why));
        }
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) co_return playerOk();
        // The limit covers the whole load, not one wait. With 20000 ms allowed and 5000 ms gone,
        // the next wait gets at most 15000 ms.
        const qint64 left = timeoutMs - elapsed.elapsed();
        if (left <= 0) {
            m_player->setSource(QUrl());
            co_return PlayerResult::failure(Http::timeoutError(timeoutMs));
        }
        co_await signalOrTimeout(this, &QtAudioPlayer::loadSettled, static_cast<int>(left));
    }
}

QCoro::Task<PlayerResult> QtAudioPlayer::resume() {
    if (m_player->source().isEmpty()) co_return PlayerResult::failure(QStringLiteral("Sin fuente de audio"));
    if (m_player->error() != QMediaPlayer::NoError || m_player->mediaStatus() == QMediaPlayer::InvalidMedia)
        co_return PlayerResult::failure(QStringLiteral("Fuente de audio no reproducible: ") + m_player->errorString());
    m_player->play();
    co_return playerOk();
}

QCoro::Task<PlayerResult> QtAudioPlayer::pause() {
    // Qt would move a stopped player to the paused state here, so pausing acts on a playing one
    // alone.
    if (m_player->playbackState() == QMediaPlayer::PlayingState) m_player->pause();
    co_return playerOk();
}

QCoro::Task<PlayerResult> QtAudioPlayer::stop() {
    m_player->stop();
    co_return playerOk();
}

QCoro::Task<PlayerResult> QtAudioPlayer::seek(qint64 positionMs) {
    if (m_player->source().isEmpty()) co_return PlayerResult::failure(QStringLiteral("Sin fuente de audio"));
    m_player->setPosition(std::max<qint64>(0, positionMs));
    co_return playerOk();
}

QCoro::Task<std::optional<qint64>> QtAudioPlayer::getCurrentPosition() {
    if (m_player->source().isEmpty()) co_return std::nullopt;
    co_return m_player->position();
}

QCoro::Task<std::optional<qint64>> QtAudioPlayer::getDuration() {
    const qint64 d = m_player->duration();
    if (m_player->source().isEmpty() || d <= 0) co_return std::nullopt;
    co_return d;
}
