#include "infrastructure/platform/platform.h"

#include "infrastructure/platform/whole_computer_roots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

namespace korvane::platform {

bool is_windows() { return false; }

QString trash_name() { return QStringLiteral("Trash"); }

QString executable_file_name(const QString& stem) { return stem; }

QString executable_dir() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(); }

// One tree holds every mounted file system here, so its root covers them all.
QStringList drive_roots() { return {QStringLiteral("/")}; }

namespace {

QByteArray mount_table()
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    return mounts.open(QIODevice::ReadOnly) ? mounts.readAll() : QByteArray();
}

} // namespace

QStringList whole_computer_roots()
{
    const QByteArray table = mount_table();
    // Links under "/" (/bin -> usr/bin) lead into folders walked or left out on their own.
    const QStringList top =
        QDir(QStringLiteral("/"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    return linux_whole_computer_roots(table, top);
}

QStringList pseudo_file_system_folders() { return pseudo_file_system_mounts(mount_table()); }

bool process_is_running(qint64 pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 only asks; EPERM means the process exists but is someone else's.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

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

RenameResult rename_no_replace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const auto answer = [](int code) {
        if (code == 0)
            return RenameResult{RenameResult::Kind::Done, QString()};
        if (code == EEXIST)
            return RenameResult{RenameResult::Kind::TargetExists, qt_error_string(code)};
        if (code == EXDEV)
            return RenameResult{RenameResult::Kind::CrossDevice, qt_error_string(code)};
        return RenameResult{RenameResult::Kind::Failed, qt_error_string(code)};
    };
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return answer(0);
    const int code = errno;
    // Older kernels and some file systems (network shares among them) do not know the
    // flag; a hard link is the classic refusal to replace.
    if (code != EINVAL && code != ENOSYS && code != ENOTSUP)
        return answer(code);
#endif
    if (link(source.constData(), target.constData()) == 0) {
        if (unlink(source.constData()) == 0)
            return answer(0);
        const int unlink_code = errno;
        unlink(target.constData());
        return answer(unlink_code);
    }
    const int link_code = errno;
    if (link_code != EPERM && link_code != ENOTSUP && link_code != EOPNOTSUPP && link_code != EMLINK)
        return answer(link_code);
    // A file system without hard links (FAT on a memory card): the check and the rename are
    // two steps there, the best it allows.
    if (access(target.constData(), F_OK) == 0)
        return answer(EEXIST);
    if (errno != ENOENT)
        return answer(errno);
    return answer(rename(source.constData(), target.constData()) == 0 ? 0 : errno);
}

} // namespace korvane::platform
