/*
 * Stores finished downloads and lists them newest first. Enumerations, paths and times are turned
 * into text on the way in by add and turned back by read_entry on the way out, so both sides must
 * keep using matching conversions. list_recent drops a row that read_entry cannot convert and
 * carries on with the next one.
 */
#include "infrastructure/database/repositories/download_history_repository.h"

#include "domain/path_record.h"
#include "infrastructure/database/database_connection.h"
#include "infrastructure/database/db_time.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <stdexcept>

namespace korvane {
namespace {

// Reads columns by position, so the indexes must follow the SELECT list in list_recent. The two
// conversions that can reject a row come first.
std::optional<DownloadHistoryEntry> read_entry(const SQLite::Statement& row)
{
    DownloadHistoryEntry entry;
    try {
        entry.media_type = media_download_type_from_text(QString::fromStdString(row.getColumn(6).getString()));
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    const auto downloaded_at = parse_db_time(QString::fromStdString(row.getColumn(7).getString()));
    if (!downloaded_at)
        return std::nullopt;
    entry.id = row.getColumn(0).getInt64();
    entry.title = QString::fromStdString(row.getColumn(1).getString());
    entry.url = QString::fromStdString(row.getColumn(2).getString());
    entry.platform = QString::fromStdString(row.getColumn(3).getString());
    entry.output_folder = path_from_record(row.getColumn(4).getString());
    entry.file_size = row.getColumn(5).getInt64();
    entry.downloaded_at = *downloaded_at;
    return entry;
}

} // namespace

DownloadHistoryRepository::DownloadHistoryRepository(std::shared_ptr<DatabaseConnection> db) : _db(std::move(db)) {}

DownloadHistoryEntry DownloadHistoryRepository::add(DownloadHistoryEntry entry)
{
    SQLite::Database& db = _db->connection();
    SQLite::Statement insert(db, "INSERT INTO download_history (title, url, platform, output_folder, file_size, "
                                 "media_type, downloaded_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, entry.title.toStdString());
    insert.bind(2, entry.url.toStdString());
    insert.bind(3, entry.platform.toStdString());
    insert.bind(4, path_record(entry.output_folder));
    insert.bind(5, entry.file_size);
    insert.bind(6, to_text(entry.media_type).toStdString());
    insert.bind(7, to_db_time(entry.downloaded_at).toStdString());
    insert.exec();
    // The row id belongs to the latest insert on this connection, so it has to be read before
    // anything else is inserted.
    entry.id = db.getLastInsertRowid();
    return entry;
}

std::vector<DownloadHistoryEntry> DownloadHistoryRepository::list_recent(int limit) const
{
    SQLite::Statement query(_db->connection(),
                            "SELECT id, title, url, platform, output_folder, file_size, media_type, downloaded_at "
                            "FROM download_history ORDER BY downloaded_at DESC, id DESC LIMIT ?");
    // The limit applies before unreadable rows are dropped: with a limit of 200 and three such
    // rows among them, 197 entries come back.
    query.bind(1, limit);
    std::vector<DownloadHistoryEntry> entries;
    while (query.executeStep()) {
        if (auto entry = read_entry(query))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

} // namespace korvane
