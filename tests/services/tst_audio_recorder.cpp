// The GStreamer recorder with a test tone for a microphone: a WAV file with
// our own header, created exclusively and privately, one recording at a
// time, and nothing left behind by a release.
#include "services/audio_recorder.h"
#include "support/fake_audio_recorder.h"
#include "support/test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QtTest>
#include <sys/stat.h>

class TstAudioRecorder : public QObject {
    Q_OBJECT
private slots:
    void init() {
        TestEnv::resetAll();
        // The paths from newRecordingPath() lie under this folder, so recordings stay inside the
        // test's own directory.
        usePrivateRuntimeFolder(TestEnv::dir());
    }

    void recordsAWavWithItsOwnHeader() {
        // The argument names the GStreamer source element, so the test needs no sound hardware.
        GstAudioRecorder recorder(QByteArrayLiteral("audiotestsrc"));
        QVERIFY(recorder.hasPermission());
        const QString path = audio_recording::newRecordingPath();
        QVERIFY(path.startsWith(TestEnv::dir() + QStringLiteral("/run/vexa_music/")));
        AudioRecorderConfig config;
        QVERIFY(recorder.start(path, config));
        QVERIFY(recorder.isRecording());
        // Never two recordings at once.
        QVERIFY(!recorder.start(audio_recording::newRecordingPath(), config));
        // One second is 44100 frames of 4 bytes, 176400 bytes. This waits for the 44-byte header
        // and more than a tenth of a second, 17640 bytes.
        QVERIFY(waitUntil([&] { return QFileInfo(path).size() > 44 + 44100 * 4 / 10; }));
        const auto done = recorder.stop();
        QCOMPARE(done, std::optional<QString>(path));
        QVERIFY(!recorder.isRecording());

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray wav = f.readAll();
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        // The RIFF size leaves out its own first 8 bytes, and the data size at offset 40 leaves
        // out the whole header. A file of 17684 bytes must say 17676 here and 17640 there.
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 20), quint16(1));  // PCM
        // Two channels of 16 bits each make the 4 bytes per frame that the size sums rely on.
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 22), quint16(2));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 24), quint32(44100));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 34), quint16(16));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(wav.size() - 44));
        // Sixty seconds at most: 44 + 60 * 176400 = 10584044 bytes.
        QVERIFY(wav.size() <= 44 + 60 * 44100 * 4);  // capped
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask leaves the permission bits: the owner may read and write, everyone else
        // nothing.
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void anExistingFileIsNeverRecordedInto() {
        GstAudioRecorder recorder(QByteArrayLiteral("audiotestsrc"));
        const QString path = audio_recording::newRecordingPath();
        {
            // The inner block closes this file, so its bytes are on disk before the recorder tries
            // the path.
            QFile other(path);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("someone else's");
        }
        QVERIFY(!recorder.start(path, AudioRecorderConfig{}));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("someone else's"));
        // A link planted where the recording goes is not followed either.
        const QString link = audio_recording::newRecordingPath();
        // The link leads to the file that already exists, so following it would mean recording
        // into that file.
        QVERIFY(QFile::link(path, link));
        QVERIFY(!recorder.start(link, AudioRecorderConfig{}));
    }

    void releaseDiscardsTheRecording() {
        GstAudioRecorder recorder(QByteArrayLiteral("audiotestsrc"));
        const QString path = audio_recording::newRecordingPath();
        QVERIFY(recorder.start(path, AudioRecorderConfig{}));
        QVERIFY(QFile::exists(path));
        // Unlike stop(), which keeps the file and returns its path, release() ends the recording
        // and deletes it. A later stop() then has nothing to hand over.
        recorder.release();
        QVERIFY(!recorder.isRecording());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(recorder.stop(), std::nullopt);
        // Fresh names every time.
        QVERIFY(audio_recording::newRecordingPath() != audio_recording::newRecordingPath());
    }

    void aMissingSourceIsNoMicrophone() {
        GstAudioRecorder recorder(QByteArrayLiteral("no-such-source-element"));
        // GStreamer knows no element of this name. The source is already found missing here,
        // before a start is tried, and start() must refuse as well.
        QVERIFY(!recorder.hasPermission());
        QVERIFY(!recorder.start(audio_recording::newRecordingPath(), AudioRecorderConfig{}));
    }
};

QTEST_MAIN(TstAudioRecorder)
#include "tst_audio_recorder.moc"
