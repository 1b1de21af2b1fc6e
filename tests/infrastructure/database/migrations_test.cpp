/*
 * Checks that database migrations lead to one fixed schema, whether they start from a new file,
 * from a file at version 4 or from a current file whose version row was turned back. Three readers
 * turn the live schema into plain strings for columns, indexes and foreign keys, which are
 * compared with the expected tables written out below. Opening a DatabaseConnection on a path is
 * what brings a file up to date, so each upgrade test prepares the file, closes it and then opens
 * it that way. The last tests check what the foreign keys do to rows when a parent is deleted or
 * missing. A schema change needs the expected tables and the version numbers here updated
 * together.
 */
#include "database_fixture.h"

#include "infrastructure/database/migrations.h"
#include "infrastructure/database/repositories/operations_repository.h"
#include "infrastructure/database/repositories/task_progress_repository.h"
#include "infrastructure/database/repositories/task_repository.h"

#include <map>
#include <set>

namespace korvane::test {
namespace {

// A file as the version that knew four migrations left it: its own SQL, independent of
// the code under test, with one playlist and one item.
constexpr const char* VERSION_4_FILE = R"sql(
CREATE TABLE schema_version (version INTEGER NOT NULL);
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, task_type TEXT NOT NULL, status TEXT NOT NULL,
    title TEXT NOT NULL, payload TEXT NOT NULL DEFAULT '{}', progress REAL NOT NULL DEFAULT 0,
    progress_data TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL, started_at TEXT, completed_at TEXT,
    error_message TEXT, resume_token TEXT);
CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, task_type TEXT NOT NULL, title TEXT NOT NULL,
    summary TEXT NOT NULL, details TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL,
    duration_seconds REAL NOT NULL DEFAULT 0, files_processed INTEGER NOT NULL DEFAULT 0,
    bytes_saved INTEGER NOT NULL DEFAULT 0);
CREATE TABLE excluded_folders (id INTEGER PRIMARY KEY AUTOINCREMENT, folder_path TEXT NOT NULL UNIQUE);
CREATE TABLE recent_paths (id INTEGER PRIMARY KEY AUTOINCREMENT, category TEXT NOT NULL, path TEXT NOT NULL,
    accessed_at TEXT NOT NULL, UNIQUE(category, path));
CREATE TABLE logs (id INTEGER PRIMARY KEY AUTOINCREMENT, level TEXT NOT NULL, message TEXT NOT NULL,
    context TEXT NOT NULL DEFAULT '{}', created_at TEXT NOT NULL);
CREATE TABLE queue (id INTEGER PRIMARY KEY AUTOINCREMENT,
    task_id INTEGER NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
    priority INTEGER NOT NULL DEFAULT 0, queued_at TEXT NOT NULL);
CREATE INDEX idx_tasks_status ON tasks(status);
CREATE INDEX idx_history_created ON history(created_at DESC);
CREATE INDEX idx_recent_paths_cat ON recent_paths(category);
CREATE TABLE task_progress (id INTEGER PRIMARY KEY AUTOINCREMENT,
    task_id INTEGER NOT NULL UNIQUE REFERENCES tasks(id) ON DELETE CASCADE,
    last_index INTEGER NOT NULL DEFAULT 0, total_items INTEGER NOT NULL DEFAULT 0,
    checkpoint_data TEXT NOT NULL DEFAULT '{}', updated_at TEXT NOT NULL);
CREATE TABLE operations (id INTEGER PRIMARY KEY AUTOINCREMENT,
    task_id INTEGER REFERENCES tasks(id) ON DELETE SET NULL, operation_type TEXT NOT NULL,
    status TEXT NOT NULL, payload TEXT NOT NULL DEFAULT '{}', result TEXT NOT NULL DEFAULT '{}',
    started_at TEXT, completed_at TEXT, elapsed_seconds REAL NOT NULL DEFAULT 0);
CREATE TABLE search_history (id INTEGER PRIMARY KEY AUTOINCREMENT, query TEXT NOT NULL,
    filters TEXT NOT NULL DEFAULT '{}', result_count INTEGER NOT NULL DEFAULT 0, searched_at TEXT NOT NULL);
CREATE TABLE recent_locations (id INTEGER PRIMARY KEY AUTOINCREMENT, category TEXT NOT NULL,
    path TEXT NOT NULL, accessed_at TEXT NOT NULL, UNIQUE(category, path));
