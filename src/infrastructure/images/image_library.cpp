/*
 * Looks for the image module in two folders, calls its entry point once and hands each caller the
 * same pointer; if both folders fail, one warning lists the reasons.
 */
#include "infrastructure/images/image_library.h"

#include "infrastructure/platform/platform.h"

#include <QDir>
#include <QLibrary>
#include <QLoggingCategory>

namespace korvane {
namespace {

Q_LOGGING_CATEGORY(image_library_log, "korvane.images", QtWarningMsg)

using EntryPoint = ImageLibrary* (*)();

ImageLibrary* load()
{
    const QString folder = platform::executable_dir();
    QString errors;
    for (const QString& candidate : {folder, QDir(folder).filePath(QStringLiteral("../bin"))}) {
        // The module stays loaded for the process once loaded: QLibrary unloads only on request.
        QLibrary module(QDir(candidate).filePath(QStringLiteral("korvane_images")));
        if (!module.load()) {
            errors += module.errorString() + QStringLiteral("; ");
            continue;
        }
        const auto entry = reinterpret_cast<EntryPoint>(module.resolve("korvane_image_library"));
        // A module without the symbol counts as a failure like one that does not load, so the next
        // folder is still tried.
        if (entry != nullptr)
            return entry();
        errors += module.fileName() + QStringLiteral(": no entry point; ");
    }
    qCWarning(image_library_log, "the image library could not be loaded: %s", qUtf8Printable(errors));
    return nullptr;
}

} // namespace

ImageLibrary* image_library()
{
    // Threads racing here wait for one load; a null result is kept too, so failure is never
    // retried.
    static ImageLibrary* const library = load();
    return library;
}

} // namespace korvane
