/*
 * Converts paths to and from the extended form that lets Windows file calls go past MAX_PATH.
 * Slashes are unified and the path made absolute before the prefix goes on, since Windows takes an
 * extended path literally.
 */
#include "infrastructure/platform/win32/long_path.h"

#include "infrastructure/platform/win32/windows_api.h"

#include <algorithm>
#include <vector>

namespace korvane::win32 {
namespace {

const std::wstring EXTENDED_PREFIX = L"\\\\?\\";
const std::wstring EXTENDED_UNC_PREFIX = L"\\\\?\\UNC\\";
const std::wstring DEVICE_PREFIX = L"\\\\.\\";
const std::wstring NETWORK_PREFIX = L"\\\\";

bool starts_with(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::wstring full_path(const std::wstring& path)
{
    // GetFullPathNameW also folds "." and ".." away, which the extended form would not:
    // there they are plain names.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::vector<wchar_t> buffer(needed);
    const DWORD length = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
    // A length that no longer fits means the result grew between the two calls.
    if (length == 0 || length >= needed)
        return path;
    return std::wstring(buffer.data(), length);
}

} // namespace

std::wstring extended_length_path(const std::wstring& path)
{
    std::wstring text = path;
    std::replace(text.begin(), text.end(), L'/', L'\\');
    // Paths already prefixed return early, so converting twice adds nothing.
    if (text.empty() || starts_with(text, EXTENDED_PREFIX) || starts_with(text, DEVICE_PREFIX))
        return text;
    text = full_path(text);
    // \\server\share becomes \\?\UNC\server\share.
    if (starts_with(text, NETWORK_PREFIX))
        return EXTENDED_UNC_PREFIX + text.substr(NETWORK_PREFIX.size());
    return EXTENDED_PREFIX + text;
}

std::wstring without_extended_prefix(const std::wstring& path)
{
    // The longer prefix is tested first because it starts with the plain one: \\?\UNC\server\share
    // would otherwise come back as UNC\server\share.
    if (starts_with(path, EXTENDED_UNC_PREFIX))
        return NETWORK_PREFIX + path.substr(EXTENDED_UNC_PREFIX.size());
    if (starts_with(path, EXTENDED_PREFIX))
        return path.substr(EXTENDED_PREFIX.size());
    return path;
}

} // namespace korvane::win32
