#include "infrastructure/hashing/same_content_sets.h"

#include "infrastructure/platform/file_status.h"
#include "infrastructure/platform/read_only_file.h"

#include <openssl/evp.h>
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace korvane {
namespace {

// Leaves new bytes as they are: every piece is read over at once, and zeroing it first
// costs as much as a copy from the page cache.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* place) noexcept
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};
using Bytes = std::vector<char, UninitializedAllocator<char>>;

// Buffers kept by each thread from one set to the next: a fresh buffer of a piece's size
// is fresh pages from the kernel, each faulted in (and zeroed) on the first read.
class BufferPool final {
public:
    // A buffer that holds `capacity` bytes without growing. Every buffer is made for the
    // largest piece at once: one grown to each next larger size would be a new allocation
    // each time, and the allocator gives freed large blocks back to the kernel.
    Bytes take(std::size_t capacity)
    {
        Bytes bytes;
        if (!_spare.empty()) {
            bytes = std::move(_spare.back());
            _spare.pop_back();
        }
        bytes.reserve(capacity);
        return bytes;
    }

    void give(Bytes&& bytes)
    {
        if (bytes.capacity() > 0 && _spare.size() < MAX_SPARE)
            _spare.push_back(std::move(bytes));
    }

private:
    // The held pieces of one set, the piece being read and the one read again.
    static constexpr std::size_t MAX_SPARE = 12;
    std::vector<Bytes> _spare;
};

thread_local BufferPool buffer_pool;

struct Range {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    // Compared early but hashed last: the digest takes the content in order.
    bool tail = false;
};

// Head and tail first: files of one size that differ mostly do so at one end (another
// header, another trailer or index), and a piece there costs one small read each.
std::vector<Range> ranges_for(std::int64_t size, const SameContentOptions& options)
{
    const std::int64_t chunk = std::max<std::int64_t>(options.chunk, 1);
    const std::int64_t edge = std::clamp<std::int64_t>(options.edge, 1, chunk);
    if (size <= chunk || size <= 2 * edge)
        return {{0, size}};
    std::vector<Range> ranges{{0, edge, false}, {size - edge, edge, true}};
    for (std::int64_t offset = edge; offset < size - edge; offset += chunk)
        ranges.push_back({offset, std::min(chunk, size - edge - offset), false});
    return ranges;
}

struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

// Fetched once: an implicit fetch on every start costs a provider lookup, and sets of two
// small files are many. The provider's implementation uses the CPU's SHA instructions
// where there are some.
const EVP_MD* sha256_method()
{
    static const EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!method)
        throw std::runtime_error("SHA-256 is not available");
    return method;
}

Digest new_digest()
{
    Digest digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestInit_ex(digest.get(), sha256_method(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    return digest;
}

// The digest so far of a set that split: every part shares the content up to here.
Digest copy_of(const EVP_MD_CTX* digest)
{
    Digest copy(EVP_MD_CTX_new());
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), digest) != 1)
        throw std::runtime_error("SHA-256 is not available");
    return copy;
}

QString finish(EVP_MD_CTX* digest)
{
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest, bytes, &length) != 1)
        throw std::runtime_error("SHA-256 is not available");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), static_cast<int>(length)).toHex());
}

// Members that matched on every piece so far, the digest of their content up to the piece
// compared last, and the tail piece that waits to be hashed last.
struct OpenSet {
    std::vector<int> positions;
    Digest digest;
    Bytes tail;
};

struct Member {
    int index = 0;
    QString path;
    std::unique_ptr<platform::ReadOnlyFile> file;
    bool failed = false;
};

class PieceReader final {
public:
    PieceReader(std::int64_t size, bool keep_open) : _size(size), _keep_open(keep_open) {}

    // Fills `out` with the range of the member's content; false (and the member failed
    // for good) when it cannot be read or no longer has the size it was listed with.
    bool read(Member& member, const Range& range, Bytes& out) const
    {
        if (member.failed)
            return false;
        if (!member.file) {
            member.file = std::make_unique<platform::ReadOnlyFile>(member.path);
            if (!member.file->is_open() || member.file->size() != _size)
                return fail(member);
        }
        out.resize(static_cast<std::size_t>(range.length));
        // Short of the listed size: the file changed since it was listed.
        if (member.file->read_at(range.offset, out.data(), range.length) != range.length)
            return fail(member);
        if (!_keep_open)
            member.file.reset();
        return true;
    }

private:
    static bool fail(Member& member)
    {
        member.failed = true;
        member.file.reset();
        return false;
    }

    const std::int64_t _size;
    const bool _keep_open;
};

// The members whose piece of one range is the same as the first one's (`first`), and,
// once a second member matched, the digest of their content including this piece.
struct Piece {
    int first = 0;
    bool held = false;
    Bytes bytes;
    XXH64_hash_t key = 0;
    std::vector<int> members;
    Digest digest;
    Bytes tail;
};

