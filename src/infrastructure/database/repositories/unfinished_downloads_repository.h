#pragma once

#include "domain/ports/i_unfinished_downloads_repository.h"

#include <memory>
#include <vector>

namespace korvane {

class DatabaseConnection;

// The unfinished_downloads table: one row per download left to finish at the next start,
// keyed by the task's id, which names its partial file's folder. Rows whose media type
// cannot be read back are left out.
class UnfinishedDownloadsRepository final : public IUnfinishedDownloadsRepository {
public:
    explicit UnfinishedDownloadsRepository(std::shared_ptr<DatabaseConnection> db);

    void replace(const std::vector<DownloadTask>& tasks) override;
    std::vector<DownloadTask> list() const override;

private:
    std::shared_ptr<DatabaseConnection> _db;
};

} // namespace korvane
