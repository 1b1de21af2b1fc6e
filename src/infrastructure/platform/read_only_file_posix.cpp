#include "infrastructure/platform/read_only_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::platform {

ReadOnlyFile::ReadOnlyFile(const QString& path)
{
    // A path swapped for a pipe since it was listed must not hold the open until some
    // writer comes (O_NONBLOCK, which regular files ignore), nor a terminal become this
    // process's (O_NOCTTY).
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor >= 0)
        _handle = descriptor;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (is_open())
        ::close(static_cast<int>(_handle));
}

std::int64_t ReadOnlyFile::size() const
{
    struct stat info {};
    // Only a regular file has a size its content can be read to.
    if (!is_open() || ::fstat(static_cast<int>(_handle), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<std::int64_t>(info.st_size);
}

std::int64_t ReadOnlyFile::read_at(std::int64_t offset, char* buffer, std::int64_t length) const
{
    if (!is_open())
        return -1;
    std::int64_t filled = 0;
    while (filled < length) {
        const ssize_t count = ::pread(static_cast<int>(_handle), buffer + filled,
                                      static_cast<std::size_t>(length - filled), static_cast<off_t>(offset + filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        filled += count;
    }
    return filled;
}

} // namespace korvane::platform
