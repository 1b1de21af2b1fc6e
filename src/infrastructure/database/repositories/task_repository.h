#pragma once

#include "domain/ports/i_task_repository.h"

#include <memory>

namespace korvane {

class DatabaseConnection;

// The tasks table. Rows that cannot be read back (an unknown type or status text, a
// malformed time stamp) were not written by this program; listings skip them and
// get_by_id treats them as absent rather than failing the whole queue view.
class TaskRepository final : public ITaskRepository {
public:
    explicit TaskRepository(std::shared_ptr<DatabaseConnection> db);

    // Fills in the new id and created_at (now).
    Task create(Task task) override;
    // Rewrites everything but task_type and created_at; a task without an id is ignored.
    void update(const Task& task) override;
    std::optional<Task> get_by_id(std::int64_t task_id) const override;
    // Newest created_at first.
    std::vector<Task> list_all(std::optional<TaskStatus> status = std::nullopt) const override;
    // Paused or running tasks with a resume token (an empty token counts), newest first.
    std::vector<Task> list_resumable() const override;
    // Cascades to the task's checkpoint and queue rows.
    void remove(std::int64_t task_id) override;

private:
    std::shared_ptr<DatabaseConnection> _db;
};

} // namespace korvane
