#pragma once

#include <string>

namespace korvane::win32 {

// The folder that holds the running executable, without a trailing backslash.
std::wstring module_folder();

// The full path of an executable found in a folder of PATH, or empty. A name without an
// extension is looked for as "name.exe": the only kind of program run_child starts.
std::wstring find_executable(const std::wstring& name);

// True for an existing file (not a folder).
bool is_existing_file(const std::wstring& path);

} // namespace korvane::win32
