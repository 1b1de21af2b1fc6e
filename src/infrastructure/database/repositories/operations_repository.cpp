/*
 * Keeps the operations log as one row per operation. The start method inserts the row as running
 * and hands back its id, and complete, fail or cancel later close that row through the shared
 * finish. The caller has to hold on to the id between the two calls, since the repository keeps
 * nothing but the shared connection. The list_recent method reads the rows back as JSON maps.
 */
#include "infrastructure/database/repositories/operations_repository.h"

#include "infrastructure/database/database_connection.h"
#include "infrastructure/database/db_json.h"
#include "infrastructure/database/db_time.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace korvane {

OperationsRepository::OperationsRepository(std::shared_ptr<DatabaseConnection> db) : _db(std::move(db)) {}

std::int64_t OperationsRepository::start(const QString& operation_type, const JsonMap& payload,
                                         std::optional<std::int64_t> task_id)
{
    SQLite::Database& db = _db->connection();
    SQLite::Statement insert(db, "INSERT INTO operations (task_id, operation_type, status, payload, started_at) "
                                 "VALUES (?, ?, ?, ?, ?)");
    // Binding without a value stores NULL, so an operation that belongs to no task gets a NULL
    // task_id.
    if (task_id)
        insert.bind(1, *task_id);
    else
        insert.bind(1);
    insert.bind(2, operation_type.toStdString());
    insert.bind(3, "running");
    insert.bind(4, to_db_json(payload));
    insert.bind(5, db_now().toStdString());
    insert.exec();
    // SQLite keeps this id per connection, so it has to be read before another insert runs on the
    // shared one.
    return db.getLastInsertRowid();
}

void OperationsRepository::complete(std::int64_t operation_id, const JsonMap& result, double elapsed)
{
    finish(operation_id, "completed", result, elapsed);
}

void OperationsRepository::fail(std::int64_t operation_id, const QString& error, double elapsed)
{
    JsonMap result = empty_json_map();
    result["error"] = error.toStdString();
    finish(operation_id, "failed", result, elapsed);
}

void OperationsRepository::cancel(std::int64_t operation_id, double elapsed)
{
    // The nullopt reaches the statement as NULL, which is what makes finish keep the stored
    // result.
    finish(operation_id, "cancelled", std::nullopt, elapsed);
}

// The current status is not checked, so a second call for the same id replaces the first outcome.
// An id without a row changes nothing and raises no error.
void OperationsRepository::finish(std::int64_t operation_id, const char* status, const std::optional<JsonMap>& result,
                                  double elapsed)
{
    // COALESCE keeps the stored result when none is given.
    SQLite::Statement statement(_db->connection(), "UPDATE operations SET status = ?, result = COALESCE(?, result), "
                                                   "completed_at = ?, elapsed_seconds = ? WHERE id = ?");
    statement.bind(1, status);
    if (result)
        statement.bind(2, to_db_json(*result));
    else
        statement.bind(2);
    statement.bind(3, db_now().toStdString());
    statement.bind(4, elapsed);
    statement.bind(5, operation_id);
    statement.exec();
}

std::vector<JsonMap> OperationsRepository::list_recent(int limit) const
{
    // Equal start times fall back to the id, so the row inserted later comes first. SQLite takes a
    // negative limit as no limit.
    SQLite::Statement query(_db->connection(),
                            "SELECT id, task_id, operation_type, status, payload, result, started_at, "
                            "completed_at, elapsed_seconds FROM operations "
                            "ORDER BY started_at DESC, id DESC LIMIT ?");
    query.bind(1, limit);
    std::vector<JsonMap> rows;
    while (query.executeStep())
        rows.push_back(row_to_json_map(query));
    return rows;
}

} // namespace korvane
