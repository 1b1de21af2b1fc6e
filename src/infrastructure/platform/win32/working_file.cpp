#include "infrastructure/platform/win32/working_file.h"

#include "infrastructure/platform/win32/long_path.h"
#include "infrastructure/platform/win32/windows_api.h"

namespace korvane::win32 {

std::intptr_t claim_working_file(const std::wstring& path)
{
    // Without FILE_SHARE_DELETE nobody can delete or rename the file while it is open; the
    // encoder's own handle (read and write sharing) still opens it. Not marked hidden:
    // Windows refuses to re-create a hidden file (CREATE_ALWAYS, the C runtime's
    // truncating open that the encoders use) unless the caller asks for hidden too.
    const HANDLE handle =
        CreateFileW(extended_length_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return NO_CLAIM;
    return reinterpret_cast<std::intptr_t>(handle);
}

void release_working_file(std::intptr_t claim)
{
    if (claim != NO_CLAIM)
        CloseHandle(reinterpret_cast<HANDLE>(claim));
}

bool remove_unclaimed_working_file(const std::wstring& path)
{
    return DeleteFileW(extended_length_path(path).c_str()) != 0;
}

} // namespace korvane::win32
