/*
 * Checks how an operation record goes from running to completed, failed or cancelled, and in what
 * order records are listed. SetUp builds the repository on the fixture's connection _db, and the
 * tests write through that repository. They read back through list_recent(), or through row(),
 * which uses plain SQL so that the finishing calls are judged by what is stored. Direct UPDATE
 * statements plant results and start times, so the expectations do not hang on the clock.
 */
#include "database_fixture.h"

#include "infrastructure/database/db_time.h"
#include "infrastructure/database/repositories/operations_repository.h"
#include "infrastructure/database/repositories/task_repository.h"

namespace korvane::test {
namespace {

class OperationsRepositoryTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because the repository is built on its _db.
        DatabaseTest::SetUp();
        _repo = std::make_unique<OperationsRepository>(_db);
    }

    // status | result | elapsed | whether completed_at is a stored time stamp
    std::string row(std::int64_t id)
    {
        SQLite::Statement query(sql(),
                                "SELECT status, result, elapsed_seconds, completed_at FROM operations WHERE id = ?");
        query.bind(1, id);
        if (!query.executeStep())
            return "<missing>";
        // The null test comes before the text is read. A text that parse_db_time rejects counts as
        // open too, so "completed_at" means a usable time and not just a filled column.
        const bool completed =
            !query.isColumnNull(3) && parse_db_time(QString::fromStdString(query.getColumn(3).getString())).has_value();
        // QString::number drops trailing zeros, so 4.0 becomes "4" and 2.5 stays "2.5"; the
        // expected strings depend on that.
        return query.getColumn(0).getString() + " | " + query.getColumn(1).getString() + " | "
               + QString::number(query.getColumn(2).getDouble()).toStdString() + " | "
               + (completed ? "completed_at" : "open");
    }

    std::unique_ptr<OperationsRepository> _repo;
};

TEST_F(OperationsRepositoryTest, StartRecordsARunningOperation)
{
    Task task;
    const std::int64_t task_id = *TaskRepository(_db).create(task).id;
    const std::int64_t with_task = _repo->start(QStringLiteral("image_compress"),
                                                JsonMap::parse(R"({"folder": "/pics", "quality": 85})"), task_id);
    const std::int64_t bare = _repo->start(QStringLiteral("system_clean"));
    EXPECT_GT(bare, with_task);

    const std::vector<JsonMap> rows = _repo->list_recent();
    ASSERT_EQ(rows.size(), 2u);
    // The newest start comes first, so the operation started first is at index 1 and the bare one
    // at index 0.
    const JsonMap& first = rows[1];
    EXPECT_EQ(first["id"], with_task);
    EXPECT_EQ(first["task_id"], task_id);
    EXPECT_EQ(first["operation_type"], "image_compress");
    EXPECT_EQ(first["status"], "running");
    // Payload and result come back as JSON text, not as nested objects, so spacing counts in the
    // comparison.
    EXPECT_EQ(first["payload"], R"({"folder": "/pics", "quality": 85})");
    EXPECT_EQ(first["result"], "{}");
    EXPECT_TRUE(first["completed_at"].is_null());
    EXPECT_TRUE(parse_db_time(QString::fromStdString(first["started_at"].get<std::string>())).has_value());
    EXPECT_TRUE(rows[0]["task_id"].is_null());
    EXPECT_EQ(rows[0]["payload"], "{}");
}

TEST_F(OperationsRepositoryTest, FinishingSetsStatusResultAndElapsed)
{
    struct Case {
        const char* name;
        // A lambda without captures converts to this plain function pointer, which is why the
        // repository is passed in as an argument.
        void (*finish)(OperationsRepository&, std::int64_t);
        const char* expected;
    };
    const Case cases[] = {
        {"complete with result",
         [](OperationsRepository& r, std::int64_t id) { r.complete(id, JsonMap::parse(R"({"saved": 10})"), 2.5); },
         R"(completed | {"saved": 10} | 2.5 | completed_at)"},
        {"complete with defaults", [](OperationsRepository& r, std::int64_t id) { r.complete(id); },
         "completed | {} | 0 | completed_at"},
        {"fail", [](OperationsRepository& r, std::int64_t id) { r.fail(id, QStringLiteral("disk full"), 1.25); },
         R"(failed | {"error": "disk full"} | 1.25 | completed_at)"},
        {"cancel keeps result", [](OperationsRepository& r, std::int64_t id) { r.cancel(id, 4.0); },
         R"(cancelled | {"partial": true} | 4 | completed_at)"},
    };
    for (const Case& c : cases) {
        const std::int64_t id = _repo->start(QStringLiteral("scan"));
        // The planted result shows which calls overwrite it: complete() without arguments resets
        // it to {}, fail() puts an error object there, and cancel() leaves it alone.
        exec("UPDATE operations SET result = '{\"partial\": true}' WHERE id = ?", {std::to_string(id)});
        c.finish(*_repo, id);
        EXPECT_EQ(row(id), c.expected) << c.name;
    }
}

TEST_F(OperationsRepositoryTest, ListRecentIsNewestStartedFirstAndLimited)
{
    std::vector<std::int64_t> ids;
    // 55 operations are five more than the 50 that list_recent() returns by default.
    for (int i = 0; i < 55; ++i)
        ids.push_back(_repo->start(QStringLiteral("op%1").arg(i)));
    // An older start time moves the newest id to the end of the listing.
    exec("UPDATE operations SET started_at = '2000-01-01T00:00:00' WHERE id = ?", {std::to_string(ids.back())});

    const std::vector<JsonMap> rows = _repo->list_recent();
    ASSERT_EQ(rows.size(), 50u);
    // With ids[54] pushed to the end, the 50 newest run from ids[53] down to ids[4].
    EXPECT_EQ(rows.front()["id"], ids[53]);
    EXPECT_EQ(rows.back()["id"], ids[4]);

    const std::vector<JsonMap> few = _repo->list_recent(3);
    ASSERT_EQ(few.size(), 3u);
    EXPECT_EQ(few[2]["id"], ids[51]);
    // A limit above the number of rows returns all 55, so the backdated operation shows up as the
    // last one.
    EXPECT_EQ(_repo->list_recent(100).back()["id"], ids.back());
}

} // namespace
} // namespace korvane::test
