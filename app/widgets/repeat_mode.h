#pragma once
#include <QString>

// Repeat mode of playback (not persisted; sent by member name to other devices).
enum class RepeatMode { none, one, all };

inline QString repeatModeName(RepeatMode m) {
    switch (m) {
    case RepeatMode::one: return QStringLiteral("one");
    case RepeatMode::all: return QStringLiteral("all");
    case RepeatMode::none: break;
    }
    return QStringLiteral("none");
}
