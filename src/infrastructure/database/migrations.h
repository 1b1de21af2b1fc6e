#pragma once

namespace SQLite {
class Database;
}

namespace korvane {

inline constexpr int SCHEMA_VERSION = 7;

// Brings the file up to SCHEMA_VERSION in one transaction. Every step is idempotent, so
// a run interrupted before the version row was written is simply repeated at the next
// open.
void run_migrations(SQLite::Database& db);

} // namespace korvane
