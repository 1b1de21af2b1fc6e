#pragma once

#include "domain/ports/i_history_repository.h"

#include <cstdint>
#include <memory>

namespace korvane {

class DatabaseConnection;

// Completed operations (history table). A row whose task type or time stamp does not
// read back is skipped by list_recent, so one foreign row cannot hide the page.
class HistoryRepository final : public IHistoryRepository {
public:
    explicit HistoryRepository(std::shared_ptr<DatabaseConnection> db);

    // Stores the entry's own created_at, not the store's clock; fills in the id.
    HistoryEntry add(HistoryEntry entry) override;
    // Newest created_at first.
    std::vector<HistoryEntry> list_recent(int limit = 100) const override;
    void clear() override;
    // The sum of bytes_saved over the rows of the savings task types only.
    std::int64_t get_total_bytes_saved() const override;

private:
    std::shared_ptr<DatabaseConnection> _db;
};

} // namespace korvane
