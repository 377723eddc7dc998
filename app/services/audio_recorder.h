#pragma once
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// How a recording is made. Echo cancellation, noise suppression and
// automatic gain stay off: the recogniser wants the room as it sounds.
struct AudioRecorderConfig {
    int sampleRate = 44100;
    int channels = 2;
    int bitRate = 128000;  // only meaningful for compressed encodings; WAV is PCM
    bool autoGainControl = false;
    bool echoCancellation = false;
    bool noiseSuppression = false;
};

// The microphone behind a small interface: the identification page owns one
// and records one WAV file at a time with it.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    // Whether the microphone may be used (on this platform: whether a
    // capture device answers).
    virtual bool hasPermission() = 0;
    // Starts recording into `path`, which must not exist yet: the file is
    // created exclusively, readable only by the user. False when it cannot
    // start (also while a recording runs: never two at once).
    virtual bool start(const QString& path, const AudioRecorderConfig& config) = 0;
    // Ends the recording and answers the finished file's path, or none.
    virtual std::optional<QString> stop() = 0;
    // Stops any recording in progress; what was recorded is discarded.
    virtual void release() = 0;
    virtual bool isRecording() const = 0;
};

using AudioRecorderFactory = std::unique_ptr<AudioRecorder> (*)();

namespace audio_recording {
// The folder for recordings: the user's runtime folder, else the user's
// cache folder, with "vexa_music" below it; created owner-only. Empty when
// neither can be made.
QString privateFolder();
// A fresh, randomly named path in that folder (the file is not created).
QString newRecordingPath();
// Opens `path` for writing only when it does not exist yet (no link
// followed), with owner-only permissions. -1 on failure.
int openExclusively(const QString& path);
// The 44-byte header of a PCM WAV file of 16-bit samples.
QByteArray wavHeader(int sampleRate, int channels, quint32 dataBytes);
}  // namespace audio_recording

// The default microphone through GStreamer (the sound server's default
// source), 16-bit PCM written to the file as it arrives, the header
// completed at the end.
class GstAudioRecorder : public AudioRecorder {
public:
    // `source`: the capture element (tests hand in a live test source).
    explicit GstAudioRecorder(QByteArray source = QByteArrayLiteral("pulsesrc"));
    ~GstAudioRecorder() override;
    bool hasPermission() override;
    bool start(const QString& path, const AudioRecorderConfig& config) override;
    std::optional<QString> stop() override;
    void release() override;
    bool isRecording() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
