#pragma once

#include "domain/ports/i_task_progress_repository.h"

#include "domain/entities/task_progress.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

class DatabaseConnection;

// Resume checkpoints, one per task (task_progress). A checkpoint can exist only for a
// stored task: the foreign key rejects any other id.
class TaskProgressRepository final : public ITaskProgressRepository {
public:
    explicit TaskProgressRepository(std::shared_ptr<DatabaseConnection> db);

    // Inserts or replaces the task's checkpoint; updated_at is now.
    void save(std::int64_t task_id, std::int64_t last_index, std::int64_t total_items = 0,
              const JsonMap& checkpoint_data = JsonMap()) override;
    std::optional<TaskProgress> get(std::int64_t task_id) const override;
    // Checkpoints past their first item whose task is running or paused, most recently
    // updated first; every checkpoint column plus the task's task_type, title and status.
    std::vector<JsonMap> get_resumable_tasks() const override;
    void remove(std::int64_t task_id) override;

private:
    std::shared_ptr<DatabaseConnection> _db;
};

} // namespace korvane
