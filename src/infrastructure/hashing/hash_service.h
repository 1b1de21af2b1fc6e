#pragma once

#include <QString>

namespace korvane {

inline constexpr qint64 HASH_CHUNK_SIZE = 65536;

// SHA-256 of the whole content as 64 lower-case hex digits, streamed in chunks so memory
// does not grow with the file. Throws std::runtime_error when the file cannot be read.
// Any thread.
QString compute_file_hash(const QString& path, qint64 chunk_size = HASH_CHUNK_SIZE);

// A quick fingerprint of a file: its size and its first and last HASH_CHUNK_SIZE bytes, as
// hex digits. Two readings differ when the file changed size or was rewritten at either
// end; for a check that a file is still what it was, not a proof of equal content. Empty
// when the path is no regular file that can be read. Any thread.
QString compute_ends_digest(const QString& path);

} // namespace korvane
