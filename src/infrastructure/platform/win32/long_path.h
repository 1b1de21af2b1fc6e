#pragma once

#include <string>

namespace korvane::win32 {

// The extended-length form (\\?\C:\... or \\?\UNC\server\share\...) of a path, which the
// file calls take past MAX_PATH. That form is handed to the system unparsed, so a
// relative path is made absolute first and forward slashes become backslashes. A path
// already in that form, or a device path (\\.\...), is returned as it is.
std::wstring extended_length_path(const std::wstring& path);

// The ordinary form of a path, for the shell calls that do not accept the extended one.
std::wstring without_extended_prefix(const std::wstring& path);

} // namespace korvane::win32
