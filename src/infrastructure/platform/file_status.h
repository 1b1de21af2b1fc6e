#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace korvane::platform {

// What the duplicate finder needs to know of a file without opening it. `device` and
// `file_id` together name the file itself, so two paths to one file (a link, a nested
// source) can be told apart from two files with equal content.
struct FileStatus {
    std::uint64_t device = 0;
    std::uint64_t file_id = 0;
    std::int64_t size = 0;
    // Seconds since the epoch.
    double modified = 0.0;
    bool is_regular = false;
};

// Follows links; empty when the path cannot be examined.
std::optional<FileStatus> file_status(const QString& path);

// Where the file's first byte lies on its disk, as the file system reports it, for
// reading several files in an order that seeks less. Empty when the file system does not
// tell (or the file is empty or stored inline); callers then fall back on `file_id`.
std::optional<std::uint64_t> disk_position(const QString& path);

} // namespace korvane::platform
