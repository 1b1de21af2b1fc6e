// Claims are flock() locks: they conflict between any two opens, also inside one process,
// and end with the process whatever kills it. A claim made on a file that another run
// removed in the meantime would lock a file nobody can reach; comparing the open file
// with what the path names now tells such a claim from a good one.
#include "infrastructure/platform/move_claim.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace korvane::platform {
namespace {

bool names_open_file(const QByteArray& path, int descriptor)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
           && opened.st_ino == named.st_ino;
}

} // namespace

MoveClaim::MoveClaim(const QString& path) : _path(path)
{
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || !names_open_file(name, descriptor)) {
        ::close(descriptor);
        return;
    }
    _handle = descriptor;
}

MoveClaim::~MoveClaim()
{
    if (_handle != INVALID)
        ::close(static_cast<int>(_handle));
}

QString MoveClaim::remove_claimed()
{
    if (_handle == INVALID)
        return QStringLiteral("the file is not claimed");
    const auto descriptor = static_cast<int>(_handle);
    const QByteArray name = QFile::encodeName(_path);
    QString why;
    // Removed while still claimed: a run waiting for the claim then finds the name gone.
    if (!names_open_file(name, descriptor))
        why = QStringLiteral("the file was replaced while it was being moved");
    else if (::unlink(name.constData()) != 0)
        why = QString::fromStdString(std::generic_category().message(errno));
    ::close(descriptor);
    _handle = INVALID;
    return why;
}

} // namespace korvane::platform
