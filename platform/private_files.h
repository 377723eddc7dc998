#pragma once
#include <QString>
#include <optional>

class QFileDevice;

// The client's own files hold personal data (profile, favourites, listening
// history): they are readable and writable by their owner only, and the
// folders the client makes for them are owner-only too. No effect where the
// system has no such permissions.
namespace private_files {
// Makes `folder` and its missing parents; each folder made here is
// owner-only. An existing folder keeps its permissions unless
// `tightenExisting` (for folders that belong to the client alone).
bool makeFolder(const QString& folder, bool tightenExisting = false);
// Owner-only read and write for `path`, when it exists.
void restrictFile(const QString& path);
// Before SQLite opens `path`: creates it empty when missing, and makes it
// and its journal files owner-only (SQLite gives new journal files the
// database file's permissions).
bool prepareDatabaseFile(const QString& path);
// Owner-only for an open file that is being written (a QSaveFile's
// temporary file before it is committed).
void restrictOpenFile(QFileDevice& file);
// Called by every writer before it writes `path`: a symbolic link planted at
// the name is refused (QSaveFile and QFile would write through it and
// replace the link's target). Answers the failure text, already logged, or
// nothing when the path may be written.
// Every folder below the data folder (the one named kDataFolderName) is
// checked the same way, so a linked sub-folder is refused too.
std::optional<QString> refuseLink(const QString& path);
// The name of the client's own folder inside the data root and the cache.
inline constexpr const char* kDataFolderName = "vexa_music";
}  // namespace private_files
