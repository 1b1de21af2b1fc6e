#include "infrastructure/platform/platform.h"

#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace korvane::platform {

bool is_windows() { return false; }

QString executable_file_name(const QString& stem) { return stem; }

QString executable_dir() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(); }

// One tree holds every mounted file system here, so its root covers them all.
QStringList drive_roots() { return {QStringLiteral("/")}; }

std::optional<qint64> free_space_bytes(const QString& path, QString* error)
{
    struct statvfs info {};
    if (statvfs(QFile::encodeName(path).constData(), &info) != 0) {
        const int code = errno;
        if (error != nullptr)
            *error = qt_error_string(code);
        return std::nullopt;
    }
    // f_bavail, not f_bfree: the blocks kept back for root are not ours to fill.
    const unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    constexpr auto LARGEST = static_cast<unsigned long long>(std::numeric_limits<qint64>::max());
    return static_cast<qint64>(bytes > LARGEST ? LARGEST : bytes);
}

} // namespace korvane::platform
