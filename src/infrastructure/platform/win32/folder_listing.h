#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane::win32 {

struct ListedName {
    std::wstring name;
    bool folder = false;
    // A symbolic link or a junction (to a folder when `folder` is set).
    bool link = false;
};

// The names in a folder as FindFirstFileEx lists them, "." and ".." left out; empty when
// the folder cannot be read.
std::optional<std::vector<ListedName>> list_folder(const std::wstring& folder);

} // namespace korvane::win32
