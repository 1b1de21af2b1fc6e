/*
 * Exercises DatabaseConnection against real SQLite files: the settings a connection opens with,
 * when writes become visible to others, errors on opening, waiting for a lock, and the
 * process-wide instance. ConnectionTest gets an open connection from DatabaseTest, the
 * ConnectionOpening tests construct their own because opening is what they check, and
 * SingleInstance goes through get_instance(). That instance outlives a single test, so
 * SingleInstance closes it in TearDown; otherwise the next test would start with an instance
 * already open.
 */
#include "database_fixture.h"

#include "infrastructure/database/repositories/settings_repository.h"
#include "infrastructure/database/repositories/task_repository.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace korvane::test {
namespace {

using ConnectionTest = DatabaseTest;

TEST_F(ConnectionTest, OpensWithForeignKeysWalAndSerializedMode)
{
    // SQLite keeps foreign_keys per connection, not in the file, so it has to be asked of this
    // very connection; a second one would report its own value.
    EXPECT_EQ(sql().execAndGet("PRAGMA foreign_keys").getInt(), 1);
    EXPECT_EQ(sql().execAndGet("PRAGMA journal_mode").getString(), "wal");
    // The log file sits beside the database and normally disappears when the last connection
    // closes, so this check needs _db to be open still.
    EXPECT_TRUE(QFileInfo::exists(_db_path + QStringLiteral("-wal")));
    // Only a connection opened in serialized mode carries a mutex of its own.
    EXPECT_NE(sqlite3_db_mutex(sql().getHandle()), nullptr);
    EXPECT_TRUE(_db->is_open());
    EXPECT_EQ(_db->path(), _db_path);
}

TEST_F(ConnectionTest, StoreWritesAreCommittedAtOnce)
{
    TaskRepository tasks(_db);
    SettingsRepository settings(_db);
    tasks.create(Task{});
    settings.save(AppSettings{});

    // A second connection sees only committed data.
    SQLite::Database reader(_db_path.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(reader.execAndGet("SELECT COUNT(*) FROM tasks").getInt(), 1);
    // One save of default settings leaves 44 rows, so a change in how many rows the settings are
    // stored as has to be matched here.
    EXPECT_EQ(reader.execAndGet("SELECT COUNT(*) FROM settings").getInt(), 44);
}

TEST_F(ConnectionTest, ClosedConnectionRefusesUseButStatementErrorsDoNot)
{
    EXPECT_THROW(sql().exec("INSERT INTO no_such_table VALUES (1)"), SQLite::Exception);
    EXPECT_EQ(count("tasks"), 0); // still usable after a failed statement

    _db->close();
    EXPECT_FALSE(_db->is_open());
    EXPECT_THROW(_db->connection(), std::runtime_error);
    // Construction and call are one statement, so the check holds whichever of the two throws.
    EXPECT_THROW(TaskRepository(_db).list_all(), std::runtime_error);
}

TEST(ConnectionOpening, CreatesMissingParentFolders)
{
    // The folders a/b/c are only appended to the path, not created here, so opening has to make
    // them.
    const QString path = make_temp_dir(QStringLiteral("nested")) + QStringLiteral("/a/b/c/korvane.db");
    DatabaseConnection db(path);
    EXPECT_TRUE(QFileInfo(path).isFile());
}

TEST(ConnectionOpening, ErrorsCarrySqliteMessage)
{
    const QString folder = make_temp_dir(QStringLiteral("bad"));
    struct Case {
        const char* name;
        QString path;
        const char* message_part;
    };
    // The first file holds 4096 "x" bytes and so lacks the SQLite header. The second path leads
    // through a regular file, so its parent folder cannot be created.
    const Case cases[] = {
        {"not a database", write_file(folder + QStringLiteral("/notes.db"), QByteArray(4096, 'x')),
         "file is not a database"},
        {"parent is a file", write_file(folder + QStringLiteral("/plain"), "x") + QStringLiteral("/sub/k.db"),
         "unable to open database file"},
    };
    for (const Case& c : cases) {
        try {
            DatabaseConnection db(c.path);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const std::exception& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(c.message_part), std::string::npos) << c.name << ": " << text;
            // SQLite's two messages do not name the file, so the path has to be added to them on
            // the way out.
            EXPECT_NE(text.find(c.path.toStdString()), std::string::npos) << c.name << ": no path in " << text;
        }
    }
}

// Another process holding the write lock (here another connection, released from a
// thread) makes the opening and the writes wait instead of failing with "database is locked".
TEST(ConnectionOpening, WaitsForAnotherConnectionsLock)
{
    const QString folder = make_temp_dir(QStringLiteral("locked"));
    const struct {
        const char* name;
        bool existing; // migrated before the other connection takes its lock
    } cases[] = {{"a new, empty file", false}, {"a migrated database", true}};
    for (const auto& c : cases) {
        const QString path = folder + QStringLiteral("/") + QString::fromLatin1(c.name) + QStringLiteral(".db");
        // The temporary is destroyed at the end of this statement, before holder opens the file
        // and takes its lock.
        if (c.existing)
            DatabaseConnection{path};
        // OPEN_CREATE is needed for the first case, where no file exists yet.
        SQLite::Database holder(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // EXCLUSIVE takes the lock at once instead of at the first write, so it is already held
        // when the thread starts.
        holder.exec("BEGIN EXCLUSIVE");
        std::thread release([&holder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            holder.exec("COMMIT");
        });
        try {
            auto db = std::make_shared<DatabaseConnection>(path);
            TaskRepository(db).create(Task{});
            SettingsRepository(db).save(AppSettings{});
            EXPECT_EQ(db->connection().execAndGet("SELECT COUNT(*) FROM tasks").getInt(), 1) << c.name;
        } catch (const std::exception& error) {
            ADD_FAILURE() << c.name << ": " << error.what();
        }
        // Joined outside the try block so that it happens on success and on failure: destroying a
        // joinable std::thread ends the process, and holder must stay alive until the thread has
        // committed.
        release.join();
    }
}

// Leaves no open instance behind. Tests that closed theirs, or never opened one, take the catch
// route in TearDown, because get_instance() without a path throws then.
class SingleInstance : public ::testing::Test {
protected:
    void TearDown() override
    {
        try {
            DatabaseConnection::get_instance()->close();
        } catch (const std::runtime_error&) {
            // No instance left open: nothing to clean up.
        }
    }

    static QString fresh_path() { return make_temp_dir(QStringLiteral("single")) + QStringLiteral("/k.db"); }

    // Compares the whole message, so a runtime_error raised for another reason does not pass. It
    // serves both the state before the first opening and the one after a close.
    static void expect_path_required()
    {
        try {
            DatabaseConnection::get_instance();
            ADD_FAILURE() << "no error without a path";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Database path required for first initialization");
        }
    }
};

TEST_F(SingleInstance, FirstCallNeedsAPath) { expect_path_required(); }

TEST_F(SingleInstance, LaterCallsReturnTheSameObjectAndIgnoreThePath)
{
    const QString first = fresh_path();
    const auto instance = DatabaseConnection::get_instance(first);
    EXPECT_TRUE(instance->is_open());
    EXPECT_EQ(DatabaseConnection::get_instance(), instance);
    // The second path must have no effect: the same pointer comes back, and path() below still
    // gives the first one.
    EXPECT_EQ(DatabaseConnection::get_instance(fresh_path()), instance);
    EXPECT_EQ(instance->path(), first);
}

TEST_F(SingleInstance, CloseForgetsTheInstanceSoTheNextOpenNeedsAPathAgain)
{
    const QString path = fresh_path();
    const auto first = DatabaseConnection::get_instance(path);
    TaskRepository(first).create(Task{});
    first->close();
    EXPECT_FALSE(first->is_open());

    expect_path_required();

    // first is still held here, so the new object cannot land at its address and unequal pointers
    // do prove a new instance.
    const auto second = DatabaseConnection::get_instance(path);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->is_open());
    // Reading back the task created before the close shows that forgetting the instance leaves the
    // file's contents alone.
    EXPECT_EQ(TaskRepository(second).list_all().size(), 1u);
}

TEST_F(SingleInstance, ClosingAnotherConnectionKeepsTheInstance)
{
    const auto instance = DatabaseConnection::get_instance(fresh_path());
    DatabaseConnection other(fresh_path());
    // Only closing the instance itself may make get_instance() forget it; a directly constructed
    // connection has no say in that.
    other.close();
    EXPECT_EQ(DatabaseConnection::get_instance(), instance);
    EXPECT_TRUE(instance->is_open());
}

} // namespace
} // namespace korvane::test
