#pragma once

#include "domain/ports/i_download_history_repository.h"

#include "domain/entities/download_history_entry.h"

#include <memory>
#include <vector>

namespace korvane {

class DatabaseConnection;

// The download_history table: one row per completed download. Rows whose media type or
// date cannot be read back are left out of listings.
class DownloadHistoryRepository final : public IDownloadHistoryRepository {
public:
    explicit DownloadHistoryRepository(std::shared_ptr<DatabaseConnection> db);

    DownloadHistoryEntry add(DownloadHistoryEntry entry) override;
    // Newest downloaded_at first.
    std::vector<DownloadHistoryEntry> list_recent(int limit = 200) const override;

private:
    std::shared_ptr<DatabaseConnection> _db;
};

} // namespace korvane
