#pragma once

#include "domain/entities/download_task.h"

#include <vector>

namespace korvane {

class DownloadQueueManager;
class IUnfinishedDownloadsRepository;

// Downloads that outlive a quit: the user may close the program with downloads under way
// and have them continue from their partial files at the next start. GUI thread only.
class UnfinishedDownloads final {
public:
    UnfinishedDownloads(DownloadQueueManager& queue, IUnfinishedDownloadsRepository& store);

    // How many downloads quitting now would stop: waiting, downloading or paused.
    int pending() const;
    // Quitting: stops the queue keeping each unfinished download's partial file, and keeps
    // the downloads for the next start.
    void keep_for_next_start();
    // What an earlier run left to finish, in its queue order.
    std::vector<DownloadTask> kept() const;
    // Queues what was kept again (each continues its partial file) and forgets the list.
    int resume_kept();
    // Removes what was kept, partial files and all.
    void drop_kept();

private:
    DownloadQueueManager& _queue;
    IUnfinishedDownloadsRepository& _store;
};

} // namespace korvane
