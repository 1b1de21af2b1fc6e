/*
 * Moves unfinished downloads between the running queue and a store that outlasts the process.
 * Quitting writes the list; the next start either queues the stored tasks again or discards them
 * with their partial files.
 */
#include "application/services/unfinished_downloads.h"

#include "application/services/download_queue_manager.h"
#include "domain/ports/i_unfinished_downloads_repository.h"

namespace korvane {

UnfinishedDownloads::UnfinishedDownloads(DownloadQueueManager& queue, IUnfinishedDownloadsRepository& store)
    : _queue(queue), _store(store)
{
}

int UnfinishedDownloads::pending() const { return static_cast<int>(_queue.unfinished().size()); }

void UnfinishedDownloads::keep_for_next_start()
{
    // Read before the shutdown, so the stored list shows the tasks as they stood while the queue
    // still ran.
    const std::vector<DownloadTask> unfinished = _queue.unfinished();
    _queue.shut_down_for_later();
    _store.replace(unfinished);
}

std::vector<DownloadTask> UnfinishedDownloads::kept() const { return _store.list(); }

int UnfinishedDownloads::resume_kept()
{
    std::vector<DownloadTask> tasks = _store.list();
    // Counted here because the move below empties the vector's claim to its contents.
    const auto count = static_cast<int>(tasks.size());
    // Forgotten first: a crash while they run must not offer them twice.
    _store.replace({});
    if (!tasks.empty())
        _queue.add_tasks(std::move(tasks));
    return count;
}

void UnfinishedDownloads::drop_kept()
{
    _queue.discard_partials(_store.list());
    _store.replace({});
}

} // namespace korvane