CREATE INDEX idx_task_progress_task ON task_progress(task_id);
CREATE INDEX idx_operations_status ON operations(status);
CREATE INDEX idx_search_history_date ON search_history(searched_at DESC);
CREATE INDEX idx_recent_locations_cat ON recent_locations(category);
CREATE TABLE download_history (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, url TEXT NOT NULL,
    platform TEXT NOT NULL, output_folder TEXT NOT NULL, file_size INTEGER NOT NULL DEFAULT 0,
    media_type TEXT NOT NULL, downloaded_at TEXT NOT NULL);
CREATE INDEX idx_download_history_date ON download_history(downloaded_at DESC);
CREATE INDEX idx_download_history_platform ON download_history(platform);
CREATE TABLE media_playlists (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
    kind TEXT NOT NULL DEFAULT 'custom', created_at TEXT NOT NULL);
CREATE TABLE media_items (id INTEGER PRIMARY KEY AUTOINCREMENT,
    playlist_id INTEGER NOT NULL REFERENCES media_playlists(id) ON DELETE CASCADE,
    title TEXT NOT NULL, url TEXT NOT NULL, filepath TEXT, thumbnail_url TEXT,
    duration INTEGER NOT NULL DEFAULT 0, storage_mode TEXT NOT NULL DEFAULT 'offline',
    media_mode TEXT NOT NULL DEFAULT 'watch', sort_order INTEGER NOT NULL DEFAULT 0, added_at TEXT NOT NULL);
CREATE TABLE playback_positions (item_id INTEGER PRIMARY KEY REFERENCES media_items(id) ON DELETE CASCADE,
    position_seconds REAL NOT NULL DEFAULT 0, updated_at TEXT NOT NULL);
CREATE INDEX idx_media_items_playlist ON media_items(playlist_id, sort_order);
CREATE INDEX idx_media_items_title ON media_items(title);
INSERT INTO schema_version (version) VALUES (4);
INSERT INTO media_playlists (name, created_at) VALUES ('Road trip', '2024-05-01T10:00:00');
INSERT INTO media_items (playlist_id, title, url, added_at)
    VALUES (1, 'Song', 'https://example.invalid/v', '2024-05-01T10:00:01');
)sql";

// Column descriptions as "name TYPE [NOT NULL] [DEFAULT x] [PK]".
using Columns = std::vector<std::string>;
using Schema = std::map<std::string, Columns>;

// Reads every table into a map from its name to its column descriptions. Tables compare regardless
// of creation order, but columns are kept in declaration order, so a column added in another place
// counts as a difference. UNIQUE and AUTOINCREMENT do not appear in this result and are checked
// separately.
Schema read_schema(SQLite::Database& db)
{
    Schema schema;
    // The name filter drops SQLite's internal tables, such as sqlite_sequence, which appears as
    // soon as a table uses AUTOINCREMENT.
    SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    while (tables.executeStep()) {
        const std::string table = tables.getColumn(0).getString();
        SQLite::Statement info(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) "
                                   "ORDER BY cid");
        info.bind(1, table);
        // Creates the map entry on first access. The reference stays valid while other tables are
        // added, because std::map does not move its elements.
        Columns& columns = schema[table];
        while (info.executeStep()) {
            std::string text = info.getColumn(0).getString() + ' ' + info.getColumn(1).getString();
            if (info.getColumn(2).getInt() != 0)
                text += " NOT NULL";
            // SQLite returns the default as SQL text, so a string default keeps its quotes:
            // payload in tasks becomes "payload TEXT NOT NULL DEFAULT '{}'". A column without a
            // default gives NULL here.
            if (!info.getColumn(3).isNull())
                text += " DEFAULT " + info.getColumn(3).getString();
            // The value is the column's place within the primary key, starting at 1, and 0 means
            // it is not part of it. An INTEGER PRIMARY KEY is not reported as NOT NULL unless
            // declared so, hence "id INTEGER PK".
            if (info.getColumn(4).getInt() != 0)
                text += " PK";
            columns.push_back(text);
        }
    }
    return schema;
}