XXH64_hash_t key_of(const Bytes& bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

// Reading order: the place on disk where every member's is known (large files, where a
// seek costs), else the file number.
void sort_for_reading(std::vector<Member>& members, const std::vector<ContentCandidate>& candidates, bool by_disk)
{
    std::vector<std::pair<std::uint64_t, int>> order;
    if (by_disk) {
        for (const Member& member : members) {
            const std::optional<std::uint64_t> position = platform::disk_position(member.path);
            if (!position) {
                order.clear();
                break;
            }
            order.emplace_back(*position, member.index);
        }
    }
    if (order.empty()) {
        for (const Member& member : members)
            order.emplace_back(candidates[static_cast<std::size_t>(member.index)].file_id, member.index);
    }
    std::stable_sort(order.begin(), order.end());
    std::vector<Member> sorted;
    sorted.reserve(members.size());
    for (const auto& [position, index] : order) {
        (void)position;
        sorted.push_back(std::move(members[static_cast<std::size_t>(index)]));
    }
    members = std::move(sorted);
}

} // namespace

std::vector<ContentSet> same_content_sets(const std::vector<ContentCandidate>& candidates, std::int64_t size,
                                          const SameContentOptions& options)
{
    if (candidates.size() < 2 || size < 0)
        return {};
    const std::vector<Range> ranges = ranges_for(size, options);
    std::vector<Member> members(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        members[i].index = static_cast<int>(i);
        members[i].path = candidates[i].path;
    }
    sort_for_reading(members, candidates, ranges.size() > 1);
    const PieceReader reader(size, static_cast<int>(members.size()) <= options.open_files);

    // Positions in `members`, which is in reading order.
    std::vector<OpenSet> sets(1);
    for (int i = 0; i < static_cast<int>(members.size()); ++i)
        sets.front().positions.push_back(i);
    sets.front().digest = new_digest();
    const auto piece_capacity = static_cast<std::size_t>(std::max<std::int64_t>(options.chunk, 1));
    Bytes scratch = buffer_pool.take(piece_capacity);
    Bytes again = buffer_pool.take(piece_capacity);
    for (const Range& range : ranges) {
        std::vector<OpenSet> next;
        for (OpenSet& set : sets) {
            std::vector<Piece> pieces;
            int held = 0;
            // The second member of a piece starts its digest: a piece of one member is a
            // file that matches no other, and is never hashed.
            const auto matched = [&](Piece& piece, int position) {
                piece.members.push_back(position);
                if (piece.members.size() != 2)
                    return;
                piece.digest = copy_of(set.digest.get());
                if (range.tail)
                    piece.tail = scratch;
                else {
                    piece.tail = set.tail;
                    EVP_DigestUpdate(piece.digest.get(), scratch.data(), scratch.size());
                }
            };
            for (int position : set.positions) {
                Member& member = members[static_cast<std::size_t>(position)];
                if (!reader.read(member, range, scratch))
                    continue;
                std::optional<XXH64_hash_t> key;
                Piece* match = nullptr;
                for (Piece& piece : pieces) {
                    if (piece.held) {
                        // Empty pieces (empty files) are equal without a look.
                        if (scratch.empty() || std::memcmp(piece.bytes.data(), scratch.data(), scratch.size()) == 0) {
                            match = &piece;
                            break;
                        }
                        continue;
                    }
                    if (!key)
                        key = key_of(scratch);
                    // Equal keys only say "probably": the bytes decide.
                    if (piece.key == *key && reader.read(members[static_cast<std::size_t>(piece.first)], range, again)
                        && again == scratch) {
                        match = &piece;
                        break;
                    }
                }
                if (match) {
                    matched(*match, position);
                    continue;
                }
                Piece piece;
                piece.first = position;
                piece.members.push_back(position);
                piece.held = held < options.held_pieces;
                if (piece.held) {
                    ++held;
                    piece.bytes.swap(scratch);
                    scratch = buffer_pool.take(piece_capacity);
                } else {
                    piece.key = key ? *key : key_of(scratch);
                }
                pieces.push_back(std::move(piece));
            }
            for (Piece& piece : pieces) {
                buffer_pool.give(std::move(piece.bytes));
                if (piece.members.size() >= 2)
                    next.push_back({std::move(piece.members), std::move(piece.digest), std::move(piece.tail)});
                else
                    members[static_cast<std::size_t>(piece.first)].file.reset();
            }
        }
        sets = std::move(next);
        if (sets.empty())
            break;
    }

    buffer_pool.give(std::move(scratch));
    buffer_pool.give(std::move(again));
    std::vector<ContentSet> result;
    for (OpenSet& set : sets) {
        ContentSet content;
        for (int position : set.positions) {
            const Member& member = members[static_cast<std::size_t>(position)];
            // A first member that failed while being read again for another's comparison.
            if (!member.failed)
                content.members.push_back(member.index);
        }
        if (content.members.size() < 2)
            continue;
        std::sort(content.members.begin(), content.members.end());
        EVP_DigestUpdate(set.digest.get(), set.tail.data(), set.tail.size());
        content.sha256 = finish(set.digest.get());
        result.push_back(std::move(content));
    }
    std::sort(result.begin(), result.end(),
              [](const ContentSet& a, const ContentSet& b) { return a.members.front() < b.members.front(); });
    return result;
}

} // namespace korvane
