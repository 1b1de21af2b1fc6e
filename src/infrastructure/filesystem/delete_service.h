#pragma once

#include <QStringList>

#include <cstdint>

namespace korvane {

struct RecycleResult {
    int moved = 0;
    int failed = 0;
    std::int64_t bytes_moved = 0;
};

// Moves each path to the recycle bin, in order; a missing path or a failed move counts
// as failed and the rest go on. Nothing is ever deleted permanently. Any thread.
RecycleResult delete_to_recycle_bin(const QStringList& paths);

} // namespace korvane