// Every index as "table name [UNIQUE] (col [DESC], ...)"; constraint indexes carry the
// name "unique" since SQLite names them itself.
std::set<std::string> read_indexes(SQLite::Database& db)
{
    std::set<std::string> indexes;
    // Joins each table with its own index list. Origin "pk" marks the automatic index behind a
    // primary key, as the text key of settings has, and is skipped because the column list already
    // shows PK. Origin "u" comes from a UNIQUE constraint and "c" from CREATE INDEX.
    SQLite::Statement list(db, "SELECT m.name, il.name, il.origin FROM sqlite_master m, pragma_index_list(m.name) il "
                               "WHERE m.type = 'table' AND il.origin != 'pk'");
    while (list.executeStep()) {
        const std::string origin = list.getColumn(2).getString();
        std::string text = list.getColumn(0).getString() + ' '
                           + (origin == "u" ? std::string("unique") : list.getColumn(1).getString()) + " (";
        // The xinfo form is used because it reports the sort direction, which index_info does not.
        // It also lists the rowid that SQLite appends to an index, and key = 1 removes that row so
        // only the declared columns remain.
        SQLite::Statement columns(db, "SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno");
        columns.bind(1, list.getColumn(1).getString());
        bool first = true;
        while (columns.executeStep()) {
            // Builds for example "history idx_history_created (created_at DESC)", or "recent_paths
            // unique (category, path)" for a constraint over two columns.
            text += (first ? "" : ", ") + columns.getColumn(0).getString()
                    + (columns.getColumn(1).getInt() != 0 ? " DESC" : "");
            first = false;
        }
        indexes.insert(text + ')');
    }
    return indexes;
}

std::set<std::string> read_foreign_keys(SQLite::Database& db)
{
    std::set<std::string> keys;
    SQLite::Statement list(db, "SELECT m.name, fk.\"from\", fk.\"table\", fk.\"to\", fk.on_delete "
                               "FROM sqlite_master m, pragma_foreign_key_list(m.name) fk WHERE m.type = 'table'");
    while (list.executeStep()) {
        keys.insert(list.getColumn(0).getString() + '.' + list.getColumn(1).getString() + " -> "
                    + list.getColumn(2).getString() + '.' + list.getColumn(3).getString() + " ON DELETE "
                    + list.getColumn(4).getString());
    }
    return keys;
}

