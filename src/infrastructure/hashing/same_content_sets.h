#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace korvane {

// One file of a set of files that all had the same size when they were listed.
struct ContentCandidate {
    QString path;
    // The file system's number for the file: the reading order where the disk position
    // is unknown (files of one folder are mostly numbered in the order they were written).
    std::uint64_t file_id = 0;
};

struct SameContentOptions {
    // A file up to this size is read in one piece; a larger one first at its head and
    // its tail (`edge` bytes each), then the rest in pieces of this size.
    std::int64_t chunk = std::int64_t{1024} * 1024;
    std::int64_t edge = 4096;
    // Pieces held in memory per set to compare against; past that, the few pieces that
    // match by XXH3 are read again for the byte comparison.
    int held_pieces = 8;
    // Files kept open between pieces; a larger set reopens each file for each piece.
    int open_files = 64;
};

// Files found byte for byte the same.
struct ContentSet {
    // Indices into the candidates, ascending.
    std::vector<int> members;
    // SHA-256 of the content they share, 64 lower-case hex digits.
    QString sha256;
};

// Splits files of one size into the sets whose content is byte for byte the same, and
// returns those of two or more members, the sets ordered by their first index. Every
// member is read piece by piece alongside the others, in the order of its place on disk,
// and leaves the comparison as soon as no other member matches it so far: files that
// differ early are barely read. The SHA-256 is taken from the pieces as they are compared,
// once per set and only from the moment two members match, so a confirmed set needs no
// second read and a file that matches no other is never hashed. A file that cannot be
// opened or read, or whose size is no longer `size`, is left out. Any thread.
std::vector<ContentSet> same_content_sets(const std::vector<ContentCandidate>& candidates, std::int64_t size,
                                          const SameContentOptions& options = {});

} // namespace korvane
