#pragma once

#include "infrastructure/platform/win32/windows_api.h"

#include <filesystem>
#include <optional>
#include <string>

namespace korvane::test {

// The path of a helper program built beside the test executable ("print_arguments").
std::wstring helper_path(const std::wstring& stem);

// An environment variable of the test process, or nothing when unset or empty.
std::optional<std::wstring> environment(const wchar_t* name);

// True once the process with this id has ended (or never existed), waiting up to `wait_ms`.
bool process_ended(DWORD id, DWORD wait_ms);

void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);

// A fresh folder for one test, below `parent` (the system's temporary folder when empty),
// removed with its content afterwards.
class ScratchFolder final {
public:
    explicit ScratchFolder(const std::filesystem::path& parent = {});
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return _path; }
    // The path as the core takes it.
    std::wstring operator/(const std::wstring& name) const { return (_path / name).wstring(); }

private:
    std::filesystem::path _path;
};

} // namespace korvane::test
