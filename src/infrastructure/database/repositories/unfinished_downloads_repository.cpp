/*
 * Saves the list of unfinished downloads as a whole and loads it again in the same order. A save
 * empties the table and writes every task anew inside one transaction, with a position column to
 * carry the order. A load sorts by that column, drops rows whose media type is unknown and keeps a
 * null apart from an empty text in the optional fields.
 */
#include "infrastructure/database/repositories/unfinished_downloads_repository.h"

#include "infrastructure/database/database_connection.h"
#include "infrastructure/database/db_time.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <stdexcept>

namespace korvane {
namespace {

// An empty optional is bound as SQL NULL, which optional_text turns back into nullopt.
void bind_optional(SQLite::Statement& statement, int index, const std::optional<QString>& value)
{
    if (value)
        statement.bind(index, value->toStdString());
    else
        statement.bind(index);
}

std::optional<QString> optional_text(const SQLite::Column& column)
{
    if (column.isNull())
        return std::nullopt;
    return QString::fromStdString(column.getString());
}

} // namespace

UnfinishedDownloadsRepository::UnfinishedDownloadsRepository(std::shared_ptr<DatabaseConnection> db)
    : _db(std::move(db))
{
}

// The given list becomes the whole content of the table; an empty list leaves the table empty.
void UnfinishedDownloadsRepository::replace(const std::vector<DownloadTask>& tasks)
{
    SQLite::Database& db = _db->connection();
    // Immediate: a deferred transaction that another process writes under meanwhile cannot
    // take the write lock later, however long it waits.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    // The delete belongs to the same transaction as the inserts. If one of them throws, the
    // transaction's destructor rolls back and the previous list is still there.
    db.exec("DELETE FROM unfinished_downloads");
    SQLite::Statement insert(db, "INSERT INTO unfinished_downloads (id, position, title, url, platform, media_type, "
                                 "output_folder, format_id, thumbnail_url, quality_label, playlist_id, "
                                 "playlist_title, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Numbers the rows in list order, so three tasks get 0, 1 and 2. Without it the table would
    // hold no record of the order.
    int position = 0;
    for (const DownloadTask& task : tasks) {
        // One prepared statement serves all rows. SQLite accepts new bindings only after a reset,
        // and clearing sets the old values to null so that none carries over from the previous
        // task.
        insert.reset();
        insert.clearBindings();
        insert.bind(1, task.id.toStdString());
        insert.bind(2, position++);
        insert.bind(3, task.title.toStdString());
        insert.bind(4, task.url.toStdString());
        insert.bind(5, task.platform.toStdString());
        insert.bind(6, to_text(task.media_type).toStdString());
        insert.bind(7, task.output_folder.toStdString());
        bind_optional(insert, 8, task.format_id);
        insert.bind(9, task.thumbnail_url.toStdString());
        insert.bind(10, task.quality_label.toStdString());
        bind_optional(insert, 11, task.playlist_id);
        bind_optional(insert, 12, task.playlist_title);
        insert.bind(13, to_db_time(task.created_at).toStdString());
        insert.exec();
    }
    // Nothing is kept until this point; leaving the function earlier undoes the delete as well.
    transaction.commit();
}

std::vector<DownloadTask> UnfinishedDownloadsRepository::list() const
{
    SQLite::Statement query(_db->connection(),
                            "SELECT id, title, url, platform, media_type, output_folder, format_id, thumbnail_url, "
                            "quality_label, playlist_id, playlist_title, created_at FROM unfinished_downloads "
                            "ORDER BY position");
    std::vector<DownloadTask> tasks;
    while (query.executeStep()) {
        DownloadTask task;
        try {
            // Read first because it alone decides whether the row is used; an unknown text throws,
            // and the loop moves on to the next row.
            task.media_type = media_download_type_from_text(QString::fromStdString(query.getColumn(4).getString()));
        } catch (const std::invalid_argument&) {
            continue;
        }
        task.id = QString::fromStdString(query.getColumn(0).getString());
        task.title = QString::fromStdString(query.getColumn(1).getString());
        task.url = QString::fromStdString(query.getColumn(2).getString());
        task.platform = QString::fromStdString(query.getColumn(3).getString());
        task.output_folder = QString::fromStdString(query.getColumn(5).getString());
        task.format_id = optional_text(query.getColumn(6));
        task.thumbnail_url = QString::fromStdString(query.getColumn(7).getString());
        task.quality_label = QString::fromStdString(query.getColumn(8).getString());
        task.playlist_id = optional_text(query.getColumn(9));
        task.playlist_title = optional_text(query.getColumn(10));
        // A time stamp that does not parse does not cost the download its place in the list:
        // created_at just keeps the value a new DownloadTask has.
        if (const auto created = parse_db_time(QString::fromStdString(query.getColumn(11).getString())))
            task.created_at = *created;
        tasks.push_back(std::move(task));
    }
    return tasks;
}

} // namespace korvane
