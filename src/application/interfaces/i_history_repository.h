/*
 * Abstract history store, so that code can add, list and clear entries without depending on the
 * database class behind it.
 */
#pragma once

#include "domain/entities/history_entry.h"

#include <vector>

namespace korvane {

class IHistoryRepository {
public:
    virtual ~IHistoryRepository() = default;
    virtual HistoryEntry add(HistoryEntry entry) = 0;
    virtual std::vector<HistoryEntry> list_recent(int limit = 100) const = 0;
    virtual void clear() = 0;
};

} // namespace korvane
