#include "infrastructure/platform/win32/volumes.h"

#include "infrastructure/platform/win32/error_text.h"
#include "infrastructure/platform/win32/long_path.h"
#include "infrastructure/platform/win32/windows_api.h"

namespace korvane::win32 {
namespace {

constexpr int DRIVE_LETTERS = 26;

} // namespace

std::vector<std::wstring> logical_drive_roots()
{
    // Bit 0 stands for A:, bit 25 for Z:. A zero mask means the call failed; there is then
    // nothing we could offer, so the list stays empty.
    const DWORD mask = GetLogicalDrives();
    std::vector<std::wstring> roots;
    for (int bit = 0; bit < DRIVE_LETTERS; ++bit) {
        if ((mask & (DWORD{1} << bit)) != 0)
            roots.push_back(std::wstring(1, static_cast<wchar_t>(L'A' + bit)) + L":\\");
    }
    return roots;
}

std::optional<std::uint64_t> free_bytes(const std::wstring& path, std::wstring* error)
{
    // GetDiskFreeSpaceExW wants a folder, and a network share only with its trailing
    // backslash; a file is measured through the folder that holds it.
    std::wstring folder = extended_length_path(path);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
    if (!folder.empty() && folder.back() != L'\\')
        folder.push_back(L'\\');

    ULARGE_INTEGER available{};
    // The bytes this user may still fill, quotas included: what a download or an output
    // file can actually use.
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
        if (error != nullptr)
            *error = error_text(GetLastError());
        return std::nullopt;
    }
    return available.QuadPart;
}

} // namespace korvane::win32
