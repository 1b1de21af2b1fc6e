/*
 * Upgrades a SQLite file step by step. run_migrations opens one exclusive transaction, reads the
 * number stored in schema_version, and hands each higher version up to SCHEMA_VERSION to
 * apply_migration, which runs either a fixed SQL script or a function that adds columns. The steps
 * must run in ascending order, because later ones alter or read tables that earlier ones create.
 * The number reached is written last and committed together with the schema changes, so the two
 * cannot disagree.
 */
#include "infrastructure/database/migrations.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <array>
#include <set>
#include <string>

namespace korvane {
namespace {

// Every statement only creates what is missing, so re-running a migration is harmless.

constexpr const char* MIGRATION_1 = R"sql(
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS tasks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    task_type TEXT NOT NULL,
    status TEXT NOT NULL,
    title TEXT NOT NULL,
    payload TEXT NOT NULL DEFAULT '{}',
    progress REAL NOT NULL DEFAULT 0,
    progress_data TEXT NOT NULL DEFAULT '{}',
    created_at TEXT NOT NULL,
    started_at TEXT,
    completed_at TEXT,
    error_message TEXT,
    resume_token TEXT
);
CREATE TABLE IF NOT EXISTS history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    task_type TEXT NOT NULL,
    title TEXT NOT NULL,
    summary TEXT NOT NULL,
    details TEXT NOT NULL DEFAULT '{}',
    created_at TEXT NOT NULL,
    duration_seconds REAL NOT NULL DEFAULT 0,
    files_processed INTEGER NOT NULL DEFAULT 0,
    bytes_saved INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS excluded_folders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    folder_path TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS recent_paths (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    category TEXT NOT NULL,
    path TEXT NOT NULL,
    accessed_at TEXT NOT NULL,
    UNIQUE(category, path)
);
CREATE TABLE IF NOT EXISTS logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    level TEXT NOT NULL,
    message TEXT NOT NULL,
    context TEXT NOT NULL DEFAULT '{}',
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    task_id INTEGER NOT NULL,
    priority INTEGER NOT NULL DEFAULT 0,
    queued_at TEXT NOT NULL,
    FOREIGN KEY (task_id) REFERENCES tasks(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_tasks_status ON tasks(status);
CREATE INDEX IF NOT EXISTS idx_history_created ON history(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_recent_paths_cat ON recent_paths(category);
)sql";

// Needs version 1 to have run: the foreign keys point at tasks, and the closing INSERT copies the
// rows of recent_paths. UNIQUE(category, path) together with OR IGNORE makes that copy repeatable,
// since a pair already in recent_locations is skipped and keeps its own accessed_at. The old
// recent_paths table stays in place.
constexpr const char* MIGRATION_2 = R"sql(
CREATE TABLE IF NOT EXISTS task_progress (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    task_id INTEGER NOT NULL UNIQUE,
    last_index INTEGER NOT NULL DEFAULT 0,
    total_items INTEGER NOT NULL DEFAULT 0,
    checkpoint_data TEXT NOT NULL DEFAULT '{}',
    updated_at TEXT NOT NULL,
    FOREIGN KEY (task_id) REFERENCES tasks(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS operations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    task_id INTEGER,
    operation_type TEXT NOT NULL,
    status TEXT NOT NULL,
    payload TEXT NOT NULL DEFAULT '{}',
    result TEXT NOT NULL DEFAULT '{}',
    started_at TEXT,
    completed_at TEXT,
    elapsed_seconds REAL NOT NULL DEFAULT 0,
    FOREIGN KEY (task_id) REFERENCES tasks(id) ON DELETE SET NULL
);
CREATE TABLE IF NOT EXISTS search_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    query TEXT NOT NULL,
    filters TEXT NOT NULL DEFAULT '{}',
    result_count INTEGER NOT NULL DEFAULT 0,
    searched_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS recent_locations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    category TEXT NOT NULL,
    path TEXT NOT NULL,
    accessed_at TEXT NOT NULL,
    UNIQUE(category, path)
);
CREATE INDEX IF NOT EXISTS idx_task_progress_task ON task_progress(task_id);
CREATE INDEX IF NOT EXISTS idx_operations_status ON operations(status);
CREATE INDEX IF NOT EXISTS idx_search_history_date ON search_history(searched_at DESC);
CREATE INDEX IF NOT EXISTS idx_recent_locations_cat ON recent_locations(category);
INSERT OR IGNORE INTO recent_locations (category, path, accessed_at)
    SELECT category, path, accessed_at FROM recent_paths;
)sql";

// The descending date index matches the ORDER BY of DownloadHistoryRepository::list_recent. It can
// serve as a time index because the stamps are stored as text that sorts in time order.
constexpr const char* MIGRATION_3 = R"sql(
CREATE TABLE IF NOT EXISTS download_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    title TEXT NOT NULL,
    url TEXT NOT NULL,
    platform TEXT NOT NULL,
    output_folder TEXT NOT NULL,
    file_size INTEGER NOT NULL DEFAULT 0,
    media_type TEXT NOT NULL,
    downloaded_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_download_history_date ON download_history(downloaded_at DESC);
CREATE INDEX IF NOT EXISTS idx_download_history_platform ON download_history(platform);
)sql";

