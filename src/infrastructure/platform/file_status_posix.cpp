#include "infrastructure/platform/file_status.h"

#include <QFile>

#include <sys/stat.h>

namespace korvane::platform {

std::optional<FileStatus> file_status(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    FileStatus status;
    status.device = static_cast<std::uint64_t>(info.st_dev);
    status.file_id = static_cast<std::uint64_t>(info.st_ino);
    status.size = static_cast<std::int64_t>(info.st_size);
    status.modified = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    status.is_regular = S_ISREG(info.st_mode);
    return status;
}

} // namespace korvane::platform
