#pragma once

#include "domain/entities/history_entry.h"

#include <cstdint>
#include <vector>

namespace korvane {

class IHistoryRepository {
public:
    virtual ~IHistoryRepository() = default;
    virtual HistoryEntry add(HistoryEntry entry) = 0;
    virtual std::vector<HistoryEntry> list_recent(int limit = 100) const = 0;
    virtual void clear() = 0;
    // The sum of bytes_saved over the rows of the savings task types only.
    virtual std::int64_t get_total_bytes_saved() const = 0;
};

} // namespace korvane
