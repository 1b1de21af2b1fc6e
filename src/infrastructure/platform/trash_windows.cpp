// Qt adapter over the Windows core's recycle bin.
#include "infrastructure/platform/platform.h"

#include "infrastructure/platform/win32/recycle_bin.h"

#include <QDir>

namespace korvane::platform {

QString move_to_trash(const QString& path)
{
    return QString::fromStdWString(win32::move_to_recycle_bin(QDir::toNativeSeparators(path).toStdWString()));
}

} // namespace korvane::platform
