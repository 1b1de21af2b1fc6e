// Claims are flock() locks: they belong to the open file, so they end with the process
// whatever kills it, and they conflict between two opens even inside one process.
#include "infrastructure/platform/working_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace korvane::platform {

WorkingFileClaim::WorkingFileClaim(const QString& path)
{
    // The working file becomes the output, so it is made with the mode any new file of
    // the user gets (the umask decides), not one of our own.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    _handle = fd;
}

WorkingFileClaim::~WorkingFileClaim() { release(); }

void WorkingFileClaim::release()
{
    if (_handle == INVALID)
        return;
    ::close(static_cast<int>(_handle));
    _handle = INVALID;
}

bool remove_unclaimed_working_file(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // Held while unlinking, so no claim can begin between the check and the removal.
    const bool unclaimed = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool removed = unclaimed && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

} // namespace korvane::platform
