#include "infrastructure/platform/platform.h"

#include <QDir>
#include <QFileInfo>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <limits>
#include <string>
#include <vector>

namespace korvane::platform {
namespace {

// Windows paths may run past MAX_PATH when long-path support is on; the API itself stops
// at 32767 wide characters.
constexpr DWORD LONGEST_PATH = 32768;
constexpr int DRIVE_LETTERS = 26;

} // namespace

bool is_windows() { return true; }

QString executable_file_name(const QString& stem) { return QString(stem + QStringLiteral(".exe")); }

QString executable_dir()
{
    // GetModuleFileNameW does not say how long the path is: when the buffer is too short it
    // truncates and returns the buffer's size, so grow until the answer fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0)
            return {};
        if (length < size) {
            const QString file = QString::fromWCharArray(buffer.data(), static_cast<int>(length));
            return QFileInfo(QDir::fromNativeSeparators(file)).absolutePath();
        }
        if (size >= LONGEST_PATH)
            return {};
        buffer.resize(static_cast<std::size_t>(size) * 2);
    }
}

QStringList drive_roots()
{
    // Bit 0 stands for A:, bit 25 for Z:. A zero mask means the call failed; there is then
    // nothing we could offer, so the list stays empty.
    const DWORD mask = GetLogicalDrives();
    QStringList roots;
    for (int bit = 0; bit < DRIVE_LETTERS; ++bit) {
        if ((mask & (DWORD{1} << bit)) == 0)
            continue;
        QString root(QChar(static_cast<char16_t>(u'A' + bit)));
        root.append(QLatin1String(":\\"));
        roots.append(root);
    }
    return roots;
}

std::optional<qint64> free_space_bytes(const QString& path, QString* error)
{
    // GetDiskFreeSpaceExW wants a folder, and a network share only with its trailing
    // backslash; a file is measured through the folder that holds it. Callers pass the
    // extended-length form (\\?\...), so the path is handled as text and given to Win32 as
    // it stands rather than through Qt's file classes.
    std::wstring folder = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const std::wstring::size_type slash = folder.find_last_of(L'\\');
        // A bare file name lies in the current folder; a null name asks for its drive.
        folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
    }
    if (!folder.empty() && folder.back() != L'\\')
        folder.push_back(L'\\');

    ULARGE_INTEGER available{};
    // The bytes this user may still fill, quotas included: what a download or an output
    // file can actually use.
    if (!GetDiskFreeSpaceExW(folder.empty() ? nullptr : folder.c_str(), &available, nullptr, nullptr)) {
        const DWORD code = GetLastError();
        if (error != nullptr)
            *error = qt_error_string(static_cast<int>(code));
        return std::nullopt;
    }
    constexpr auto LARGEST = static_cast<ULONGLONG>(std::numeric_limits<qint64>::max());
    return static_cast<qint64>(available.QuadPart > LARGEST ? LARGEST : available.QuadPart);
}

RenameResult rename_no_replace(const QString& from, const QString& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the call refuses an existing target, and without
    // MOVEFILE_COPY_ALLOWED it refuses to copy between volumes.
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(source.c_str(), target.c_str(), 0) != 0)
        return {RenameResult::Kind::Done, QString()};
    const DWORD code = GetLastError();
    const QString reason = qt_error_string(static_cast<int>(code));
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return {RenameResult::Kind::TargetExists, reason};
    if (code == ERROR_NOT_SAME_DEVICE)
        return {RenameResult::Kind::CrossDevice, reason};
    return {RenameResult::Kind::Failed, reason};
}

} // namespace korvane::platform
