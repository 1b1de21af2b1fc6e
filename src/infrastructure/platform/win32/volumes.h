#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::win32 {

// The roots of the mounted drive letters ("C:\", "D:\"...), asked afresh on every call.
std::vector<std::wstring> logical_drive_roots();

// The bytes the current user may still write on the volume holding the path (a folder,
// or a file measured through its folder); empty with `error` filled on failure.
std::optional<std::uint64_t> free_bytes(const std::wstring& path, std::wstring* error);

} // namespace korvane::win32
