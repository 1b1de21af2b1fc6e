#include "infrastructure/platform/win32/move_claim.h"

#include "infrastructure/platform/win32/long_path.h"
#include "infrastructure/platform/win32/windows_api.h"

namespace korvane::win32 {
namespace {

// The locked byte: the last of the largest offset, where no file's data lies.
constexpr DWORD LOCK_OFFSET_LOW = 0xFFFFFFFEU;
constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFFU;

bool lock_claim(HANDLE handle)
{
    OVERLAPPED at{};
    at.Offset = LOCK_OFFSET_LOW;
    at.OffsetHigh = LOCK_OFFSET_HIGH;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// A file another run deleted while this one waited lingers until every handle closes;
// it is no longer the file the path names.
bool delete_pending(HANDLE handle)
{
    FILE_STANDARD_INFO info{};
    return GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) == 0 || info.DeletePending;
}

} // namespace

std::intptr_t claim_for_move(const std::wstring& path)
{
    // Read access only and every sharing allowed: the copy opens the file with a handle
    // of its own that does not share deletion, which a handle holding delete access
    // would refuse.
    const HANDLE handle = CreateFileW(extended_length_path(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return NO_MOVE_CLAIM;
    if (!lock_claim(handle) || delete_pending(handle)) {
        CloseHandle(handle);
        return NO_MOVE_CLAIM;
    }
    return reinterpret_cast<std::intptr_t>(handle);
}

void release_move_claim(std::intptr_t claim)
{
    if (claim != NO_MOVE_CLAIM)
        CloseHandle(reinterpret_cast<HANDLE>(claim));
}

unsigned long remove_claimed_file(std::intptr_t claim, const std::wstring& path)
{
    if (claim == NO_MOVE_CLAIM)
        return ERROR_INVALID_HANDLE;
    // Deleted while still claimed: the file is gone for good once the claim's handle
    // closes, and a run that opened it meanwhile sees it pending deletion.
    const DWORD error = DeleteFileW(extended_length_path(path).c_str()) != 0 ? 0 : GetLastError();
    CloseHandle(reinterpret_cast<HANDLE>(claim));
    return error;
}

} // namespace korvane::win32
