// Full-size media: the seed clips and covers are a few kilobytes, far below
// what a client accepts as a downloaded song or cover. With a minimum set,
// audio and cover replies are padded up to it while staying valid files: an
// MP3 gets a leading ID3v2 tag made of padding, a JPEG gets comment segments
// after its start marker. Off (0) by default; reset() turns it off again.
#pragma once

#include <QByteArray>
#include <QtGlobal>

class StandinServer;
struct StandinReply;

enum class StandinMediaKind { Audio, Cover };

// An empty ID3v2 tag of `padding` bytes plus its 10-byte header.
QByteArray id3PaddingTag(qint64 padding);

void setStandinMinimumMediaBytes(StandinServer& server, qint64 audioBytes, qint64 coverBytes);
// Pads a 200 reply's body when it is below the minimum for its kind.
void padStandinMedia(const StandinServer& server, StandinReply& reply, StandinMediaKind kind);
// Registers the reset callback of this setting.
void registerMediaSizeRoutes(StandinServer& server);
