/*
 * Moves task rows through their states and writes each change to the task repository at once.
 * Calls that take a Task change the caller's object and then store it; calls that take an id look
 * the row up and update it only when it is found. Pausing, resuming and cancelling also set
 * in-memory flags, which is_paused and is_cancelled answer from without asking the repository.
 * Completion alone adds a history entry.
 */
#include "application/services/queue_service.h"

#include "domain/ports/i_history_repository.h"
#include "domain/ports/i_task_repository.h"

#include <QDateTime>

#include <algorithm>

namespace korvane {

QueueService::QueueService(ITaskRepository& task_repo, IHistoryRepository& history_repo)
    : _task_repo(task_repo), _history_repo(history_repo)
{
}

// Overwrites whatever status and creation time the caller had set. Use the returned Task from here
// on, as it is what the repository made of the row.
Task QueueService::enqueue(Task task)
{
    task.status = TaskStatus::PENDING;
    task.created_at = QDateTime::currentDateTime();
    return _task_repo.create(std::move(task));
}

void QueueService::mark_running(Task& task)
{
    task.status = TaskStatus::RUNNING;
    task.started_at = QDateTime::currentDateTime();
    _task_repo.update(task);
}

std::vector<Task> QueueService::get_queue() const
{
    std::vector<Task> tasks = _task_repo.list_all();
    // Failed and paused tasks stay in the list, and the repository's order is kept.
    tasks.erase(std::remove_if(tasks.begin(), tasks.end(),
                               [](const Task& task) {
                                   return task.status == TaskStatus::COMPLETED || task.status == TaskStatus::CANCELLED;
                               }),
                tasks.end());
    return tasks;
}

std::vector<Task> QueueService::get_resumable() const { return _task_repo.list_resumable(); }

void QueueService::pause(std::int64_t task_id)
{
    // The flag is set before the lookup, so is_paused answers true even for an id with no stored
    // row.
    _paused.insert(task_id, true);
    if (auto task = _task_repo.get_by_id(task_id)) {
        task->status = TaskStatus::PAUSED;
        _task_repo.update(*task);
    }
}

void QueueService::resume(std::int64_t task_id)
{
    // Storing false reads the same as having no entry for the id. The row's started_at is left as
    // it was.
    _paused.insert(task_id, false);
    if (auto task = _task_repo.get_by_id(task_id)) {
        task->status = TaskStatus::RUNNING;
        _task_repo.update(*task);
    }
}

void QueueService::cancel(std::int64_t task_id)
{
    _cancelled.insert(task_id, true);
    if (auto task = _task_repo.get_by_id(task_id)) {
        task->status = TaskStatus::CANCELLED;
        task->completed_at = QDateTime::currentDateTime();
        _task_repo.update(*task);
    }
}

void QueueService::update_progress(Task& task, double progress, const JsonMap& progress_data)
{
    task.progress = progress;
    // Merges key by key: {a: 1, b: 2} updated with {b: 3} becomes {a: 1, b: 3}. Empty or
    // non-object data leaves the stored details alone, while the percentage is still saved.
    if (progress_data.is_object() && !progress_data.empty()) {
        if (!task.progress_data.is_object())
            task.progress_data = empty_json_map();
        for (const auto& item : progress_data.items())
            task.progress_data[item.key()] = item.value();
    }
    _task_repo.update(task);
}

void QueueService::complete_task(Task& task, const QString& summary, std::int64_t files_processed,
                                 std::int64_t bytes_saved, double duration)
{
    task.status = TaskStatus::COMPLETED;
    task.progress = 100.0;
    task.completed_at = QDateTime::currentDateTime();
    _task_repo.update(task);

    HistoryEntry entry;
    entry.task_type = task.task_type;
    entry.title = task.title;
    entry.summary = summary;
    // The details are what update_progress gathered over the run.
    entry.details = task.progress_data;
    entry.created_at = QDateTime::currentDateTime();
    entry.duration_seconds = duration;
    entry.files_processed = files_processed;
    entry.bytes_saved = bytes_saved;
    _history_repo.add(std::move(entry));
}

// Progress stays where the task stopped, and no history entry is written.
void QueueService::fail_task(Task& task, const QString& error)
{
    task.status = TaskStatus::FAILED;
    task.error_message = error;
    task.completed_at = QDateTime::currentDateTime();
    _task_repo.update(task);
}

} // namespace korvane
