/*
 * Abstract interface to the download history, so callers can add and list entries without knowing
 * how they are kept.
 */
#pragma once

#include "domain/entities/download_history_entry.h"

#include <vector>

namespace korvane {

class IDownloadHistoryRepository {
public:
    virtual ~IDownloadHistoryRepository() = default;
    virtual DownloadHistoryEntry add(DownloadHistoryEntry entry) = 0;
    virtual std::vector<DownloadHistoryEntry> list_recent(int limit = 200) const = 0;
};

} // namespace korvane
