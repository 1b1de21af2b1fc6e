#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace SQLite {
class Database;
}

namespace korvane {

// The one SQLite connection of the process. It is opened in serialized mode because the
// stream-resolution thread reads through it while the GUI thread writes; SQLite then
// makes every call atomic and the program needs no lock of its own.
class DatabaseConnection final {
public:
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int BUSY_TIMEOUT_MS = 10000;

    // Creates the parent folder, opens (or creates) the file, turns foreign keys on,
    // switches to WAL and migrates. Throws std::runtime_error naming the file and SQLite's
    // reason when any of that fails.
    explicit DatabaseConnection(const QString& db_path);
    ~DatabaseConnection();

    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    // The process-wide connection; the first call must name the file, later calls ignore
    // any path they are given.
    static std::shared_ptr<DatabaseConnection> get_instance(const std::optional<QString>& db_path = std::nullopt);

    SQLite::Database& connection();

    // Closes the file and, when this is the process-wide connection, forgets it so the
    // next get_instance with a path opens the database again.
    void close();

    QString path() const;
    bool is_open() const;

private:
    QString _path;
    std::unique_ptr<SQLite::Database> _db;
};

} // namespace korvane
