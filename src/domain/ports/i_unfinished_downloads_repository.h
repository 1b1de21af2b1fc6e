#pragma once

#include "domain/entities/download_task.h"

#include <vector>

namespace korvane {

// The downloads a user left to finish at the next start: what each task is (not how far it
// got; its partial file says that).
class IUnfinishedDownloadsRepository {
public:
    virtual ~IUnfinishedDownloadsRepository() = default;
    // Replaces what is kept with these tasks, in this order.
    virtual void replace(const std::vector<DownloadTask>& tasks) = 0;
    // In the order they were kept; each as waiting, with no progress.
    virtual std::vector<DownloadTask> list() const = 0;
};

} // namespace korvane
