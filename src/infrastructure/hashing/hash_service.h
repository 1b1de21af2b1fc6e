#pragma once

#include <QString>

namespace korvane {

inline constexpr qint64 HASH_CHUNK_SIZE = 65536;

// SHA-256 of the whole content as 64 lower-case hex digits, streamed in chunks so memory
// does not grow with the file. Throws std::runtime_error when the file cannot be read.
// Any thread.
QString compute_file_hash(const QString& path, qint64 chunk_size = HASH_CHUNK_SIZE);

} // namespace korvane
