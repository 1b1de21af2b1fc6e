/*
 * Stores how far each task has got as a row in task_progress and reads it back, either for one
 * task or as a list of tasks that can continue. Saving turns the checkpoint map into JSON text and
 * reading turns it back. Every call prepares its own statement on the shared connection, so
 * nothing is kept here between calls.
 */
#include "infrastructure/database/repositories/task_progress_repository.h"

#include "domain/task_type.h"
#include "infrastructure/database/database_connection.h"
#include "infrastructure/database/db_json.h"
#include "infrastructure/database/db_time.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace korvane {

TaskProgressRepository::TaskProgressRepository(std::shared_ptr<DatabaseConnection> db) : _db(std::move(db)) {}

void TaskProgressRepository::save(std::int64_t task_id, std::int64_t last_index, std::int64_t total_items,
                                  const JsonMap& checkpoint_data)
{
    // The conflict clause needs task_id to be unique in the table. A repeated save changes the
    // existing row in place, so its id stays: after save(7, 3, 10) and save(7, 4, 10) there is one
    // row for task 7, with last_index 4.
    SQLite::Statement upsert(_db->connection(),
                             "INSERT INTO task_progress (task_id, last_index, total_items, checkpoint_data, "
                             "updated_at) VALUES (?, ?, ?, ?, ?) "
                             "ON CONFLICT(task_id) DO UPDATE SET last_index = excluded.last_index, "
                             "total_items = excluded.total_items, checkpoint_data = excluded.checkpoint_data, "
                             "updated_at = excluded.updated_at");
    upsert.bind(1, task_id);
    upsert.bind(2, last_index);
    upsert.bind(3, total_items);
    upsert.bind(4, to_db_json(checkpoint_data));
    upsert.bind(5, db_now().toStdString());
    upsert.exec();
}

std::optional<TaskProgress> TaskProgressRepository::get(std::int64_t task_id) const
{
    SQLite::Statement query(_db->connection(), "SELECT task_id, last_index, total_items, checkpoint_data, updated_at "
                                               "FROM task_progress WHERE task_id = ?");
    query.bind(1, task_id);
    // A task without a checkpoint gives nullopt, which is different from a stored checkpoint whose
    // last_index is 0.
    if (!query.executeStep())
        return std::nullopt;
    TaskProgress progress;
    // Result columns count from 0 in the order of the SELECT, while bound parameters count from 1.
    progress.task_id = query.getColumn(0).getInt64();
    progress.last_index = query.getColumn(1).getInt64();
    progress.total_items = query.getColumn(2).getInt64();
    progress.checkpoint_data = parse_db_json_object(query.getColumn(3).getString());
    // The time stamp is informational; a malformed one reads as unknown.
    progress.updated_at = parse_db_time(QString::fromStdString(query.getColumn(4).getString()));
    return progress;
}

std::vector<JsonMap> TaskProgressRepository::get_resumable_tasks() const
{
    // The inner join leaves out a checkpoint that has no task row. The id settles the order of
    // checkpoints with equal time stamps.
    SQLite::Statement query(_db->connection(),
                            "SELECT tp.id, tp.task_id, tp.last_index, tp.total_items, tp.checkpoint_data, "
                            "tp.updated_at, t.task_type, t.title, t.status "
                            "FROM task_progress tp JOIN tasks t ON t.id = tp.task_id "
                            "WHERE t.status IN (?, ?) AND tp.last_index > 0 "
                            "ORDER BY tp.updated_at DESC, tp.id DESC");
    query.bind(1, to_text(TaskStatus::RUNNING).toStdString());
    query.bind(2, to_text(TaskStatus::PAUSED).toStdString());
    std::vector<JsonMap> rows;
    while (query.executeStep())
        rows.push_back(row_to_json_map(query));
    return rows;
}

// Deleting a checkpoint that does not exist changes no row and is not an error.
void TaskProgressRepository::remove(std::int64_t task_id)
{
    SQLite::Statement statement(_db->connection(), "DELETE FROM task_progress WHERE task_id = ?");
    statement.bind(1, task_id);
    statement.exec();
}

} // namespace korvane
