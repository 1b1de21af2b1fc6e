#pragma once

#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/platform/platform.h"

#include <QFile>
#include <QString>

#include <filesystem>
#include <system_error>

// std::filesystem gives the system's reason for a failure, which Qt's file classes do
// not. These turn our paths into its paths (in the extended-length form on Windows, and
// encoded the way Qt encodes names, so a file Qt listed is the file found) and its error
// codes into text.
namespace korvane::native_path {

inline std::filesystem::path of(const QString& path)
{
    const QString long_path = path_utils::to_long_path(path);
    if (platform::is_windows())
        return std::filesystem::path(long_path.toStdWString());
    return std::filesystem::path(QFile::encodeName(long_path).toStdString());
}

inline QString reason(const std::error_code& error) { return QString::fromLocal8Bit(error.message().c_str()); }

} // namespace korvane::native_path
