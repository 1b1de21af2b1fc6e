/*
 * Turns Qt paths into std::filesystem paths by way of to_long_path, then as wide text on Windows
 * or Qt's file-name bytes elsewhere, and decodes error messages from the local 8-bit encoding.
 */
#include "infrastructure/filesystem/native_path.h"

#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/platform/platform.h"

#include <QFile>

namespace korvane::native_path {

std::filesystem::path of(const QString& path)
{
    const QString long_path = path_utils::to_long_path(path);
    if (platform::is_windows())
        return std::filesystem::path(long_path.toStdWString());
    return std::filesystem::path(QFile::encodeName(long_path).toStdString());
}

QString reason(const std::error_code& error) { return QString::fromLocal8Bit(error.message().c_str()); }

} // namespace korvane::native_path
