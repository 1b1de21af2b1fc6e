// The freedesktop trash, through GIO, which lays out its entries the way every desktop reads them:
// the home trash for files on the home volume, a `.Trash-UID` folder at the top of any
// other volume, and a `.trashinfo` whose Path is percent-encoded (a name holding "%", a
// space or a line break is restored as it was).
#include "infrastructure/platform/platform.h"

#include <QFile>
#include <QLibrary>

// Types only: GIO is loaded when the first file goes to the trash, not when the program
// starts (it brings seven libraries with it, on a start that needs none of them).
#include <gio/gio.h>

#include <sys/stat.h>

#include <cerrno>

namespace korvane::platform {
namespace {

struct Gio {
    decltype(&g_file_new_for_path) new_for_path = nullptr;
    decltype(&g_file_trash) trash = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    decltype(&g_error_free) error_free = nullptr;
    bool loaded() const { return new_for_path && trash && unref && error_free; }
};

// Loaded once, on first use, from any thread; never unloaded.
const Gio& gio()
{
    static const Gio functions = [] {
        Gio found;
        QLibrary library(QStringLiteral("gio-2.0"), 0);
        if (!library.load())
            return found;
        // The library's dependencies (GObject, GLib) answer through its handle as well.
        found.new_for_path = reinterpret_cast<decltype(found.new_for_path)>(library.resolve("g_file_new_for_path"));
        found.trash = reinterpret_cast<decltype(found.trash)>(library.resolve("g_file_trash"));
        found.unref = reinterpret_cast<decltype(found.unref)>(library.resolve("g_object_unref"));
        found.error_free = reinterpret_cast<decltype(found.error_free)>(library.resolve("g_error_free"));
        return found;
    }();
    return functions;
}

} // namespace

QString move_to_trash(const QString& path)
{
    const Gio& functions = gio();
    if (!functions.loaded())
        return QStringLiteral("The trash cannot be used: the GIO library (libgio-2.0.so.0) could not be loaded");
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    if (::lstat(native.constData(), &before) != 0)
        return qt_error_string(errno);

    GFile* file = functions.new_for_path(native.constData());
    GError* error = nullptr;
    const gboolean trashed = functions.trash(file, nullptr, &error);
    functions.unref(file);
    if (!trashed) {
        QString why = error != nullptr ? QString::fromUtf8(error->message) : QStringLiteral("Cannot move to the trash");
        if (error != nullptr)
            functions.error_free(error);
        return why;
    }
    // Success is believed only once the file has really left its place.
    struct stat after {};
    if (::lstat(native.constData(), &after) == 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino)
        return QStringLiteral("The file is still in its place after the move to the trash");
    return QString();
}

} // namespace korvane::platform
