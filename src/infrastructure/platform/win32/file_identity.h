#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvane::win32 {

// What the duplicate finder needs to know of a file: the volume's serial number and the
// file index together name the file itself, so two paths to one file can be told apart
// from two equal files.
struct FileIdentity {
    std::uint64_t volume_serial = 0;
    std::uint64_t file_index = 0;
    std::int64_t size = 0;
    // Seconds since 1970-01-01 UTC.
    double modified = 0.0;
    bool is_regular = false;
};

// Follows links, like stat(); empty when the path cannot be opened.
std::optional<FileIdentity> file_identity(const std::wstring& path);

// Windows file times count 100 ns ticks from 1601; the code base counts seconds from 1970.
double unix_seconds(std::uint64_t file_time_ticks);

} // namespace korvane::win32