// Deleting a playlist cascades to its items and from them to their playback positions, as long as
// the connection has foreign keys on. item_id is itself the primary key of playback_positions, so
// an item has at most one saved position. The columns scope, channel, thumbnail_path and
// file_owned are not here; versions 5 and 7 add them. A column written only into this script would
// not reach files already at version 4 or later.
constexpr const char* MIGRATION_4 = R"sql(
CREATE TABLE IF NOT EXISTS media_playlists (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    kind TEXT NOT NULL DEFAULT 'custom',
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS media_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    playlist_id INTEGER NOT NULL,
    title TEXT NOT NULL,
    url TEXT NOT NULL,
    filepath TEXT,
    thumbnail_url TEXT,
    duration INTEGER NOT NULL DEFAULT 0,
    storage_mode TEXT NOT NULL DEFAULT 'offline',
    media_mode TEXT NOT NULL DEFAULT 'watch',
    sort_order INTEGER NOT NULL DEFAULT 0,
    added_at TEXT NOT NULL,
    FOREIGN KEY (playlist_id) REFERENCES media_playlists(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS playback_positions (
    item_id INTEGER PRIMARY KEY,
    position_seconds REAL NOT NULL DEFAULT 0,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (item_id) REFERENCES media_items(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_media_items_playlist ON media_items(playlist_id, sort_order);
CREATE INDEX IF NOT EXISTS idx_media_items_title ON media_items(title);
)sql";

// Downloads left to finish at the next start, keyed by the task's id, which names the
// folder its partial file waits in.
constexpr const char* MIGRATION_6 = R"sql(
CREATE TABLE IF NOT EXISTS unfinished_downloads (
    id TEXT PRIMARY KEY,
    position INTEGER NOT NULL,
    title TEXT NOT NULL,
    url TEXT NOT NULL,
    platform TEXT NOT NULL DEFAULT '',
    media_type TEXT NOT NULL,
    output_folder TEXT NOT NULL,
    format_id TEXT,
    thumbnail_url TEXT NOT NULL DEFAULT '',
    quality_label TEXT NOT NULL DEFAULT '',
    playlist_id TEXT,
    playlist_title TEXT,
    created_at TEXT NOT NULL
);
)sql";

// One column to add to an existing table. The three texts are joined into an ALTER TABLE statement
// as they stand, without quoting, so they have to be literals from this code.
struct AddedColumn {
    const char* table;
    const char* column;
    // Type and constraints. A NOT NULL column needs a non-null default here, because SQLite has to
    // give the rows already in the table a value.
    const char* definition;
};

// Some files gained a few of these columns before the version row said so; each is
// added only when the table lacks it.
constexpr std::array<AddedColumn, 3> MIGRATION_5_COLUMNS{{
    {"media_playlists", "scope", "TEXT NOT NULL DEFAULT 'offline'"},
    {"media_items", "channel", "TEXT NOT NULL DEFAULT ''"},
    {"media_items", "thumbnail_path", "TEXT"},
}};

std::set<std::string> column_names(SQLite::Database& db, const char* table)
{
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?)");
    query.bind(1, table);
    std::set<std::string> names;
    while (query.executeStep())
        names.insert(query.getColumn(0).getString());
    return names;
}

// SQLite has no "ADD COLUMN IF NOT EXISTS", and adding a column twice is an error, so the check
// against column_names is what makes this step repeatable.
void migration_5(SQLite::Database& db)
{
    for (const AddedColumn& added : MIGRATION_5_COLUMNS) {
        // The names are read again for each entry, so a table listed twice, as media_items is, is
        // checked as the previous ALTER left it.
        if (column_names(db, added.table).count(added.column) != 0)
            continue;
        // Identifiers cannot be bound; these come from the constant table above.
        db.exec(std::string("ALTER TABLE ") + added.table + " ADD COLUMN " + added.column + ' ' + added.definition);
    }
}

// Which entries' files the library downloaded itself. Entries stored before this was
// recorded count as given files: removing them never takes a file that may be the user's.
void migration_7(SQLite::Database& db)
{
    if (column_names(db, "media_items").count("file_owned") == 0)
        db.exec("ALTER TABLE media_items ADD COLUMN file_owned INTEGER NOT NULL DEFAULT 0");
}

// Runs a single step and leaves the version number to run_migrations. A number without a case does
// nothing here, yet the caller still counts it as applied, so raising SCHEMA_VERSION must go
// together with a new case.
void apply_migration(SQLite::Database& db, int version)
{
    switch (version) {
    case 1:
        db.exec(MIGRATION_1);
        break;
    case 2:
        db.exec(MIGRATION_2);
        break;
    case 3:
        db.exec(MIGRATION_3);
        break;
    case 4:
        db.exec(MIGRATION_4);
        break;
    case 5:
        migration_5(db);
        break;
    case 6:
        db.exec(MIGRATION_6);
        break;
    case 7:
        migration_7(db);
        break;
    default:
        break;
    }
}

} // namespace

