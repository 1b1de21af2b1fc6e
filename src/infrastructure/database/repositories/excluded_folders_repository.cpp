/*
 * Keeps a list of folder paths and tests whether a path falls under one of them. Paths are stored
 * and removed by their exact text; only is_excluded evens out slashes and letter case, at
 * comparison time, and it reads the list afresh on each call.
 */
#include "infrastructure/database/repositories/excluded_folders_repository.h"

#include "infrastructure/database/database_connection.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace korvane {
namespace {

QString normalised(const QString& path) { return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower(); }

} // namespace

ExcludedFoldersRepository::ExcludedFoldersRepository(std::shared_ptr<DatabaseConnection> db) : _db(std::move(db)) {}

QStringList ExcludedFoldersRepository::list_all() const
{
    SQLite::Statement query(_db->connection(), "SELECT folder_path FROM excluded_folders ORDER BY folder_path ASC");
    QStringList folders;
    while (query.executeStep())
        folders.append(QString::fromStdString(query.getColumn(0).getString()));
    return folders;
}

void ExcludedFoldersRepository::add(const QString& folder_path)
{
    SQLite::Statement insert(_db->connection(), "INSERT OR IGNORE INTO excluded_folders (folder_path) VALUES (?)");
    insert.bind(1, folder_path.toStdString());
    insert.exec();
}

void ExcludedFoldersRepository::remove(const QString& folder_path)
{
    SQLite::Statement statement(_db->connection(), "DELETE FROM excluded_folders WHERE folder_path = ?");
    statement.bind(1, folder_path.toStdString());
    statement.exec();
}

bool ExcludedFoldersRepository::is_excluded(const QString& path) const
{
    // A stored D:\Music is compared as "d:/music", which "D:/MUSIC/a.mp3", turned into
    // "d:/music/a.mp3", starts with. With no stored folders the loop does not run and nothing is
    // excluded.
    const QString candidate = normalised(path);
    const QStringList folders = list_all();
    for (const QString& folder : folders) {
        if (candidate.startsWith(normalised(folder)))
            return true;
    }
    return false;
}

} // namespace korvane
