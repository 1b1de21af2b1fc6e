#include "infrastructure/platform/win32/rename.h"

#include "infrastructure/platform/win32/error_text.h"
#include "infrastructure/platform/win32/long_path.h"
#include "infrastructure/platform/win32/windows_api.h"

namespace korvane::win32 {

RenameOutcome rename_no_replace(const std::wstring& from, const std::wstring& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the system refuses an existing target in the same
    // step as the rename, so a file made a moment before the call is never replaced; and
    // without MOVEFILE_COPY_ALLOWED it refuses to copy between volumes.
    const std::wstring source = extended_length_path(from);
    const std::wstring target = extended_length_path(to);
    if (MoveFileExW(source.c_str(), target.c_str(), 0))
        return {RenameOutcome::Kind::Done, {}};
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return {RenameOutcome::Kind::TargetExists, error_text(code)};
    if (code == ERROR_NOT_SAME_DEVICE)
        return {RenameOutcome::Kind::CrossDevice, error_text(code)};
    return {RenameOutcome::Kind::Failed, error_text(code)};
}

} // namespace korvane::win32