void run_migrations(SQLite::Database& db)
{
    // Exclusive from the start: two processes opening a new database at once must not both
    // read "no schema" and then both create it; the second waits and finds it made.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::EXCLUSIVE);
    db.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");

    // Zero stands for a file without a version row, which makes the loop below start at version 1.
    int current = 0;
    bool has_row = false;
    {
        // The inner block finalises this statement before the migrations run, so no half-read
        // cursor stays open while the schema changes.
        SQLite::Statement query(db, "SELECT version FROM schema_version LIMIT 1");
        if (query.executeStep()) {
            has_row = true;
            current = query.getColumn(0).getInt();
        }
    }

    // A file at version 4 runs 5, 6 and 7 and ends with current at 7. A file written by a newer
    // program, say at 9, runs nothing and keeps its 9, so its number is not lowered.
    for (int version = 1; version <= SCHEMA_VERSION; ++version) {
        if (current < version) {
            apply_migration(db, version);
            current = version;
        }
    }

    // The table is meant to hold a single row: it is inserted only when none was found, and the
    // UPDATE can therefore do without a WHERE clause.
    SQLite::Statement write(db, has_row ? "UPDATE schema_version SET version = ?"
                                        : "INSERT INTO schema_version (version) VALUES (?)");
    write.bind(1, current);
    write.exec();
    // An exception before this point destroys the transaction uncommitted, which rolls back the
    // new tables and columns as well, since SQLite treats schema changes as part of the
    // transaction.
    transaction.commit();
}

} // namespace korvane
