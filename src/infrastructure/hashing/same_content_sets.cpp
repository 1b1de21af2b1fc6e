#include "infrastructure/hashing/same_content_sets.h"

#include "infrastructure/platform/file_status.h"

#include <QFile>

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace korvane {
namespace {

struct Range {
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

// Head and tail first: files of one size that differ mostly do so at one end (another
// header, another trailer or index), and a piece there costs one small read each.
std::vector<Range> ranges_for(std::int64_t size, const SameContentOptions& options)
{
    const std::int64_t chunk = std::max<std::int64_t>(options.chunk, 1);
    const std::int64_t edge = std::clamp<std::int64_t>(options.edge, 1, chunk);
    if (size <= chunk || size <= 2 * edge)
        return {{0, size}};
    std::vector<Range> ranges{{0, edge}, {size - edge, edge}};
    for (std::int64_t offset = edge; offset < size - edge; offset += chunk)
        ranges.push_back({offset, std::min(chunk, size - edge - offset)});
    return ranges;
}

struct Member {
    int index = 0;
    QString path;
    std::unique_ptr<QFile> file;
    bool failed = false;
};

class PieceReader final {
public:
    PieceReader(std::int64_t size, bool keep_open) : _size(size), _keep_open(keep_open) {}

    // Fills `out` with the range of the member's content; false (and the member failed
    // for good) when it cannot be read or no longer has the size it was listed with.
    bool read(Member& member, const Range& range, std::vector<char>& out) const
    {
        if (member.failed)
            return false;
        if (!member.file) {
            member.file = std::make_unique<QFile>(member.path);
            // Unbuffered: each piece goes straight from the kernel into `out`.
            if (!member.file->open(QIODevice::ReadOnly | QIODevice::Unbuffered) || member.file->size() != _size)
                return fail(member);
        }
        out.resize(static_cast<std::size_t>(range.length));
        if (!member.file->seek(range.offset))
            return fail(member);
        std::int64_t filled = 0;
        while (filled < range.length) {
            const qint64 count = member.file->read(out.data() + filled, range.length - filled);
            // Short of the listed size: the file changed since it was listed.
            if (count <= 0)
                return fail(member);
            filled += count;
        }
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

// The members whose piece of one range is the same as the first one's (`first`).
struct Piece {
    int first = 0;
    bool held = false;
    std::vector<char> bytes;
    XXH64_hash_t key = 0;
    std::vector<int> members;
};

XXH64_hash_t key_of(const std::vector<char>& bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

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

std::vector<std::vector<int>> same_content_sets(const std::vector<ContentCandidate>& candidates, std::int64_t size,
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
    std::vector<std::vector<int>> sets(1);
    for (int i = 0; i < static_cast<int>(members.size()); ++i)
        sets.front().push_back(i);
    std::vector<char> scratch;
    std::vector<char> again;
    for (const Range& range : ranges) {
        std::vector<std::vector<int>> next;
        for (const std::vector<int>& set : sets) {
            std::vector<Piece> pieces;
            int held = 0;
            for (int position : set) {
                Member& member = members[static_cast<std::size_t>(position)];
                if (!reader.read(member, range, scratch))
                    continue;
                std::optional<XXH64_hash_t> key;
                Piece* match = nullptr;
                for (Piece& piece : pieces) {
                    if (piece.held) {
                        if (std::memcmp(piece.bytes.data(), scratch.data(), scratch.size()) == 0) {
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
                    match->members.push_back(position);
                    continue;
                }
                Piece piece;
                piece.first = position;
                piece.members.push_back(position);
                piece.held = held < options.held_pieces;
                if (piece.held) {
                    ++held;
                    piece.bytes.swap(scratch);
                } else {
                    piece.key = key ? *key : key_of(scratch);
                }
                pieces.push_back(std::move(piece));
            }
            for (Piece& piece : pieces) {
                if (piece.members.size() >= 2)
                    next.push_back(std::move(piece.members));
                else
                    members[static_cast<std::size_t>(piece.first)].file.reset();
            }
        }
        sets = std::move(next);
        if (sets.empty())
            break;
    }

    std::vector<std::vector<int>> result;
    for (const std::vector<int>& set : sets) {
        std::vector<int> indices;
        for (int position : set) {
            const Member& member = members[static_cast<std::size_t>(position)];
            // A first member that failed while being read again for another's comparison.
            if (!member.failed)
                indices.push_back(member.index);
        }
        if (indices.size() < 2)
            continue;
        std::sort(indices.begin(), indices.end());
        result.push_back(std::move(indices));
    }
    std::sort(result.begin(), result.end(),
              [](const std::vector<int>& a, const std::vector<int>& b) { return a.front() < b.front(); });
    return result;
}

} // namespace korvane
