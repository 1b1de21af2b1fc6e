#pragma once

#include "domain/entities/download_history_entry.h"
#include "domain/entities/history_entry.h"

#include <cstdint>
#include <vector>

namespace korvane {

class IDownloadHistoryRepository;
class IHistoryRepository;

// What the program has done, for the dashboard and the history page, and the one place
// that decides which finished work leaves a history row. GUI thread only.
class HistoryService final {
public:
    HistoryService(IHistoryRepository& history_repo, IDownloadHistoryRepository& download_history_repo);

    // Newest first.
    std::vector<HistoryEntry> list_recent(int limit) const;
    std::vector<DownloadHistoryEntry> list_recent_downloads(int limit) const;
    std::int64_t total_bytes_saved() const;
    // Operations only: the download history is kept.
    void clear();

    // Duplicates moved to the trash: a row only when the move freed space, since moving
    // empty files frees nothing and is not worth a line.
    void record_duplicate_deletion(std::int64_t files_deleted, std::int64_t bytes_deleted);

private:
    IHistoryRepository& _history_repo;
    IDownloadHistoryRepository& _download_history_repo;
};

} // namespace korvane
