#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Whether a downloaded body is the song or the cover it claims to be. A size
// floor cannot tell: a short song is small, an error page may be large. So
// audio is judged by its own headers (an MP3 frame after any ID3 tag, or the
// signature of another audio format) and, for MP3, by the playing time its
// frames give against the song's declared length; covers by an image
// signature. The body's completeness against its declared Content-Length is
// checked by the transfer itself.
namespace media_file_check {

// Collects the bytes a judgment needs while a body streams by: the first
// bytes and a window just past a leading ID3v2 tag (however long the tag).
class Sniffer {
public:
    void feed(const QByteArray& chunk);
    // Bytes that went by unseen (past the window; only their count matters).
    void skip(qint64 bytes);
    qint64 size() const { return m_offset; }
    const QByteArray& head() const { return m_head; }
    const QByteArray& afterTag() const { return m_afterTag; }
    qint64 tagEnd() const { return m_tagEnd; }

private:
    qint64 m_offset = 0;
    qint64 m_tagEnd = -1;
    QByteArray m_head;
    QByteArray m_afterTag;
};

// Reads what a Sniffer would have seen of the file at `path`.
std::optional<Sniffer> sniffFile(const QString& path);

// Share of the declared length an MP3's frames must cover.
constexpr double kMinimumPlayingShare = 0.5;

// Nothing when the bytes are a song of about `declaredMs` (0 or less: any
// length); else the reason in Spanish for the log.
std::optional<QString> judgeAudio(const Sniffer& bytes, qint64 declaredMs);
// Nothing when the bytes start as a JPEG, PNG, WebP or GIF image.
std::optional<QString> judgeCover(const Sniffer& bytes);

// The playing time in ms an MP3 gives from its first frame (Xing/Info frame
// count, else constant bit rate over the audio bytes); nothing when no MP3
// frame is found.
std::optional<qint64> mp3PlayingMs(const Sniffer& bytes);

}  // namespace media_file_check
