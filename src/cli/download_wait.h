#pragma once

#include <QStringList>

#include <functional>

namespace korvane {
class DownloadQueueManager;
}

namespace korvane::cli {

// Runs the event loop until every task named in `task_ids` has reached a final state,
// showing their progress on standard error, or until the user interrupts. `start` is
// called once the progress is being watched (adding the tasks there means no report is
// missed). On an interrupt every download is cancelled and awaited before this returns,
// so no engine process outlives the command; a note names any that did not stop in time.
// Returns whether the run was interrupted.
bool wait_for_downloads(DownloadQueueManager& queue, const QStringList& task_ids, const char* command,
                        const std::function<void()>& start = {});

} // namespace korvane::cli
