/*
 * Maps tasks to rows of the tasks table and back. Writes bind each field as a parameter, with null
 * for an empty optional. The reads share one column list and pass through read_task, which turns a
 * row into a task or reports it as unreadable. Listings drop such rows and a lookup by id returns
 * nothing for them.
 */
#include "infrastructure/database/repositories/task_repository.h"

#include "infrastructure/database/database_connection.h"
#include "infrastructure/database/db_json.h"
#include "infrastructure/database/db_time.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <stdexcept>

namespace korvane {
namespace {

// read_task picks the columns by number, 0 to 11, so a change to this list must be made there too.
// The trailing space lets a WHERE clause be appended directly.
constexpr const char* SELECT_TASK =
    "SELECT id, task_type, status, title, payload, progress, progress_data, created_at, started_at, "
    "completed_at, error_message, resume_token FROM tasks ";

// Same-millisecond rows keep their creation order through the id.
constexpr const char* NEWEST_FIRST = " ORDER BY created_at DESC, id DESC";

QString text_at(const SQLite::Statement& row, int index)
{
    return QString::fromStdString(row.getColumn(index).getString());
}

// Null is kept apart from an empty text, which matters for resume_token, where an empty token
// still counts.
std::optional<QString> optional_text_at(const SQLite::Statement& row, int index)
{
    if (row.isColumnNull(index))
        return std::nullopt;
    return text_at(row, index);
}

// Calling bind with an index alone binds SQL NULL.
void bind_optional_text(SQLite::Statement& statement, int index, const std::optional<QString>& text)
{
    if (text)
        statement.bind(index, text->toStdString());
    else
        statement.bind(index);
}

void bind_optional_time(SQLite::Statement& statement, int index, const std::optional<QDateTime>& time)
{
    if (time)
        statement.bind(index, to_db_time(*time).toStdString());
    else
        statement.bind(index);
}

// An optional time stamp column: nothing when null; the outer nullopt marks a text that
// does not parse, which makes the row unreadable.
std::optional<std::optional<QDateTime>> optional_time_at(const SQLite::Statement& row, int index)
{
    // This fills the outer optional with an empty inner one, meaning a readable column without a
    // time. Returning std::nullopt here would mark the row as unreadable instead.
    if (row.isColumnNull(index))
        return std::optional<QDateTime>();
    const auto time = parse_db_time(text_at(row, index));
    if (!time)
        return std::nullopt;
    return std::optional<QDateTime>(*time);
}

std::optional<Task> read_task(const SQLite::Statement& row)
{
    Task task;
    // Both conversions report an unknown text by throwing. Catching it here confines the failure
    // to this row, so a listing goes on with the next one.
    try {
        task.task_type = task_type_from_text(text_at(row, 1));
        task.status = task_status_from_text(text_at(row, 2));
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    const auto created_at = parse_db_time(text_at(row, 7));
    const auto started_at = optional_time_at(row, 8);
    const auto completed_at = optional_time_at(row, 9);
    // Only the outer optionals are tested: a null started_at passes, while a text that does not
    // parse rejects the row. created_at has one level only and must be present.
    if (!created_at || !started_at || !completed_at)
        return std::nullopt;

    task.id = row.getColumn(0).getInt64();
    task.title = text_at(row, 3);
    task.payload = parse_db_json_object(row.getColumn(4).getString());
    task.progress = row.getColumn(5).getDouble();
    task.progress_data = parse_db_json_object(row.getColumn(6).getString());
    task.created_at = created_at;
    // The dereference removes the outer level, so the task receives either a time or nothing.
    task.started_at = *started_at;
    task.completed_at = *completed_at;
    task.error_message = optional_text_at(row, 10);
    task.resume_token = optional_text_at(row, 11);
    return task;
}

// Runs the query to its end, so parameters must be bound before the call. The order of the rows is
// kept.
std::vector<Task> read_tasks(SQLite::Statement& query)
{
    std::vector<Task> tasks;
    while (query.executeStep()) {
        if (auto task = read_task(query))
            tasks.push_back(std::move(*task));
    }
    return tasks;
}

} // namespace

TaskRepository::TaskRepository(std::shared_ptr<DatabaseConnection> db) : _db(std::move(db)) {}

Task TaskRepository::create(Task task)
{
    // Taken once, so that the stored row and the returned task are given the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    SQLite::Database& db = _db->connection();
    // started_at, completed_at and error_message are not part of the insert; they reach the table
    // through update().
    SQLite::Statement insert(db, "INSERT INTO tasks (task_type, status, title, payload, progress, progress_data, "
                                 "created_at, resume_token) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, to_text(task.task_type).toStdString());
    insert.bind(2, to_text(task.status).toStdString());
    insert.bind(3, task.title.toStdString());
    insert.bind(4, to_db_json(task.payload));
    insert.bind(5, task.progress);
    insert.bind(6, to_db_json(task.progress_data));
    insert.bind(7, to_db_time(now).toStdString());
    bind_optional_text(insert, 8, task.resume_token);
    insert.exec();
    // The row id belongs to the connection's latest insert, so it has to be read before anything
    // else is inserted there.
    task.id = db.getLastInsertRowid();
    task.created_at = now;
    return task;
}

void TaskRepository::update(const Task& task)
{
    // An id that matches no row is not an error either: the UPDATE then changes nothing.
    if (!task.id)
        return;
    SQLite::Statement statement(_db->connection(),
                                "UPDATE tasks SET status = ?, title = ?, payload = ?, progress = ?, "
                                "progress_data = ?, started_at = ?, completed_at = ?, error_message = ?, "
                                "resume_token = ? WHERE id = ?");
    statement.bind(1, to_text(task.status).toStdString());
    statement.bind(2, task.title.toStdString());
    statement.bind(3, to_db_json(task.payload));
    statement.bind(4, task.progress);
    statement.bind(5, to_db_json(task.progress_data));
    bind_optional_time(statement, 6, task.started_at);
    bind_optional_time(statement, 7, task.completed_at);
    bind_optional_text(statement, 8, task.error_message);
    bind_optional_text(statement, 9, task.resume_token);
    // The id comes last because parameters are numbered by their place in the statement, and WHERE
    // follows the nine assignments.
    statement.bind(10, *task.id);
    statement.exec();
}

std::optional<Task> TaskRepository::get_by_id(std::int64_t task_id) const
{
    SQLite::Statement query(_db->connection(), std::string(SELECT_TASK) + "WHERE id = ?");
    query.bind(1, task_id);
    if (!query.executeStep())
        return std::nullopt;
    // The result can still be empty here, so a caller cannot tell an unreadable row from a missing
    // one.
    return read_task(query);
}

std::vector<Task> TaskRepository::list_all(std::optional<TaskStatus> status) const
{
    if (!status) {
        SQLite::Statement query(_db->connection(), std::string(SELECT_TASK) + NEWEST_FIRST);
        return read_tasks(query);
    }
    SQLite::Statement query(_db->connection(), std::string(SELECT_TASK) + "WHERE status = ?" + NEWEST_FIRST);
    query.bind(1, to_text(*status).toStdString());
    return read_tasks(query);
}

std::vector<Task> TaskRepository::list_resumable() const
{
    // The status texts are bound through to_text, the same conversion the writes use, so the
    // comparison matches what was stored.
    SQLite::Statement query(_db->connection(), std::string(SELECT_TASK)
                                                   + "WHERE status IN (?, ?) AND resume_token IS NOT NULL"
                                                   + NEWEST_FIRST);
    query.bind(1, to_text(TaskStatus::PAUSED).toStdString());
    query.bind(2, to_text(TaskStatus::RUNNING).toStdString());
    return read_tasks(query);
}

void TaskRepository::remove(std::int64_t task_id)
{
    // Dependent rows go through the foreign keys, which SQLite applies only on a connection where
    // their enforcement is switched on.
    SQLite::Statement statement(_db->connection(), "DELETE FROM tasks WHERE id = ?");
    statement.bind(1, task_id);
    statement.exec();
}

} // namespace korvane
