/*
 * Passes history reads and clearing straight to two repositories, one for operations and one for
 * downloads, and turns a finished duplicate deletion into an operations row. Nothing is cached
 * here, so each read asks the repository again.
 */
#include "application/services/history_service.h"

#include "domain/ports/i_download_history_repository.h"
#include "domain/ports/i_history_repository.h"
#include "domain/savings.h"
#include "domain/task_type.h"

#include <QDateTime>

namespace korvane {

// Both repositories are held by reference and must outlive this service.
HistoryService::HistoryService(IHistoryRepository& history_repo, IDownloadHistoryRepository& download_history_repo)
    : _history_repo(history_repo), _download_history_repo(download_history_repo)
{
}

std::vector<HistoryEntry> HistoryService::list_recent(int limit) const { return _history_repo.list_recent(limit); }

std::vector<DownloadHistoryEntry> HistoryService::list_recent_downloads(int limit) const
{
    return _download_history_repo.list_recent(limit);
}

std::int64_t HistoryService::total_bytes_saved() const { return _history_repo.get_total_bytes_saved(); }

void HistoryService::clear() { _history_repo.clear(); }

void HistoryService::record_duplicate_deletion(std::int64_t files_deleted, std::int64_t bytes_deleted)
{
    // The row depends on the amount savings_bytes returns, not on the file count: with an amount
    // of 0, even 20 deleted files leave no row.
    const std::int64_t amount = savings_bytes(TaskType::DUPLICATE_FILES, bytes_deleted);
    if (amount <= 0)
        return;
    HistoryEntry entry;
    entry.task_type = TaskType::DUPLICATE_FILES;
    entry.title = QStringLiteral("Duplicate File Deletion");
    entry.summary = QStringLiteral("Deleted %1 duplicate files").arg(files_deleted);
    entry.created_at = QDateTime::currentDateTime();
    entry.bytes_saved = amount;
    entry.files_processed = files_deleted;
    entry.duration_seconds = 0.0;
    _history_repo.add(entry);
}

} // namespace korvane
