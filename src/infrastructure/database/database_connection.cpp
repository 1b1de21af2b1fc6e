#include "infrastructure/database/database_connection.h"

#include "infrastructure/database/migrations.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace korvane {
namespace {

std::mutex instance_mutex;
std::shared_ptr<DatabaseConnection> instance;

bool is_busy(const SQLite::Exception& error)
{
    const int primary = error.getErrorCode() & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The busy time-out does not cover everything opening does: when two processes switch a
// new file to WAL or start its first migration together, SQLite answers one of them BUSY
// at once rather than let both wait for each other. That one steps back (the migration's
// transaction rolls back) and tries again until the same time-out has passed.
void prepare_waiting_for_others(SQLite::Database& db)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(DatabaseConnection::BUSY_TIMEOUT_MS);
    for (;;) {
        try {
            db.exec("PRAGMA foreign_keys = ON");
            db.exec("PRAGMA journal_mode = WAL");
            run_migrations(db);
            return;
        } catch (const SQLite::Exception& error) {
            if (!is_busy(error) || std::chrono::steady_clock::now() >= deadline)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

DatabaseConnection::DatabaseConnection(const QString& db_path) : _path(db_path)
{
    // A failure to make the folder is left to SQLite, whose message names the real problem.
    QDir().mkpath(QFileInfo(db_path).absolutePath());
    try {
        _db = std::make_unique<SQLite::Database>(db_path.toStdString(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX);
        // The command line and the window may run at once: each waits for the other's write
        // instead of failing with "database is locked".
        _db->setBusyTimeout(BUSY_TIMEOUT_MS);
        prepare_waiting_for_others(*_db);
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
