// Qt adapter over the Windows core: QString in and out, the work in win32/.
#include "infrastructure/platform/platform.h"

#include "infrastructure/platform/win32/executable_search.h"
#include "infrastructure/platform/win32/rename.h"
#include "infrastructure/platform/win32/volumes.h"

#include <QDir>

#include "infrastructure/platform/win32/windows_api.h"

#include <limits>
#include <string>

namespace korvane::platform {
namespace {

// Answers the platform questions for Windows, some with fixed values, some through the win32 core,
// and the one about a process id with direct system calls. Paths reach the core through native()
// as wide text with backslashes, and its answers are turned back into Qt types. Nothing is kept
// here between calls.
std::wstring native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

} // namespace

bool is_windows() { return true; }

QStringList whole_computer_roots() { return drive_roots(); }

QStringList pseudo_file_system_folders() { return {}; }

bool process_is_running(qint64 pid)
{
    if (pid <= 0)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Being denied access proves that the process exists, for example as another user's; any other
    // error counts as not running.
    if (process == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it, so opening
    // it is not enough: the exit code must still read STILL_ACTIVE.
    const bool running = GetExitCodeProcess(process, &code) != 0 && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}
QString trash_name() { return QStringLiteral("Recycle Bin"); }

QString executable_file_name(const QString& stem) { return stem + QStringLiteral(".exe"); }

QString executable_dir() { return QDir::fromNativeSeparators(QString::fromStdWString(win32::module_folder())); }

QStringList drive_roots()
{
    QStringList roots;
    // The roots keep the core's separators, unlike executable_dir, which turns them into forward
    // slashes.
    for (const std::wstring& root : win32::logical_drive_roots())
        roots.append(QString::fromStdWString(root));
    return roots;
}

std::optional<qint64> free_space_bytes(const QString& path, QString* error)
{
    std::wstring reason;
    const std::optional<std::uint64_t> bytes = win32::free_bytes(native(path), &reason);
    if (!bytes) {
        if (error != nullptr)
            *error = QString::fromStdWString(reason);
        return std::nullopt;
    }
    // The core counts in unsigned 64 bits; a value above the largest qint64 is capped, as the
    // plain cast would turn it negative.
    constexpr auto LARGEST = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    return static_cast<qint64>(*bytes > LARGEST ? LARGEST : *bytes);
}

RenameResult rename_no_replace(const QString& from, const QString& to)
{
    const win32::RenameOutcome outcome = win32::rename_no_replace(native(from), native(to));
    const QString reason = QString::fromStdWString(outcome.error);
    switch (outcome.kind) {
    case win32::RenameOutcome::Kind::Done:
        return {RenameResult::Kind::Done, QString()};
    case win32::RenameOutcome::Kind::TargetExists:
        return {RenameResult::Kind::TargetExists, reason};
    case win32::RenameOutcome::Kind::CrossDevice:
        return {RenameResult::Kind::CrossDevice, reason};
    // Leaves the switch for the shared return below, which also gives every path an answer.
    case win32::RenameOutcome::Kind::Failed:
        break;
    }
    return {RenameResult::Kind::Failed, reason};
}

} // namespace korvane::platform
