#pragma once

#include <cstdint>
#include <string>

namespace korvane::win32 {

constexpr std::intptr_t NO_FILE = -1;

// Opens a file for reading; others may go on reading, writing, renaming and deleting it.
// NO_FILE when it cannot be opened, or when the path names a folder.
std::intptr_t open_for_reading(const std::wstring& path);
void close_file(std::intptr_t file);

// The file's size now; -1 when it cannot be known.
std::int64_t file_size(std::intptr_t file);

// Up to `length` bytes from `offset`: the count read, fewer only at the end of the file;
// -1 on an error.
std::int64_t read_at(std::intptr_t file, std::int64_t offset, char* buffer, std::int64_t length);

} // namespace korvane::win32
