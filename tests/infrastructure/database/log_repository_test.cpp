/*
 * Checks LogRepository: the level and context each writer stores, the columns of a listed row, and
 * the order and limit of list_recent(). Rows come back as a JsonMap with one member per column, in
 * which context is still the stored text and not a parsed object, so contexts are compared
 * character by character. Tests touch the logs table through SQL only to empty it or to set a
 * time.
 */
#include "database_fixture.h"

#include "infrastructure/database/db_time.h"
#include "infrastructure/database/repositories/log_repository.h"

namespace korvane::test {
namespace {

class LogRepositoryTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        // _db is null until the base class has run, and the repository is built on it.
        DatabaseTest::SetUp();
        _repo = std::make_unique<LogRepository>(_db);
    }

    std::unique_ptr<LogRepository> _repo;
};

TEST_F(LogRepositoryTest, EachWriterStoresItsLevelAndContext)
{
    // write is a plain function pointer, so the lambdas in the table cannot capture anything and
    // get the repository as their argument.
    struct Case {
        const char* name;
        void (*write)(LogRepository&);
        const char* level;
        const char* context;
    };
    // The writer's own members come first, starting with event, and the caller's follow in the
    // order given: "folder" and "count" stand after "files_processed". Omitted numbers are still
    // stored, as 0.0 or 0, and a plain log() without context stores {}.
    const Case cases[] = {
        {"plain", [](LogRepository& r) { r.log(QStringLiteral("INFO"), QStringLiteral("msg")); }, "INFO", "{}"},
        {"plain with context",
         [](LogRepository& r) {
             r.log(QStringLiteral("WARNING"), QStringLiteral("msg"), JsonMap::parse(R"({"url": "x", "try": 2})"));
         },
         "WARNING", R"({"url": "x", "try": 2})"},
        {"completed defaults",
         [](LogRepository& r) { r.log_task_completed(QStringLiteral("image_organize"), QStringLiteral("msg")); },
         "INFO",
         R"({"event": "task_completed", "task_type": "image_organize", "elapsed_seconds": 0.0, "bytes_saved": 0, "files_processed": 0})"},
        {"completed with extra",
         [](LogRepository& r) {
             r.log_task_completed(QStringLiteral("image_compress"), QStringLiteral("msg"), 1.5, 6'000'000'000, 3,
                                  JsonMap::parse(R"({"folder": "/ü", "count": 3})"));
         },
         "INFO",
         R"({"event": "task_completed", "task_type": "image_compress", "elapsed_seconds": 1.5, "bytes_saved": 6000000000, "files_processed": 3, "folder": "/\u00fc", "count": 3})"},
        {"cancelled",
         [](LogRepository& r) {
             r.log_task_cancelled(QStringLiteral("download"), QStringLiteral("msg"),
                                  JsonMap::parse(R"({"url": "https://e.invalid"})"));
         },
         "WARNING", R"({"event": "task_cancelled", "task_type": "download", "url": "https://e.invalid"})"},
        {"error",
         [](LogRepository& r) {
             r.log_error(QStringLiteral("msg"), JsonMap::parse(R"({"task_id": 7, "error": "boom"})"));
         },
         "ERROR", R"({"event": "error", "task_id": 7, "error": "boom"})"},
        {"error without context", [](LogRepository& r) { r.log_error(QStringLiteral("msg")); }, "ERROR",
         R"({"event": "error"})"},
    };
    for (const Case& c : cases) {
        // Emptied for each case so that the single row listed below is the one this writer added.
        exec("DELETE FROM logs");
        c.write(*_repo);
        const std::vector<JsonMap> rows = _repo->list_recent();
        // Stops the test here if no row came back, since rows[0] would then be out of range.
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0]["level"], c.level) << c.name;
        EXPECT_EQ(rows[0]["message"], "msg") << c.name;
        EXPECT_EQ(rows[0]["context"], c.context) << c.name;
    }
}

TEST_F(LogRepositoryTest, ListingRowsCarryEveryColumn)
{
    _repo->log(QStringLiteral("INFO"), QStringLiteral("Téléchargement terminé"));
    // Held as a copy: the vector that at(0) refers into is gone at the end of this statement.
    const JsonMap row = _repo->list_recent().at(0);
    std::vector<std::string> keys;
    for (const auto& [key, value] : row.items())
        keys.push_back(key);
    // The vectors are compared element by element, so the order of the columns is fixed along with
    // their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "level", "message", "context", "created_at"}));
    EXPECT_EQ(row["message"], "Téléchargement terminé");
    EXPECT_TRUE(parse_db_time(QString::fromStdString(row["created_at"].get<std::string>())).has_value());
}

// Rows logged within the same millisecond can share a created_at, so the expected order also needs
// the later insert to come first on a tie.
TEST_F(LogRepositoryTest, ListRecentIsNewestFirstWithDefaultLimit)
{
    for (int i = 0; i < 205; ++i)
        _repo->log(QStringLiteral("INFO"), QString::number(i));
    // Moves an early row to the top, which shows that created_at outranks the order of insertion.
    exec("UPDATE logs SET created_at = '2099-01-01T00:00:00' WHERE message = '7'");

    const std::vector<JsonMap> rows = _repo->list_recent();
    // The default limit of 200 is filled by "7", then the 197 rows from "204" down to "8", then
    // "6" and "5"; "4" to "0" are cut off.
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_EQ(rows[0]["message"], "7");
    EXPECT_EQ(rows[1]["message"], "204");
    EXPECT_EQ(rows[199]["message"], "5"); // 204..8, then 6 and 5
    EXPECT_EQ(_repo->list_recent(5).size(), 5u);
}

} // namespace
} // namespace korvane::test