// The full schema at the current version, in the format read_schema produces. Columns that a later
// migration adds stand at the end of their table, such as scope or file_owned, because ALTER TABLE
// ADD COLUMN can only append. A migrated file and a new one can be equal only if both use this
// order.
const Schema EXPECTED_SCHEMA{
    {"schema_version", {"version INTEGER NOT NULL"}},
    {"settings", {"key TEXT PK", "value TEXT NOT NULL"}},
    {"tasks",
     {"id INTEGER PK", "task_type TEXT NOT NULL", "status TEXT NOT NULL", "title TEXT NOT NULL",
      "payload TEXT NOT NULL DEFAULT '{}'", "progress REAL NOT NULL DEFAULT 0",
      "progress_data TEXT NOT NULL DEFAULT '{}'", "created_at TEXT NOT NULL", "started_at TEXT", "completed_at TEXT",
      "error_message TEXT", "resume_token TEXT"}},
    {"history",
     {"id INTEGER PK", "task_type TEXT NOT NULL", "title TEXT NOT NULL", "summary TEXT NOT NULL",
      "details TEXT NOT NULL DEFAULT '{}'", "created_at TEXT NOT NULL", "duration_seconds REAL NOT NULL DEFAULT 0",
      "files_processed INTEGER NOT NULL DEFAULT 0", "bytes_saved INTEGER NOT NULL DEFAULT 0"}},
    {"excluded_folders", {"id INTEGER PK", "folder_path TEXT NOT NULL"}},
    {"recent_paths", {"id INTEGER PK", "category TEXT NOT NULL", "path TEXT NOT NULL", "accessed_at TEXT NOT NULL"}},
    {"logs",
     {"id INTEGER PK", "level TEXT NOT NULL", "message TEXT NOT NULL", "context TEXT NOT NULL DEFAULT '{}'",
      "created_at TEXT NOT NULL"}},
    {"queue",
     {"id INTEGER PK", "task_id INTEGER NOT NULL", "priority INTEGER NOT NULL DEFAULT 0", "queued_at TEXT NOT NULL"}},
    {"task_progress",
     {"id INTEGER PK", "task_id INTEGER NOT NULL", "last_index INTEGER NOT NULL DEFAULT 0",
      "total_items INTEGER NOT NULL DEFAULT 0", "checkpoint_data TEXT NOT NULL DEFAULT '{}'",
      "updated_at TEXT NOT NULL"}},
    {"operations",
     {"id INTEGER PK", "task_id INTEGER", "operation_type TEXT NOT NULL", "status TEXT NOT NULL",
      "payload TEXT NOT NULL DEFAULT '{}'", "result TEXT NOT NULL DEFAULT '{}'", "started_at TEXT", "completed_at TEXT",
      "elapsed_seconds REAL NOT NULL DEFAULT 0"}},
    {"search_history",
     {"id INTEGER PK", "query TEXT NOT NULL", "filters TEXT NOT NULL DEFAULT '{}'",
      "result_count INTEGER NOT NULL DEFAULT 0", "searched_at TEXT NOT NULL"}},
    {"recent_locations",
     {"id INTEGER PK", "category TEXT NOT NULL", "path TEXT NOT NULL", "accessed_at TEXT NOT NULL"}},
    {"download_history",
     {"id INTEGER PK", "title TEXT NOT NULL", "url TEXT NOT NULL", "platform TEXT NOT NULL",
      "output_folder TEXT NOT NULL", "file_size INTEGER NOT NULL DEFAULT 0", "media_type TEXT NOT NULL",
      "downloaded_at TEXT NOT NULL"}},
    {"media_playlists",
     {"id INTEGER PK", "name TEXT NOT NULL", "kind TEXT NOT NULL DEFAULT 'custom'", "created_at TEXT NOT NULL",
      "scope TEXT NOT NULL DEFAULT 'offline'"}},
    {"media_items",
     {"id INTEGER PK", "playlist_id INTEGER NOT NULL", "title TEXT NOT NULL", "url TEXT NOT NULL", "filepath TEXT",
      "thumbnail_url TEXT", "duration INTEGER NOT NULL DEFAULT 0", "storage_mode TEXT NOT NULL DEFAULT 'offline'",
      "media_mode TEXT NOT NULL DEFAULT 'watch'", "sort_order INTEGER NOT NULL DEFAULT 0", "added_at TEXT NOT NULL",
      "channel TEXT NOT NULL DEFAULT ''", "thumbnail_path TEXT", "file_owned INTEGER NOT NULL DEFAULT 0"}},
    {"playback_positions",
     {"item_id INTEGER PK", "position_seconds REAL NOT NULL DEFAULT 0", "updated_at TEXT NOT NULL"}},
    {"unfinished_downloads",
     {"id TEXT PK", "position INTEGER NOT NULL", "title TEXT NOT NULL", "url TEXT NOT NULL",
      "platform TEXT NOT NULL DEFAULT ''", "media_type TEXT NOT NULL", "output_folder TEXT NOT NULL", "format_id TEXT",
      "thumbnail_url TEXT NOT NULL DEFAULT ''", "quality_label TEXT NOT NULL DEFAULT ''", "playlist_id TEXT",
      "playlist_title TEXT", "created_at TEXT NOT NULL"}},
};

// The expected indexes in the format of read_indexes. The four "unique" entries come from table
// constraints. Tables without an entry, such as logs and queue, have no index besides a possible
// primary key.
const std::set<std::string> EXPECTED_INDEXES{
    "tasks idx_tasks_status (status)",
    "history idx_history_created (created_at DESC)",
    "recent_paths idx_recent_paths_cat (category)",
    "task_progress idx_task_progress_task (task_id)",
    "operations idx_operations_status (status)",
    "search_history idx_search_history_date (searched_at DESC)",
    "recent_locations idx_recent_locations_cat (category)",
    "download_history idx_download_history_date (downloaded_at DESC)",
    "download_history idx_download_history_platform (platform)",
    "media_items idx_media_items_playlist (playlist_id, sort_order)",
    "media_items idx_media_items_title (title)",
    "excluded_folders unique (folder_path)",
    "recent_paths unique (category, path)",
    "recent_locations unique (category, path)",
    "task_progress unique (task_id)",
};

// Operations differ from the other children: they outlive their task, so their key uses SET NULL,
// which works only because operations.task_id allows NULL.
const std::set<std::string> EXPECTED_FOREIGN_KEYS{
    "queue.task_id -> tasks.id ON DELETE CASCADE",
    "task_progress.task_id -> tasks.id ON DELETE CASCADE",
    "operations.task_id -> tasks.id ON DELETE SET NULL",
    "media_items.playlist_id -> media_playlists.id ON DELETE CASCADE",
    "playback_positions.item_id -> media_items.id ON DELETE CASCADE",
};

