#pragma once

#include <QString>

#include <cstdint>

namespace korvane::platform {

// A file opened for reading at given offsets, straight from the system: no buffer of its
// own, no seek between reads and nothing looked up on opening. Reading many files
// through QFile costs two status calls per file on top of the open and the reads, which
// is a large share of a duplicate scan's system calls. Others may still write, rename or
// delete the file while it is open.
class ReadOnlyFile final {
public:
    explicit ReadOnlyFile(const QString& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool is_open() const { return _handle != INVALID; }
    // The size now; -1 when it cannot be known or the path is not a regular file.
    std::int64_t size() const;
    // Reads up to `length` bytes from `offset` into `buffer`. The count read, fewer than
    // asked only at the end of the file (0 past it); -1 on an error.
    std::int64_t read_at(std::int64_t offset, char* buffer, std::int64_t length) const;

private:
    static constexpr std::intptr_t INVALID = -1;
    std::intptr_t _handle = INVALID;
};

} // namespace korvane::platform
