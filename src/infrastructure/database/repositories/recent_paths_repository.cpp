/*
 * Keeps one row per category and path, and lists a category by the time of last use. Adding a
 * known path renews its time instead of making a second row, which moves it to the front of the
 * next listing.
 */
#include "infrastructure/database/repositories/recent_paths_repository.h"

#include "infrastructure/database/database_connection.h"
#include "infrastructure/database/db_time.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace korvane {

RecentPathsRepository::RecentPathsRepository(std::shared_ptr<DatabaseConnection> db) : _db(std::move(db)) {}

QStringList RecentPathsRepository::list_all(const QString& category) const
{
    // Among equal times the row inserted later comes first.
    SQLite::Statement query(_db->connection(), "SELECT path FROM recent_paths WHERE category = ? "
                                               "ORDER BY accessed_at DESC, id DESC LIMIT ?");
    query.bind(1, category.toStdString());
    query.bind(2, MAX_PER_CATEGORY);
    QStringList paths;
    while (query.executeStep())
        paths.append(QString::fromStdString(query.getColumn(0).getString()));
    return paths;
}

void RecentPathsRepository::add(const QString& category, const QString& path)
{
    // The conflict target needs a unique constraint on category and path together; without one
    // SQLite refuses to prepare the statement.
    SQLite::Statement upsert(_db->connection(),
                             "INSERT INTO recent_paths (category, path, accessed_at) VALUES (?, ?, ?) "
                             "ON CONFLICT(category, path) DO UPDATE SET accessed_at = excluded.accessed_at");
    upsert.bind(1, category.toStdString());
    upsert.bind(2, path.toStdString());
    upsert.bind(3, db_now().toStdString());
    upsert.exec();
}

} // namespace korvane
