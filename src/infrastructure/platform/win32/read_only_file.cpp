#include "infrastructure/platform/win32/read_only_file.h"

#include "infrastructure/platform/win32/long_path.h"
#include "infrastructure/platform/win32/windows_api.h"

#include <algorithm>

namespace korvane::win32 {

std::intptr_t open_for_reading(const std::wstring& path)
{
    // Every sharing mode: a reader must not stop the user from saving or deleting the file.
    const HANDLE handle = CreateFileW(extended_length_path(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return NO_FILE;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open; a device might.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return NO_FILE;
    }
    return reinterpret_cast<std::intptr_t>(handle);
}

void close_file(std::intptr_t file)
{
    if (file != NO_FILE)
        CloseHandle(reinterpret_cast<HANDLE>(file));
}

std::int64_t file_size(std::intptr_t file)
{
    LARGE_INTEGER size{};
    if (file == NO_FILE || !GetFileSizeEx(reinterpret_cast<HANDLE>(file), &size))
        return -1;
    return size.QuadPart;
}

std::int64_t read_at(std::intptr_t file, std::int64_t offset, char* buffer, std::int64_t length)
{
    if (file == NO_FILE)
        return -1;
    std::int64_t filled = 0;
    while (filled < length) {
        // ReadFile takes at most 4 GB less one byte at a time.
        const auto wanted = static_cast<DWORD>(std::min<std::int64_t>(length - filled, 0x7FFFFFFF));
        OVERLAPPED place{};
        const auto position = static_cast<std::uint64_t>(offset + filled);
        place.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        place.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD count = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(file), buffer + filled, wanted, &count, &place))
            return GetLastError() == ERROR_HANDLE_EOF ? filled : -1;
        if (count == 0)
            break;
        filled += count;
    }
    return filled;
}

} // namespace korvane::win32
