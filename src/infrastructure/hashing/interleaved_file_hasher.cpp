#include "infrastructure/hashing/interleaved_file_hasher.h"

#include <openssl/evp.h>

#include <algorithm>

namespace korvane {
namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Chunks of whole blocks, so that only a file's last chunk leaves a partial block.
std::size_t whole_blocks(qint64 chunk_size)
{
    const std::size_t blocks = static_cast<std::size_t>(std::max<qint64>(chunk_size, 0)) / Sha256Lanes::BLOCK_SIZE;
    return std::max<std::size_t>(blocks, 1) * Sha256Lanes::BLOCK_SIZE;
}

} // namespace

struct InterleavedFileHasher::Lane {
    std::size_t key = 0;
    QFile file;
    bool failed = false;
    bool at_end = false;
    std::vector<unsigned char> buffer;
    std::size_t filled = 0;
    // Bytes of `buffer` already fed to the digest.
    std::size_t consumed = 0;
    Sha256Lanes::State state;
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> openssl;
};

InterleavedFileHasher::InterleavedFileHasher(Engine engine, qint64 chunk_size)
    : _use_lanes(engine == Engine::FASTEST && Sha256Lanes::available())
    , _chunk_size(whole_blocks(chunk_size))
    , _capacity(_use_lanes ? Sha256Lanes::MAX_LANES : 1)
{
}

InterleavedFileHasher::~InterleavedFileHasher() = default;

void InterleavedFileHasher::add(std::size_t key, const QString& path)
{
    auto lane = std::make_unique<Lane>();
    lane->key = key;
    lane->file.setFileName(path);
    // Unbuffered: the chunks go straight from the kernel into the digest.
    lane->failed = !lane->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (!lane->failed && !_use_lanes) {
        lane->openssl.reset(EVP_MD_CTX_new());
        lane->failed = !lane->openssl || EVP_DigestInit_ex(lane->openssl.get(), EVP_sha256(), nullptr) != 1;
    }
    // Buffers go from file to file: a scan hashes thousands of files, and a fresh one
    // for each was allocated and zeroed for nothing.
    if (_spare_buffers.empty()) {
        lane->buffer.resize(_chunk_size);
    } else {
        lane->buffer = std::move(_spare_buffers.back());
        _spare_buffers.pop_back();
    }
    _lanes.push_back(std::move(lane));
}

bool InterleavedFileHasher::read_chunk(Lane& lane)
{
    lane.filled = 0;
    lane.consumed = 0;
    while (lane.filled < _chunk_size) {
        const qint64 count = lane.file.read(reinterpret_cast<char*>(lane.buffer.data() + lane.filled),
                                            static_cast<qint64>(_chunk_size - lane.filled));
        if (count < 0)
            return false;
        if (count == 0) {
            lane.at_end = true;
            break;
        }
        lane.filled += static_cast<std::size_t>(count);
    }
    return true;
}

void InterleavedFileHasher::hash_on_lanes(std::vector<Lane*>& reading)
{
    // The lanes go side by side for as many blocks as all of them have, then the ones
    // with more go on together, and so on; only a lane left alone runs alone. A file's
    // last bytes short of a block wait for the padding.
    std::vector<Lane*> active;
    for (Lane* lane : reading) {
        if (lane->filled >= Sha256Lanes::BLOCK_SIZE)
            active.push_back(lane);
    }
    while (!active.empty()) {
        Sha256Lanes::State* states[Sha256Lanes::MAX_LANES];
        const unsigned char* data[Sha256Lanes::MAX_LANES];
        std::size_t blocks = _chunk_size / Sha256Lanes::BLOCK_SIZE;
        for (std::size_t i = 0; i < active.size(); ++i) {
            Lane& lane = *active[i];
            blocks = std::min(blocks, (lane.filled - lane.consumed) / Sha256Lanes::BLOCK_SIZE);
            states[i] = &lane.state;
            data[i] = lane.buffer.data() + lane.consumed;
        }
        Sha256Lanes::compress(states, data, static_cast<int>(active.size()), blocks);
        for (Lane* lane : active)
            lane->consumed += blocks * Sha256Lanes::BLOCK_SIZE;
        active.erase(
            std::remove_if(active.begin(), active.end(),
                           [](const Lane* lane) { return lane->filled - lane->consumed < Sha256Lanes::BLOCK_SIZE; }),
            active.end());
    }
}

std::vector<InterleavedFileHasher::Result> InterleavedFileHasher::step()
{
    std::vector<Lane*> reading;
    for (const auto& lane : _lanes) {
        if (!lane->failed && !read_chunk(*lane))
            lane->failed = true;
        if (!lane->failed)
            reading.push_back(lane.get());
    }

    if (_use_lanes) {
        hash_on_lanes(reading);
    } else {
        for (Lane* lane : reading) {
            EVP_DigestUpdate(lane->openssl.get(), lane->buffer.data(), lane->filled);
            lane->consumed = lane->filled;
        }
    }

    std::vector<Result> ended;
    for (auto lane = _lanes.begin(); lane != _lanes.end();) {
        Lane& current = **lane;
        if (!current.failed && !current.at_end) {
            ++lane;
            continue;
        }
        Result result{current.key, std::nullopt};
        if (!current.failed && _use_lanes) {
            result.hash = Sha256Lanes::finish(current.state, current.buffer.data() + current.consumed,
                                              current.filled - current.consumed);
        } else if (!current.failed) {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_DigestFinal_ex(current.openssl.get(), digest, &length);
            result.hash = QString::fromLatin1(
                QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
        }
        ended.push_back(std::move(result));
        _spare_buffers.push_back(std::move(current.buffer));
        lane = _lanes.erase(lane);
    }
    return ended;
}

} // namespace korvane
