// The freedesktop trash, through Qt. Qt 5.15 has one trap: when the user's data folder
// does not exist it "trashes" into ./files of the current folder, writes no .trashinfo
// and reports success. So the home trash is made first, and a destination that is not a
// trash folder is undone and reported as a failure.
#include "infrastructure/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace korvane::platform {
namespace {

bool ensure_private_folder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return true;
}

bool ensure_home_trash()
{
    QString data_home = qEnvironmentVariable("XDG_DATA_HOME");
    if (data_home.isEmpty() || !QDir::isAbsolutePath(data_home))
        data_home = QDir::homePath() + QStringLiteral("/.local/share");
    const QString trash = data_home + QStringLiteral("/Trash");
    return ensure_private_folder(trash) && ensure_private_folder(trash + QStringLiteral("/files"))
           && ensure_private_folder(trash + QStringLiteral("/info"));
}

bool inside_a_trash(const QString& path_in_trash)
{
    if (!QDir::isAbsolutePath(path_in_trash))
        return false;
    const QString topdir_trash = QStringLiteral("/.Trash-%1/").arg(::getuid());
    return path_in_trash.contains(QStringLiteral("/Trash/files/"))
           || (path_in_trash.contains(topdir_trash) && path_in_trash.contains(QStringLiteral("/files/")));
}

} // namespace

QString move_to_trash(const QString& path)
{
    if (!ensure_home_trash())
        return QStringLiteral("Cannot create the trash folder");
    QString path_in_trash;
    if (!QFile::moveToTrash(path, &path_in_trash))
        return QStringLiteral("Cannot move to the trash: ") + path;
    if (!inside_a_trash(path_in_trash)) {
        // Put it back where it was: a file "trashed" somewhere else is a lost file.
        QFile::rename(QFileInfo(path_in_trash).absoluteFilePath(), path);
        return QStringLiteral("The trash is not usable here: ") + path;
    }
    return QString();
}

} // namespace korvane::platform
