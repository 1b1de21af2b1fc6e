/*
 * Records completed operations, lists them newest first and sums the bytes they saved. add writes
 * the task type, details and time as text, and read_entry converts them back for list_recent. The
 * total is computed inside SQLite from the stored task type text, so it does not pass through
 * read_entry and is not affected by an unreadable time stamp.
 */
#include "infrastructure/database/repositories/history_repository.h"

#include "domain/savings.h"
#include "infrastructure/database/database_connection.h"
#include "infrastructure/database/db_json.h"
#include "infrastructure/database/db_time.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <stdexcept>

namespace korvane {
namespace {

// Column numbers follow the SELECT in list_recent and must change with it. An unknown task type
// arrives as an exception and a bad time stamp as an empty optional; both end as "no entry", which
// the caller skips.
std::optional<HistoryEntry> read_entry(const SQLite::Statement& row)
{
    HistoryEntry entry;
    try {
        entry.task_type = task_type_from_text(QString::fromStdString(row.getColumn(1).getString()));
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    const auto created_at = parse_db_time(QString::fromStdString(row.getColumn(5).getString()));
    if (!created_at)
        return std::nullopt;
    entry.id = row.getColumn(0).getInt64();
    entry.title = QString::fromStdString(row.getColumn(2).getString());
    entry.summary = QString::fromStdString(row.getColumn(3).getString());
    entry.details = parse_db_json_object(row.getColumn(4).getString());
    entry.created_at = *created_at;
    entry.duration_seconds = row.getColumn(6).getDouble();
    entry.files_processed = row.getColumn(7).getInt64();
    entry.bytes_saved = row.getColumn(8).getInt64();
    return entry;
}

} // namespace

HistoryRepository::HistoryRepository(std::shared_ptr<DatabaseConnection> db) : _db(std::move(db)) {}

HistoryEntry HistoryRepository::add(HistoryEntry entry)
{
    SQLite::Database& db = _db->connection();
    SQLite::Statement insert(db, "INSERT INTO history (task_type, title, summary, details, created_at, "
                                 "duration_seconds, files_processed, bytes_saved) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, to_text(entry.task_type).toStdString());
    insert.bind(2, entry.title.toStdString());
    insert.bind(3, entry.summary.toStdString());
    insert.bind(4, to_db_json(entry.details));
    insert.bind(5, to_db_time(entry.created_at).toStdString());
    insert.bind(6, entry.duration_seconds);
    insert.bind(7, entry.files_processed);
    insert.bind(8, entry.bytes_saved);
    insert.exec();
    entry.id = db.getLastInsertRowid();
    return entry;
}

std::vector<HistoryEntry> HistoryRepository::list_recent(int limit) const
{
    SQLite::Statement query(_db->connection(),
                            "SELECT id, task_type, title, summary, details, created_at, duration_seconds, "
                            "files_processed, bytes_saved FROM history "
                            "ORDER BY created_at DESC, id DESC LIMIT ?");
    // Rows skipped by read_entry still use up the limit, so fewer entries than asked for can come
    // back even when older ones exist.
    query.bind(1, limit);
    std::vector<HistoryEntry> entries;
    while (query.executeStep()) {
        if (auto entry = read_entry(query))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

void HistoryRepository::clear() { _db->connection().exec("DELETE FROM history"); }

std::int64_t HistoryRepository::get_total_bytes_saved() const
{
    // The SQL has three fixed question marks. A fourth savings type without a fourth mark would
    // make the bind below fail at run time, so the mismatch is stopped at compile time instead.
    static_assert(SAVINGS_TASK_TYPES.size() == 3, "one placeholder per savings task type");
    SQLite::Statement query(_db->connection(),
                            "SELECT COALESCE(SUM(bytes_saved), 0) FROM history WHERE task_type IN (?, ?, ?)");
    int index = 1;
    for (const TaskType type : SAVINGS_TASK_TYPES)
        query.bind(index++, to_text(type).toStdString());
    // An aggregate without GROUP BY yields one row even for an empty table, so the result needs no
    // check. SUM over no rows is null, which COALESCE turns into 0.
    query.executeStep();
    return query.getColumn(0).getInt64();
}

} // namespace korvane
