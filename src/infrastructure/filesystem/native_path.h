#pragma once

#include <QString>

#include <filesystem>
#include <system_error>

// std::filesystem gives the system's reason for a failure, which Qt's file classes do
// not. These turn our paths into its paths (in the extended-length form on Windows, and
// encoded the way Qt encodes names, so a file Qt listed is the file found) and its error
// codes into text.
namespace korvane::native_path {

std::filesystem::path of(const QString& path);

QString reason(const std::error_code& error);

} // namespace korvane::native_path
