#include "app/resource_files.h"

#include "infrastructure/app_paths.h"
#include "presentation/theme.h"

#include <QFile>

namespace korvane {

QIcon load_app_icon()
{
    const QString path = app_paths::resource_path({QStringLiteral("logo.ico")});
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QString load_style_sheet() { return theme::load_style_sheet(Theme::DARK); }

} // namespace korvane
