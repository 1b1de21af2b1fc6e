#pragma once

#include "infrastructure/hashing/hash_service.h"
#include "infrastructure/hashing/sha256_lanes.h"

#include <QFile>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

// SHA-256 of several files at once on the calling thread: each `step` reads the next
// chunk of every file it holds and hashes those chunks side by side on the SHA-256
// lanes. Gives the same digests as `compute_file_hash`. Where the CPU has no SHA
// instructions it holds one file at a time and hashes through OpenSSL.
class InterleavedFileHasher final {
public:
    enum class Engine {
        FASTEST, // the lanes where the CPU has them, else OpenSSL
        OPENSSL,
    };

    struct Result {
        std::size_t key = 0;
        // Empty when the file could not be opened or read to its end.
        std::optional<QString> hash;
    };

    explicit InterleavedFileHasher(Engine engine = Engine::FASTEST, qint64 chunk_size = HASH_CHUNK_SIZE);
    ~InterleavedFileHasher();
    InterleavedFileHasher(const InterleavedFileHasher&) = delete;
    InterleavedFileHasher& operator=(const InterleavedFileHasher&) = delete;

    int capacity() const { return _capacity; }
    bool has_room() const { return static_cast<int>(_lanes.size()) < _capacity; }
    bool empty() const { return _lanes.empty(); }

    // Takes a file to hash, known to the caller by `key`. Needs `has_room()`. A file that
    // cannot be opened comes back from the next `step` with no hash.
    void add(std::size_t key, const QString& path);

    // Hashes the next chunk of every file held; returns the files that ended.
    std::vector<Result> step();

private:
    struct Lane;

    bool read_chunk(Lane& lane);
    void hash_on_lanes(std::vector<Lane*>& reading);

    const bool _use_lanes;
    const std::size_t _chunk_size;
    const int _capacity;
    std::vector<std::unique_ptr<Lane>> _lanes;
    std::vector<std::vector<unsigned char>> _spare_buffers;
};

} // namespace korvane
