#pragma once
#include "platform/result.h"
#include <QString>
#include <optional>

// The data root and the paths of every file kept for offline use.
//
// The root is the folder the user picked (preference "custom_music_directory",
// used unchanged) or else the Documents folder; it is read again on every
// call, so a new choice applies to the next file operation. Paths are formed
// by appending "/vexa_music" and "/"-joined components to the root's text
// exactly as given: stored paths are compared as text elsewhere, so every
// caller must form them through these functions.
class AppDirectories {
public:
    static constexpr const char* kCustomRootKey = "custom_music_directory";

    // The data root; a custom root that does not exist is created with its
    // parents. Fails only when that folder cannot be created.
    static Result<QString> getApplicationDocumentsDirectoryCustom();
    static QString getCurrentMusicPath();  // the root's text (creation failure ignored)
    static void setMusicDirectory(const QString& path);

    // {root}/vexa_music (not created here).
    static Result<QString> musicDirectory();

    // Whether an id may become part of a file name: not empty, not "." or
    // "..", no "/" or "\" (nor a NUL, which no file system accepts).
    static bool isPlainFileComponent(const QString& id);

    // {root}/vexa_music/{rel}; `rel` is formed by the helpers below.
    static Result<QString> musicFile(const QString& rel);
    // {root}/vexa_music/{id}.mp3, covers/{id}.jpg, lyrics/{id}.json; an id
    // that is not a plain file-name component gives a failure.
    static Result<QString> songFilePath(const QString& id);
    static Result<QString> coverFilePath(const QString& id);
    static Result<QString> lyricsFilePath(const QString& id);
    static Result<QString> indexFilePath();  // {root}/vexa_music/canciones.json

    // Text of the failure for an id that cannot name a file.
    static QString invalidIdError(const QString& id);
};