using Migrations = DatabaseTest;

// The fixture's database starts as a new file, so this covers the path where all migrations run in
// sequence.
TEST_F(Migrations, NewFileHasTheWholeSchemaAndOneVersionRow)
{
    EXPECT_EQ(read_schema(sql()), EXPECTED_SCHEMA);
    EXPECT_EQ(read_indexes(sql()), EXPECTED_INDEXES);
    EXPECT_EQ(read_foreign_keys(sql()), EXPECTED_FOREIGN_KEYS);
    // The column helper returns values as text, hence "7" here and the number 7 for the constant
    // below.
    EXPECT_EQ(column("SELECT version FROM schema_version"), std::vector<std::string>{"7"});
    // Keeps the constant and the stored version in step. Adding a migration means changing both
    // expectations.
    EXPECT_EQ(SCHEMA_VERSION, 7);
}

// AUTOINCREMENT is visible only in the stored CREATE TABLE text, so the test searches that text
// for tables lacking it. It matters because SQLite may otherwise give the id of a deleted row to a
// new one. A new table without it must be added to this list on purpose.
TEST_F(Migrations, EveryIdColumnAutoincrements)
{
    const std::vector<std::string> plain_rowid_tables =
        column("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
               "AND sql NOT LIKE '%AUTOINCREMENT%' ORDER BY name");
    // settings and unfinished_downloads are keyed by text, playback_positions by its item;
    // every other id autoincrements.
    EXPECT_EQ(plain_rowid_tables,
              (std::vector<std::string>{"playback_positions", "schema_version", "settings", "unfinished_downloads"}));
}

// Does not derive from DatabaseTest, because the old file has to exist before a DatabaseConnection
// opens the path. The set-up only chooses a path in a temporary directory, and the test writes the
// file itself.
class OldFileMigration : public ::testing::Test {
protected:
    void SetUp() override { _path = make_temp_dir(QStringLiteral("old")) + QStringLiteral("/old.db"); }

    // Creates the file with a plain SQLite handle, so no migration runs on it. The extra SQL runs
    // after the version 4 tables and rows are in place and can alter them. The handle closes when
    // the function returns, before the code under test opens the same file.
    void write_version_4_file(const char* extra_sql = "")
    {
        // SQLiteCpp opens read-only by default, and the file does not exist yet, so both flags are
        // needed.
        SQLite::Database db(_path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(VERSION_4_FILE);
        db.exec(extra_sql);
    }

    QString _path;
};

TEST_F(OldFileMigration, Version4GainsExactlyTheThreeNewColumnsAndTheUnfinishedDownloadsTable)
{
    write_version_4_file();
    Schema before;
    {
        // The default read-only mode is enough to record the old schema. The inner scope closes
        // this handle before the migration starts.
        SQLite::Database db(_path.toStdString());
        before = read_schema(db);
    }

    // From here on the file is handled by the code under test. Once connection() has returned, the
    // schema is expected to be current.
    DatabaseConnection connection(_path);
    SQLite::Database& db = connection.connection();
    Schema after = read_schema(db);

    // The expectation starts from what the old file really contained and adds the changes by hand.
    // Comparing with this copy shows that nothing else was altered, renamed or dropped. The order
    // of the push_back calls for media_items is the order in which the columns must be added.
    Schema grown = before;
    grown["media_playlists"].push_back("scope TEXT NOT NULL DEFAULT 'offline'");
    grown["media_items"].push_back("channel TEXT NOT NULL DEFAULT ''");
    grown["media_items"].push_back("thumbnail_path TEXT");
    grown["media_items"].push_back("file_owned INTEGER NOT NULL DEFAULT 0");
    grown["unfinished_downloads"] = EXPECTED_SCHEMA.at("unfinished_downloads");
    EXPECT_EQ(after, grown);
    // An old file and a new one end with the same schema.
    EXPECT_EQ(after, EXPECTED_SCHEMA);

    // The row written before the upgrade must take the defaults of the new columns. The thumbnail
    // path has no default and so stays NULL.
    EXPECT_EQ(db.execAndGet("SELECT scope FROM media_playlists WHERE id = 1").getString(), "offline");
    EXPECT_EQ(db.execAndGet("SELECT channel FROM media_items WHERE id = 1").getString(), "");
    EXPECT_TRUE(db.execAndGet("SELECT thumbnail_path FROM media_items WHERE id = 1").isNull());
    // An entry stored before ownership was recorded counts as given its file.
    EXPECT_EQ(db.execAndGet("SELECT file_owned FROM media_items WHERE id = 1").getInt(), 0);
    // Joins the number of version rows and the highest version in one string. "1:7" means the old
    // row was updated or replaced; an added row beside it would give "2:7".
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) || ':' || MAX(version) FROM schema_version").getString(), "1:7");
}

