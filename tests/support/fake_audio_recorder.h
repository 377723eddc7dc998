#pragma once
// A microphone for tests and screenshots: it records nothing and writes a
// prepared file instead (a stand-in recording that chooses the answer), in
// the file the real recorder would create, with the same exclusive open.
#include "services/audio_recorder.h"
#include "standin_identify_fixture.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

struct FakeMicrophone {
    bool permission = true;
    bool startFails = false;
    QByteArray recording = standin::identifyRecording(QByteArray(), 8192);  // what a stop leaves in the file
    int starts = 0;
    int stops = 0;
    int releases = 0;
    int recordingNow = 0;
    int mostAtOnce = 0;
    QStringList paths;  // every path a recording was started on

    // A recording that makes the stand-in answer `answerJson`.
    void answer(const QByteArray& answerJson, int bytes = 8192) {
        recording = standin::identifyRecording(answerJson, bytes);
    }
};

class FakeAudioRecorder : public AudioRecorder {
public:
    explicit FakeAudioRecorder(std::shared_ptr<FakeMicrophone> mic) : m_mic(std::move(mic)) {}
    ~FakeAudioRecorder() override { release(); }
    bool hasPermission() override { return m_mic->permission; }
    bool start(const QString& path, const AudioRecorderConfig&) override {
        if (m_fd >= 0 || m_mic->startFails) return false;
        m_fd = audio_recording::openExclusively(path);
        if (m_fd < 0) return false;
        m_path = path;
        ++m_mic->starts;
        m_mic->paths << path;
        m_mic->mostAtOnce = qMax(m_mic->mostAtOnce, ++m_mic->recordingNow);
        return true;
    }
    std::optional<QString> stop() override {
        if (m_fd < 0) return std::nullopt;
        ++m_mic->stops;
        const QByteArray& bytes = m_mic->recording;
        const bool ok = ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        finish();
        if (!ok) return std::nullopt;
        return m_path;
    }
    void release() override {
        if (m_fd < 0) return;
        ++m_mic->releases;
        finish();
        QFile::remove(m_path);
    }
    bool isRecording() const override { return m_fd >= 0; }

private:
    void finish() {
        ::close(m_fd);
        m_fd = -1;
        --m_mic->recordingNow;
    }
    std::shared_ptr<FakeMicrophone> m_mic;
    int m_fd = -1;
    QString m_path;
};

// A pause that resumes only when the test opens it (the recording's six
// seconds, held until the test has looked at the listening stage).
class RecordingGate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
Q_SIGNALS:
    void opened();
};

// Points the user's runtime folder at an owner-only "run" folder inside
// `base` (the test's own temporary folder), where recordings then go.
inline QString usePrivateRuntimeFolder(const QString& base) {
    const QString run = base + QStringLiteral("/run");
    QDir().mkpath(run);
    ::chmod(QFile::encodeName(run).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
    return run;
}
