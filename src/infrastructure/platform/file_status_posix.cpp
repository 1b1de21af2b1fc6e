#include "infrastructure/platform/file_status.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <cstring>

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

std::optional<std::uint64_t> disk_position(const QString& path)
{
#ifdef __linux__
    // O_NONBLOCK: a pipe in the file's place must not hold the open until a writer comes.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    // Room for the request and the one extent asked for: the first is all the order needs.
    alignas(struct fiemap) unsigned char buffer[sizeof(struct fiemap) + sizeof(struct fiemap_extent)];
    std::memset(buffer, 0, sizeof(buffer));
    auto* request = reinterpret_cast<struct fiemap*>(buffer);
    request->fm_start = 0;
    request->fm_length = FIEMAP_MAX_OFFSET;
    request->fm_extent_count = 1;
    const bool mapped = ::ioctl(descriptor, FS_IOC_FIEMAP, request) == 0 && request->fm_mapped_extents >= 1;
    ::close(descriptor);
    if (!mapped)
        return std::nullopt;
    const struct fiemap_extent& first = request->fm_extents[0];
    // Data kept inside the inode or not yet placed has no position worth sorting by.
    if (first.fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED))
        return std::nullopt;
    return static_cast<std::uint64_t>(first.fe_physical);
#else
    (void)path;
    return std::nullopt;
#endif
}

} // namespace korvane::platform
