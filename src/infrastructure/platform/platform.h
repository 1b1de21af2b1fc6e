#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The few calls whose answer differs between Windows and other systems. Each system has
// its own implementation file; nothing else in the code base asks which system it runs on.
namespace korvane::platform {

// True only in the Windows build. Path rules of Windows are plain text functions that run
// and are tested everywhere; this says whether the running program should apply them.
bool is_windows();

// What the user's desktop calls the place deleted files go to: "Recycle Bin" on Windows,
// "Trash" elsewhere. Every text that names it is built from this.
QString trash_name();

// The file name of an executable with the given stem ("ffmpeg" -> "ffmpeg.exe" on Windows).
QString executable_file_name(const QString& stem);

// The folder that holds the running executable; known before any Qt object exists.
QString executable_dir();

// The roots of the file systems, asked afresh on every call ("C:\" ... on Windows, "/"
// elsewhere).
QStringList drive_roots();

// The folders a whole-computer scan walks, asked afresh on every call: the drive roots on
// Windows; on Linux the folders under "/" but the system's own and the pseudo file
// systems.
QStringList whole_computer_roots();

// The mount points of the pseudo file systems (proc, sysfs, cgroup and the like), asked
// afresh on every call: their entries are the kernel's, never the user's, and reading some
// of them blocks or never ends, so no walk enters them. None on Windows.
QStringList pseudo_file_system_folders();

// Moves a file or folder to the user's recycle bin (the freedesktop trash elsewhere).
// Returns an empty text on success, else why it failed; never deletes anything.
QString move_to_trash(const QString& path);

// True while a process with this id exists (ours included), including one of another user.
bool process_is_running(qint64 pid);

// Free bytes on the volume that holds the path; empty with `error` filled on failure.
std::optional<qint64> free_space_bytes(const QString& path, QString* error);

// The answer of rename_no_replace: `error` holds the system's reason unless `kind` is Done.
struct RenameResult {
    enum class Kind { Done, TargetExists, CrossDevice, Failed };
    Kind kind = Kind::Failed;
    QString error;
};

// Renames a file without ever replacing one that exists under the target name, even one
// made a moment before the call. Never copies: two volumes give CrossDevice.
RenameResult rename_no_replace(const QString& from, const QString& to);

} // namespace korvane::platform
