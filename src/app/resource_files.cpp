#include "app/resource_files.h"

#include "infrastructure/app_paths.h"

#include <QFile>

namespace korvane {

QIcon load_app_icon()
{
    const QString path = app_paths::resource_path({QStringLiteral("logo.ico")});
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QString load_style_sheet()
{
    QFile file(app_paths::resource_path({QStringLiteral("dark_theme.qss")}));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace korvane
