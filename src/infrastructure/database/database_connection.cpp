#include "infrastructure/database/database_connection.h"

#include "infrastructure/database/migrations.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <mutex>
#include <stdexcept>

namespace korvane {
namespace {

std::mutex instance_mutex;
std::shared_ptr<DatabaseConnection> instance;

} // namespace

DatabaseConnection::DatabaseConnection(const QString& db_path) : _path(db_path)
{
    // A failure to make the folder is left to SQLite, whose message names the real problem.
    QDir().mkpath(QFileInfo(db_path).absolutePath());
    try {
        _db = std::make_unique<SQLite::Database>(db_path.toStdString(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX);
        // The command line and the window may run at once: each waits for the other's write
        // instead of failing with "database is locked". Set first, so that even the switch
        // to WAL and the first migration wait.
        _db->setBusyTimeout(BUSY_TIMEOUT_MS);
        _db->exec("PRAGMA foreign_keys = ON");
        _db->exec("PRAGMA journal_mode = WAL");
        run_migrations(*_db);
    } catch (const SQLite::Exception& error) {
        _db.reset();
        // SQLite's text alone ("file is not a database") does not say which file.
        throw std::runtime_error("Cannot open the database " + QDir::toNativeSeparators(db_path).toStdString() + ": "
                                 + error.what());
    }
}

DatabaseConnection::~DatabaseConnection() = default;

std::shared_ptr<DatabaseConnection> DatabaseConnection::get_instance(const std::optional<QString>& db_path)
{
    const std::lock_guard<std::mutex> lock(instance_mutex);
    if (!instance) {
        if (!db_path)
            throw std::runtime_error("Database path required for first initialization");
        instance = std::make_shared<DatabaseConnection>(*db_path);
    }
    return instance;
}

SQLite::Database& DatabaseConnection::connection()
{
    if (!_db)
        throw std::runtime_error("Database connection is closed: " + _path.toStdString());
    return *_db;
}

void DatabaseConnection::close()
{
    _db.reset();
    // The process-wide pointer may be the last owner of this object: it is dropped at the
    // end of this function, after the lock is released and no member is touched again.
    std::shared_ptr<DatabaseConnection> forgotten;
    {
        const std::lock_guard<std::mutex> lock(instance_mutex);
        if (instance.get() == this)
            forgotten = std::move(instance);
    }
}

QString DatabaseConnection::path() const { return _path; }

bool DatabaseConnection::is_open() const { return _db != nullptr; }

} // namespace korvane
