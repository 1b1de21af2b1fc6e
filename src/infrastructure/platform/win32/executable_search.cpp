#include "infrastructure/platform/win32/executable_search.h"

#include "infrastructure/platform/win32/long_path.h"
#include "infrastructure/platform/win32/windows_api.h"

#include <vector>

namespace korvane::win32 {
namespace {

// Paths may run past MAX_PATH when long-path support is on; the API stops at 32767 wide
// characters.
constexpr DWORD LONGEST_PATH = 32768;

std::wstring environment_variable(const wchar_t* name)
{
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0)
        return {};
    std::vector<wchar_t> buffer(needed);
    const DWORD length = GetEnvironmentVariableW(name, buffer.data(), needed);
    return length < needed ? std::wstring(buffer.data(), length) : std::wstring();
}

bool has_extension(const std::wstring& name)
{
    const std::wstring::size_type dot = name.find_last_of(L'.');
    const std::wstring::size_type separator = name.find_last_of(L"\\/");
    return dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator);
}

} // namespace

std::wstring module_folder()
{
    // GetModuleFileNameW does not say how long the path is: when the buffer is too short it
    // truncates and returns the buffer's size, so grow until the answer fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const auto size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0)
            return {};
        if (length < size) {
            const std::wstring file = without_extended_prefix(std::wstring(buffer.data(), length));
            const std::wstring::size_type slash = file.find_last_of(L'\\');
            return slash == std::wstring::npos ? std::wstring() : file.substr(0, slash);
        }
        if (size >= LONGEST_PATH)
            return {};
        buffer.resize(static_cast<std::size_t>(size) * 2);
    }
}

bool is_existing_file(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(extended_length_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring find_executable(const std::wstring& name)
{
    if (name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos)
        return {};
    // Only PATH is searched, never the current folder first as the shell does: a program
    // that happens to lie in the folder we work in must not stand in for the real one.
    const std::wstring file = has_extension(name) ? name : name + L".exe";
    const std::wstring path = environment_variable(L"PATH");
    std::wstring::size_type start = 0;
    while (start <= path.size()) {
        std::wstring::size_type end = path.find(L';', start);
        if (end == std::wstring::npos)
            end = path.size();
        std::wstring folder = path.substr(start, end - start);
        start = end + 1;
        // PATH entries may be quoted to hold a semicolon.
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        if (folder.empty())
            continue;
        if (folder.back() != L'\\' && folder.back() != L'/')
            folder.push_back(L'\\');
        const std::wstring candidate = folder + file;
        if (is_existing_file(candidate))
            return without_extended_prefix(extended_length_path(candidate));
    }
    return {};
}

} // namespace korvane::win32