// Stands for a file where a column was added but the version was not raised. SQLite refuses to add
// a column that already exists, so the migration has to look before it adds each one.
TEST_F(OldFileMigration, Version4WithChannelAlreadyPresentGainsOnlyTheMissingColumns)
{
    // The value 'Kept' shows that the existing column is left as it is. Creating it anew would put
    // back the empty default.
    write_version_4_file("ALTER TABLE media_items ADD COLUMN channel TEXT NOT NULL DEFAULT '';"
                         "UPDATE media_items SET channel = 'Kept';");

    DatabaseConnection connection(_path);
    SQLite::Database& db = connection.connection();
    EXPECT_EQ(read_schema(db), EXPECTED_SCHEMA);
    EXPECT_EQ(db.execAndGet("SELECT channel FROM media_items WHERE id = 1").getString(), "Kept");
    EXPECT_EQ(db.execAndGet("SELECT version FROM schema_version").getInt(), 7);
}

// Every migration must survive being applied again, as after a run interrupted before
// the version row was written. Rewinding the version row of a current file replays them.
struct ReplayCase {
    // Becomes part of the test's name, and GoogleTest accepts only letters, digits and underscores
    // there.
    const char* name;
    // SQL run on an up-to-date database to change its version row before the file is opened again.
    const char* rewind;
};

// GoogleTest finds this function through the namespace of ReplayCase and shows the case name in
// its messages. Without it, the struct would be printed as raw bytes.
void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

// Combines the open, fully migrated database of the fixture with one replay case per run.
class MigrationReplay : public DatabaseTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(MigrationReplay, LeavesTheSchemaUnchangedAndOneVersionRow)
{
    // Gives the second migration a row to copy, so replaying it works on data and not only on
    // empty tables.
    exec("INSERT INTO recent_paths (category, path, accessed_at) VALUES ('images', '/a', '2024-01-01T00:00:00')");
    exec(GetParam().rewind);
    // Closes the first connection, so the one opened next works from what is stored in the file.
    _db->close();

    // Opening the same path again sees the rewound version and applies the later migrations to
    // tables that already have their final form. A plain CREATE TABLE or ADD COLUMN would fail
    // here.
    DatabaseConnection reopened(_db_path);
    SQLite::Database& db = reopened.connection();
    EXPECT_EQ(read_schema(db), EXPECTED_SCHEMA);
    EXPECT_EQ(read_indexes(db), EXPECTED_INDEXES);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) || ':' || MAX(version) FROM schema_version").getString(), "1:7");
}

// The "current" case sets the version to itself and so checks an ordinary reopening. The others go
// back by different distances: no_version_row leaves no record of any migration, version_1 repeats
// everything after the first step, and version_6 repeats only the last.
INSTANTIATE_TEST_SUITE_P(Cases, MigrationReplay,
                         ::testing::Values(ReplayCase{"current", "UPDATE schema_version SET version = version"},
                                           ReplayCase{"no_version_row", "DELETE FROM schema_version"},
                                           ReplayCase{"version_1", "UPDATE schema_version SET version = 1"},
                                           ReplayCase{"version_4", "UPDATE schema_version SET version = 4"},
                                           ReplayCase{"version_6", "UPDATE schema_version SET version = 6"}),
                         [](const ::testing::TestParamInfo<ReplayCase>& info) { return std::string(info.param.name); });

