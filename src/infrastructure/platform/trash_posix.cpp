// The freedesktop trash, through GIO, which lays out its entries the way every desktop reads them:
// the home trash for files on the home volume, a `.Trash-UID` folder at the top of any
// other volume, and a `.trashinfo` whose Path is percent-encoded (a name holding "%", a
// space or a line break is restored as it was).
#include "infrastructure/platform/platform.h"

#include <QFile>

#include <gio/gio.h>

#include <sys/stat.h>

#include <cerrno>

namespace korvane::platform {

QString move_to_trash(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    if (::lstat(native.constData(), &before) != 0)
        return qt_error_string(errno);

    GFile* file = g_file_new_for_path(native.constData());
    GError* error = nullptr;
    const gboolean trashed = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (!trashed) {
        QString why = error != nullptr ? QString::fromUtf8(error->message) : QStringLiteral("Cannot move to the trash");
        if (error != nullptr)
            g_error_free(error);
        return why;
    }
    // Success is believed only once the file has really left its place.
    struct stat after {};
    if (::lstat(native.constData(), &after) == 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino)
        return QStringLiteral("The file is still in its place after the move to the trash");
    return QString();
}

} // namespace korvane::platform
