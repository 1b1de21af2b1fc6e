#pragma once

#include <QStringList>

#include <cstdint>
#include <functional>

namespace korvane {

struct RecycleResult {
    int moved = 0;
    int failed = 0;
    // What went to the trash, each entry by its own size: a link counts the link, never
    // the file it points to.
    std::int64_t bytes_moved = 0;
    // One "{path}: {reason}" per path that did not go.
    QStringList failures;
    // The paths that went, in order.
    QStringList moved_paths;
    // The step asked the run to stop before every path had its turn.
    bool stopped = false;
};

// Asked before each path with how many went before it and the path next in line;
// answering false stops the run there, leaving that path and the rest where they are.
using RecycleStep = std::function<bool(int done, int total, const QString& next)>;

// Moves each path to the recycle bin, in order; a missing path or a failed move counts
// as failed and the rest go on. Nothing is ever deleted permanently. Any thread.
RecycleResult delete_to_recycle_bin(const QStringList& paths, const RecycleStep& step = {});

} // namespace korvane
