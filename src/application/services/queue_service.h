#pragma once

#include "domain/entities/task.h"
#include "domain/json_map.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

namespace korvane {

class IHistoryRepository;
class ITaskRepository;

// Keeps the task rows of background work and writes history when a task completes.
// GUI thread only.
class QueueService final {
public:
    QueueService(ITaskRepository& task_repo, IHistoryRepository& history_repo);

    Task enqueue(Task task);
    void mark_running(Task& task);
    ITaskRepository& task_repo() const { return _task_repo; }

    // Stored tasks that are neither completed nor cancelled, newest first.
    std::vector<Task> get_queue() const;
    std::vector<Task> get_resumable() const;

    void pause(std::int64_t task_id);
    void resume(std::int64_t task_id);
    void cancel(std::int64_t task_id);
    bool is_cancelled(std::int64_t task_id) const { return _cancelled.value(task_id, false); }
    bool is_paused(std::int64_t task_id) const { return _paused.value(task_id, false); }

    void update_progress(Task& task, double progress, const JsonMap& progress_data);
    // bytes_saved is stored as given: callers apply the savings rule.
    void complete_task(Task& task, const QString& summary, std::int64_t files_processed = 0,
                       std::int64_t bytes_saved = 0, double duration = 0.0);
    void fail_task(Task& task, const QString& error);

private:
    ITaskRepository& _task_repo;
    IHistoryRepository& _history_repo;
    QHash<std::int64_t, bool> _cancelled;
    QHash<std::int64_t, bool> _paused;
};

} // namespace korvane
