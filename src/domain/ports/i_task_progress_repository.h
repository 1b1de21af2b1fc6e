/*
 * Abstract interface to task checkpoints, addressed by task id. get() returns an optional, so
 * callers must handle a task without one; get_resumable_tasks() gives JSON maps instead of
 * TaskProgress records.
 */
#pragma once

#include "domain/entities/task_progress.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace korvane {

class ITaskProgressRepository {
public:
    virtual ~ITaskProgressRepository() = default;
    virtual void save(std::int64_t task_id, std::int64_t last_index, std::int64_t total_items = 0,
                      const JsonMap& checkpoint_data = JsonMap()) = 0;
    virtual std::optional<TaskProgress> get(std::int64_t task_id) const = 0;
    virtual std::vector<JsonMap> get_resumable_tasks() const = 0;
    virtual void remove(std::int64_t task_id) = 0;
};

} // namespace korvane
