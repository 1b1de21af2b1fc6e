#pragma once

#include <QStringList>

#include <cstdint>

namespace korvane {

struct RecycleResult {
    int moved = 0;
    int failed = 0;
    // What went to the trash, each entry by its own size: a link counts the link, never
    // the file it points to.
    std::int64_t bytes_moved = 0;
    // One "{path}: {reason}" per path that did not go.
    QStringList failures;
};

// Moves each path to the recycle bin, in order; a missing path or a failed move counts
// as failed and the rest go on. Nothing is ever deleted permanently. Any thread.
RecycleResult delete_to_recycle_bin(const QStringList& paths);

} // namespace korvane
