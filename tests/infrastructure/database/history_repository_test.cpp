/*
 * Checks HistoryRepository: what add() stores, the order and limit of list_recent(), the rows it
 * skips, clear(), and the sum from get_total_bytes_saved(). The fixture puts a repository on the
 * new database from DatabaseTest, while entry() and at() supply rows with chosen types, sizes and
 * times. SQL is used directly where a test needs the stored text, a row count or a row that cannot
 * be read back.
 */
#include "database_fixture.h"

#include "infrastructure/database/repositories/history_repository.h"

namespace korvane::test {
namespace {

// The default time is taken anew at each call and serves the tests in which order plays no part.
HistoryEntry entry(TaskType type, std::int64_t bytes_saved, QDateTime created_at = QDateTime::currentDateTime())
{
    HistoryEntry e;
    e.task_type = type;
    e.title = QStringLiteral("Duplicate File Deletion");
    e.summary = QStringLiteral("Deleted 3 duplicate files");
    e.created_at = std::move(created_at);
    e.bytes_saved = bytes_saved;
    return e;
}

QDateTime at(int day, int ms = 0) { return QDateTime(QDate(2024, 6, day), QTime(8, 0, 0, ms), Qt::LocalTime); }

class HistoryRepositoryTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        // The base class creates _db here, so it has to run before a repository is built on it.
        DatabaseTest::SetUp();
        _repo = std::make_unique<HistoryRepository>(_db);
    }

    std::unique_ptr<HistoryRepository> _repo;
};

TEST_F(HistoryRepositoryTest, AddKeepsTheEntrysOwnTimeAndEveryField)
{
    HistoryEntry e = entry(TaskType::DUPLICATE_FILES, 4096, at(3, 250));
    e.details = JsonMap::parse(R"({"deleted": ["/a", "/b"], "freed": 4096})");
    e.duration_seconds = 3.75;
    e.files_processed = 3;

    const HistoryEntry added = _repo->add(e);
    ASSERT_TRUE(added.id.has_value());
    EXPECT_EQ(column("SELECT created_at FROM history"), std::vector<std::string>{"2024-06-03T08:00:00.250000"});

    const std::vector<HistoryEntry> listed = _repo->list_recent();
    ASSERT_EQ(listed.size(), 1u);
    const HistoryEntry& read = listed.front();
    EXPECT_EQ(read.id, added.id);
    EXPECT_EQ(read.task_type, TaskType::DUPLICATE_FILES);
    EXPECT_EQ(read.title, e.title);
    EXPECT_EQ(read.summary, e.summary);
    // Comparing the dumped text checks the order of the members as well as their values.
    EXPECT_EQ(read.details.dump(), e.details.dump());
    EXPECT_EQ(read.created_at, e.created_at);
    // 3.75 has an exact binary form, so it can be compared without a tolerance.
    EXPECT_EQ(read.duration_seconds, 3.75);
    EXPECT_EQ(read.files_processed, 3);
    EXPECT_EQ(read.bytes_saved, 4096);
}

// 37 and 105 share no factor, so (i * 37) % 105 takes each value from 0 to 104 once: i = 1 gives
// 37, i = 3 gives 111 % 105 = 6. The times are therefore all different, and neighbours can be
// compared with a strict greater-than.
TEST_F(HistoryRepositoryTest, ListRecentIsNewestFirstWithDefaultLimit)
{
    // Added out of order: the listing follows created_at, not insertion.
    for (int i = 0; i < 105; ++i)
        _repo->add(entry(TaskType::FILE_ORGANIZE, 0, at(1).addSecs((i * 37) % 105)));

    const std::vector<HistoryEntry> listed = _repo->list_recent();
    // The default limit of 100 drops the five oldest of 105 rows, seconds 0 to 4, so the list runs
    // from second 104 down to 5.
    ASSERT_EQ(listed.size(), 100u);
    EXPECT_EQ(listed.front().created_at, at(1).addSecs(104));
    EXPECT_EQ(listed.back().created_at, at(1).addSecs(5));
    for (std::size_t i = 1; i < listed.size(); ++i)
        EXPECT_GT(listed[i - 1].created_at, listed[i].created_at);
    EXPECT_EQ(_repo->list_recent(1000).size(), 105u);
    EXPECT_EQ(_repo->list_recent(2).back().created_at, at(1).addSecs(103));
}

TEST_F(HistoryRepositoryTest, UnreadableRowsAreSkipped)
{
    _repo->add(entry(TaskType::SMALL_IMAGES, 0, at(1)));
    const char* insert = "INSERT INTO history (task_type, title, summary, created_at) VALUES (?, 't', 's', ?)";
    // This row has an unknown task type with a readable time; the next has a time that cannot be
    // parsed. Either is enough for a row to be left out without failing the whole listing.
    exec(insert, {"warp", "2024-06-05T00:00:00"});
    exec(insert, {"download", "June"});
    const std::vector<HistoryEntry> listed = _repo->list_recent();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().task_type, TaskType::SMALL_IMAGES);
}

TEST_F(HistoryRepositoryTest, ClearDeletesEveryRow)
{
    _repo->add(entry(TaskType::IMAGE_COMPRESS, 1));
    _repo->add(entry(TaskType::IMAGE_ORGANIZE, 1));
    _repo->clear();
    EXPECT_EQ(count("history"), 0);
    // In SQL a SUM over no rows is NULL, yet the total of an empty table has to come back as 0.
    EXPECT_EQ(_repo->get_total_bytes_saved(), 0);
}

TEST_F(HistoryRepositoryTest, TotalBytesSavedCountsOnlySavingsTypes)
{
    struct Case {
        const char* name;
        std::vector<std::pair<TaskType, std::int64_t>> rows;
        std::int64_t total;
    };
    // Only video compression, image compression and duplicate files count: in the second case the
    // 50 bytes of IMAGE_ORGANIZE are left out and 100 remains. The last case adds up to
    // 8,000,000,000, which a 32-bit value could not hold at any point on the way.
    const std::vector<Case> cases{
        {"empty", {}, 0},
        {"compress and organize", {{TaskType::IMAGE_COMPRESS, 100}, {TaskType::IMAGE_ORGANIZE, 50}}, 100},
        {"every savings type",
         {{TaskType::VIDEO_COMPRESS, 1}, {TaskType::IMAGE_COMPRESS, 10}, {TaskType::DUPLICATE_FILES, 100}},
         111},
        {"non-savings only",
         {{TaskType::DUPLICATE_IMAGES, 7}, {TaskType::SYSTEM_CLEAN, 9}, {TaskType::DOWNLOAD, 11}},
         0},
        {"beyond 32 bits",
         {{TaskType::DUPLICATE_FILES, 5'000'000'000}, {TaskType::VIDEO_COMPRESS, 3'000'000'000}},
         8'000'000'000},
    };
    for (const Case& c : cases) {
        // The cases share one database, so rows from the case before would otherwise add to this
        // total.
        _repo->clear();
        for (const auto& [type, bytes] : c.rows)
            _repo->add(entry(type, bytes));
        EXPECT_EQ(_repo->get_total_bytes_saved(), c.total) << c.name;
    }
}

} // namespace
} // namespace korvane::test
