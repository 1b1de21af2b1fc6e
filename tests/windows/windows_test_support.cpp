/*
 * Gives the Windows tests their access to helper programs, environment variables, other processes
 * and files on disk.
 */
#include "windows_test_support.h"

#include "infrastructure/platform/win32/executable_search.h"
#include "infrastructure/platform/win32/unique_handle.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace korvane::test {

std::wstring helper_path(const std::wstring& stem) { return win32::module_folder() + L"\\" + stem + L".exe"; }

std::optional<std::wstring> environment(const wchar_t* name)
{
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    // The size query counts the terminating null, so unset gives 0 and empty gives 1. The second
    // call returns the length without it: "D:" needs 3 and yields 2.
    if (needed <= 1)
        return std::nullopt;
    std::vector<wchar_t> buffer(needed);
    const DWORD length = GetEnvironmentVariableW(name, buffer.data(), needed);
    return std::wstring(buffer.data(), length);
}

bool process_ended(DWORD id, DWORD wait_ms)
{
    const win32::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
    // Windows reports an id that no process has as an invalid parameter, which counts as ended.
    // Another failure, such as denied access, proves nothing and gives false.
    if (!process.valid())
        return GetLastError() == ERROR_INVALID_PARAMETER;
    return WaitForSingleObject(process.get(), wait_ms) == WAIT_OBJECT_0;
}

void write_file(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary);
    file << content;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ScratchFolder::ScratchFolder(const std::filesystem::path& parent)
{
    static std::atomic<int> counter{0};
    const std::filesystem::path base = parent.empty() ? std::filesystem::temp_directory_path() : parent;
    // The process id separates test programs running at once, the counter the folders within one.
    _path = base / (L"korvane-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
    std::filesystem::create_directories(_path);
}

ScratchFolder::~ScratchFolder()
{
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

} // namespace korvane::test
