#pragma once
// Identification by sound: Chromaprint fingerprints of decoded audio and the
// comparison of two of them at their best alignment.
#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

namespace standin {

using Fingerprint = QVector<quint32>;

// Decodes any audio GStreamer reads (a file, or bytes such as an uploaded
// WAV or MP3) and fingerprints it. Empty when it cannot be decoded or is
// too short to give a fingerprint.
Fingerprint fingerprintOfFile(const QString& path);
Fingerprint fingerprintOfBytes(const QByteArray& audio);

// The fingerprint of a file, made once per process (any thread) and kept
// by its path. Beside a file of the song cache it is also kept on disk
// (`<file>.huella`), so a song made once is never fingerprinted again.
Fingerprint cachedFingerprintOfFile(const QString& path, bool keepOnDisk = false);

// The share of differing bits at the best alignment of `clip` inside
// `recording` (0 identical, about 0.5 unrelated), counted only where they
// overlap by at least three quarters of the shorter one. None when they
// cannot overlap that much.
std::optional<double> bitErrorRate(const Fingerprint& clip, const Fingerprint& recording);

// Below this rate a recording holds the clip.
inline constexpr double kMatchBitErrorRate = 0.12;

}  // namespace standin
