/*
 * Writes log lines with a JSON context and reads the latest ones back. The three specialised
 * methods build a context that starts with an "event" name, merge the caller's members into it and
 * pass the result to log, which does the insert and stamps the row with the current time.
 */
#include "infrastructure/database/repositories/log_repository.h"

#include "infrastructure/database/database_connection.h"
#include "infrastructure/database/db_json.h"
#include "infrastructure/database/db_time.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace korvane {
namespace {

// Extra members follow the fixed ones; a name that repeats a fixed one replaces its
// value in place.
void append_members(JsonMap& context, const JsonMap& extra)
{
    // A value that is not a JSON object has no named members to merge, so the fixed ones are kept
    // as they are.
    if (!extra.is_object())
        return;
    for (const auto& [key, value] : extra.items())
        context[key] = value;
}

} // namespace

LogRepository::LogRepository(std::shared_ptr<DatabaseConnection> db) : _db(std::move(db)) {}

void LogRepository::log(const QString& level, const QString& message, const JsonMap& context)
{
    SQLite::Statement insert(_db->connection(),
                             "INSERT INTO logs (level, message, context, created_at) VALUES (?, ?, ?, ?)");
    insert.bind(1, level.toStdString());
    insert.bind(2, message.toStdString());
    insert.bind(3, to_db_json(context));
    insert.bind(4, db_now().toStdString());
    insert.exec();
}

void LogRepository::log_task_completed(const QString& task_type, const QString& message, double elapsed_seconds,
                                       std::int64_t bytes_saved, std::int64_t files_processed, const JsonMap& extra)
{
    JsonMap context = empty_json_map();
    context["event"] = "task_completed";
    context["task_type"] = task_type.toStdString();
    context["elapsed_seconds"] = elapsed_seconds;
    context["bytes_saved"] = bytes_saved;
    context["files_processed"] = files_processed;
    // Merged after the fixed members are set, so the caller has the last word: an extra
    // {"bytes_saved": 5} is logged as 5 whatever the bytes_saved argument was.
    append_members(context, extra);
    log(QStringLiteral("INFO"), message, context);
}

void LogRepository::log_task_cancelled(const QString& task_type, const QString& message, const JsonMap& extra)
{
    JsonMap context = empty_json_map();
    context["event"] = "task_cancelled";
    context["task_type"] = task_type.toStdString();
    append_members(context, extra);
    log(QStringLiteral("WARNING"), message, context);
}

void LogRepository::log_error(const QString& message, const JsonMap& context)
{
    JsonMap full = empty_json_map();
    full["event"] = "error";
    append_members(full, context);
    log(QStringLiteral("ERROR"), message, full);
}

std::vector<JsonMap> LogRepository::list_recent(int limit) const
{
    SQLite::Statement query(_db->connection(), "SELECT id, level, message, context, created_at FROM logs "
                                               "ORDER BY created_at DESC, id DESC LIMIT ?");
    // Lines logged within the same stamp are put in order by id, the later insert first. The limit
    // counts rows after that sorting.
    query.bind(1, limit);
    std::vector<JsonMap> rows;
    while (query.executeStep())
        rows.push_back(row_to_json_map(query));
    return rows;
}

} // namespace korvane
