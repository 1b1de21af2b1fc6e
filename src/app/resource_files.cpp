#include "app/resource_files.h"

#include "infrastructure/app_paths.h"
#include "presentation/theme.h"

#include <QFile>

namespace korvane {

QIcon load_app_icon()
{
    // The drawing first: it is rendered at the sizes asked for, when asked, while the .ico
    // had all seven of its pictures decoded before the first window (a twentieth of
    // start-up). The .ico stays for systems without Qt's SVG icon engine.
    for (const QString& name : {QStringLiteral("logo.svg"), QStringLiteral("logo.ico")}) {
        const QString path = app_paths::resource_path({name});
        if (!QFile::exists(path))
            continue;
        QIcon icon(path);
        if (!icon.availableSizes().isEmpty() || !icon.pixmap(16).isNull())
            return icon;
    }
    return QIcon();
}

QString load_style_sheet() { return theme::load_style_sheet(Theme::DARK); }

} // namespace korvane
