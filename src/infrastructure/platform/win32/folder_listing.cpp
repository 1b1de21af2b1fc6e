#include "infrastructure/platform/win32/folder_listing.h"

#include "infrastructure/platform/win32/long_path.h"
#include "infrastructure/platform/win32/windows_api.h"

namespace korvane::win32 {

std::optional<std::vector<ListedName>> list_folder(const std::wstring& folder)
{
    std::wstring pattern = extended_length_path(folder);
    if (!pattern.empty() && pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    // The basic information (no 8.3 names) in large batches: fewer trips to the file system.
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        // A drive's root has no "." or "..": empty is an answer there, not a failure.
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return std::vector<ListedName>{};
        return std::nullopt;
    }
    std::vector<ListedName> names;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        // Only symbolic links and junctions are links here: other reparse points, such as a
        // cloud drive's folders whose files are fetched on use, are the user's own folders.
        const bool reparse = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool link =
            reparse && (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
        names.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, link});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

} // namespace korvane::win32