// Of the three pairs in recent_paths, one is already in recent_locations. A pair is category plus
// path, so video /a counts as different from images /a and must be copied.
TEST_F(Migrations, SecondMigrationCopiesRecentPathsSkippingPairsAlreadyThere)
{
    exec("INSERT INTO recent_paths (category, path, accessed_at) VALUES "
         "('images', '/a', '2024-01-01T00:00:00'), ('images', '/b', '2024-01-02T00:00:00'), "
         "('video', '/a', '2024-01-03T00:00:00')");
    // The date 2030 differs from that of the same pair in recent_paths. If the copy replaced
    // existing rows, the result would show 2024 for images /a.
    exec("INSERT INTO recent_locations (category, path, accessed_at) VALUES ('images', '/a', '2030-01-01T00:00:00')");
    // With the version back at 1, the second migration runs again on reopening and finds both
    // tables filled.
    exec("UPDATE schema_version SET version = 1");
    _db->close();

    DatabaseConnection reopened(_db_path);
    // Reads through the reopened connection, as the fixture's own one was closed above.
    EXPECT_EQ(column_of(reopened.connection(),
                        "SELECT category || ' ' || path || ' ' || accessed_at FROM recent_locations "
                        "ORDER BY category, path"),
              (std::vector<std::string>{"images /a 2030-01-01T00:00:00", "images /b 2024-01-02T00:00:00",
                                        "video /a 2024-01-03T00:00:00"}));
}

// Two tasks receive the same kinds of child rows, so each check shows the effect on the deleted
// task and that the other task keeps its rows.
TEST_F(Migrations, DeletingATaskCascadesToCheckpointAndQueueAndReleasesOperations)
{
    TaskRepository tasks(_db);
    const std::int64_t kept = *tasks.create(Task{}).id;
    const std::int64_t doomed = *tasks.create(Task{}).id;
    TaskProgressRepository(_db).save(doomed, 3);
    TaskProgressRepository(_db).save(kept, 1);
    // The repositories in this test cover checkpoints and operations; the queue rows are written
    // directly, one for each task.
    exec("INSERT INTO queue (task_id, queued_at) VALUES (?, 'x'), (?, 'x')",
         {std::to_string(doomed), std::to_string(kept)});
    OperationsRepository operations(_db);
    // The operation of the doomed task is started first, so it has the lower id and comes first in
    // the ordered check at the end.
    operations.start(QStringLiteral("scan"), JsonMap(), doomed);
    operations.start(QStringLiteral("scan"), JsonMap(), kept);

    tasks.remove(doomed);

    EXPECT_EQ(column("SELECT task_id FROM task_progress"), std::vector<std::string>{std::to_string(kept)});
    EXPECT_EQ(column("SELECT task_id FROM queue"), std::vector<std::string>{std::to_string(kept)});
    // Both operations are still there, and the one whose task was deleted has lost its link. The
    // helper writes NULL as "<null>".
    EXPECT_EQ(column("SELECT task_id FROM operations ORDER BY id"),
              (std::vector<std::string>{"<null>", std::to_string(kept)}));
}

// The deletion has to pass through two levels: playlist 1 takes items 10 and 11 with it, and those
// take their positions. A position has no link to the playlist, so it can only disappear through
// its item.
TEST_F(Migrations, DeletingAPlaylistRemovesItsItemsAndTheirPositions)
{
    exec("INSERT INTO media_playlists (id, name, created_at) VALUES (1, 'gone', 't'), (2, 'kept', 't')");
    exec("INSERT INTO media_items (id, playlist_id, title, url, added_at) VALUES "
         "(10, 1, 'a', 'u', 't'), (11, 1, 'b', 'u', 't'), (20, 2, 'c', 'u', 't')");
    exec("INSERT INTO playback_positions (item_id, updated_at) VALUES (10, 't'), (11, 't'), (20, 't')");

    exec("DELETE FROM media_playlists WHERE id = 1");

    EXPECT_EQ(column("SELECT id FROM media_items"), std::vector<std::string>{"20"});
    EXPECT_EQ(column("SELECT item_id FROM playback_positions"), std::vector<std::string>{"20"});
}

// SQLite normally leaves foreign key checks off for every new connection, and the ON DELETE rules
// do nothing then. An insert that names a missing parent shows that the connection has switched
// them on.
TEST_F(Migrations, ForeignKeysAreEnforced)
{
    EXPECT_THROW(exec("INSERT INTO queue (task_id, queued_at) VALUES (999, 'x')"), SQLite::Exception);
    EXPECT_THROW(exec("INSERT INTO media_items (playlist_id, title, url, added_at) VALUES (999, 'a', 'u', 't')"),
                 SQLite::Exception);
}

} // namespace
} // namespace korvane::test
