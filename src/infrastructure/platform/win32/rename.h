#pragma once

#include <string>

namespace korvane::win32 {

struct RenameOutcome {
    enum class Kind { Done, TargetExists, CrossDevice, Failed };
    Kind kind = Kind::Failed;
    // The system's reason unless `kind` is Done.
    std::wstring error;
};

// Renames a file or folder without ever replacing an existing target and without ever
// copying: another volume gives CrossDevice.
RenameOutcome rename_no_replace(const std::wstring& from, const std::wstring& to);

} // namespace korvane::win32
