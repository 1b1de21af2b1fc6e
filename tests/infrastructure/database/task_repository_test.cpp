/*
 * Checks how tasks are stored, changed, listed and read back. make_task() builds a record in
 * memory, create() gives it an id and a creation time, and the tests then read it through the
 * repository or look at the raw columns. create_at() overwrites the creation time for tests that
 * depend on order, since listings run from newest to oldest. Raw SQL is also used to plant rows
 * whose texts have no matching enum value or time, to see how reading copes with them.
 */
#include "database_fixture.h"

#include "infrastructure/database/db_time.h"
#include "infrastructure/database/repositories/task_repository.h"

namespace korvane::test {
namespace {

// Without a token argument the task has no resume token at all, which is not the same as an empty
// one; the resumable listing treats the two differently.
Task make_task(TaskStatus status, std::optional<QString> token = std::nullopt)
{
    Task task;
    task.task_type = TaskType::IMAGE_COMPRESS;
    task.status = status;
    task.title = QStringLiteral("Compress holiday photos");
    task.resume_token = std::move(token);
    return task;
}

class TaskRepositoryTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        _repo = std::make_unique<TaskRepository>(_db);
    }

    // Creates a task and pins its creation time so ordering does not depend on the clock.
    std::int64_t create_at(Task task, const char* created_at)
    {
        // create() sets the creation time itself, so the wanted time can be written only
        // afterwards.
        const std::int64_t id = *_repo->create(std::move(task)).id;
        exec("UPDATE tasks SET created_at = ? WHERE id = ?", {created_at, std::to_string(id)});
        return id;
    }

    // Reduces tasks to their ids so a listing can be compared in one step. The tasks must come
    // from the repository, since a task without an id cannot be dereferenced here.
    static std::vector<std::int64_t> ids(const std::vector<Task>& tasks)
    {
        std::vector<std::int64_t> result;
        for (const Task& task : tasks)
            result.push_back(*task.id);
        return result;
    }

    std::unique_ptr<TaskRepository> _repo;
};

TEST_F(TaskRepositoryTest, CreateThenGetReturnsTheSameFields)
{
    Task task = make_task(TaskStatus::PENDING, QStringLiteral("tok-1"));
    // The raw literal keeps both backslashes for the JSON parser, which reads each pair as one.
    // Placing "z" before "a" reveals whether the member order is kept.
    task.payload = JsonMap::parse(R"({"source": "D:\\Fotos\\été", "nested": {"z": [1, 2], "a": null}})");
    task.progress = 12.5;
    task.progress_data = JsonMap::parse(R"({"current_file_name": "😀.jpg", "overall_percent": 12.5})");
    // Taken before create(), as a lower bound for the creation time. A time cut to whole seconds
    // could fall below it.
    const QDateTime before = QDateTime::currentDateTime();

    const Task created = _repo->create(task);
    ASSERT_TRUE(created.id.has_value());
    ASSERT_TRUE(created.created_at.has_value());
    EXPECT_GE(*created.created_at, before);

    const auto read = _repo->get_by_id(*created.id);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->task_type, TaskType::IMAGE_COMPRESS);
    EXPECT_EQ(read->status, TaskStatus::PENDING);
    EXPECT_EQ(read->title, task.title);
    EXPECT_EQ(read->payload.dump(), task.payload.dump()); // member order included
    EXPECT_EQ(read->progress, 12.5);
    EXPECT_EQ(read->progress_data.dump(), task.progress_data.dump());
    // The returned time equals the stored one, so writing it as text loses nothing that the task
    // in memory still has.
    EXPECT_EQ(read->created_at, created.created_at);
    EXPECT_FALSE(read->started_at.has_value());
    EXPECT_FALSE(read->completed_at.has_value());
    EXPECT_FALSE(read->error_message.has_value());
    EXPECT_EQ(read->resume_token, std::optional<QString>(QStringLiteral("tok-1")));

    EXPECT_EQ(
        column("SELECT payload FROM tasks"),
        std::vector<std::string>{R"({"source": "D:\\Fotos\\\u00e9t\u00e9", "nested": {"z": [1, 2], "a": null}})"});
}

TEST_F(TaskRepositoryTest, UnknownIdReadsAsNothing)
{
    // An unknown id is an ordinary answer and not an error, so callers have to test the result
    // before using it.
    EXPECT_FALSE(_repo->get_by_id(0).has_value());
    EXPECT_FALSE(_repo->get_by_id(42).has_value());
}

// A plain SQLite rowid may be handed out again once the highest row is deleted. Ids here must keep
// growing, so an old id cannot come to mean a new task.
TEST_F(TaskRepositoryTest, IdsAreNotReusedAfterDelete)
{
    const std::int64_t first = *_repo->create(make_task(TaskStatus::PENDING)).id;
    _repo->remove(first);
    EXPECT_FALSE(_repo->get_by_id(first).has_value());
    EXPECT_GT(*_repo->create(make_task(TaskStatus::PENDING)).id, first);
}

TEST_F(TaskRepositoryTest, UpdateRewritesAllButTypeAndCreationTime)
{
    Task task = _repo->create(make_task(TaskStatus::PENDING, QStringLiteral("tok")));
    // Kept aside because the task's own copy is overwritten below.
    const QDateTime created_at = *task.created_at;

    // This type and the creation time below are changed on purpose: update() must leave both
    // columns as they were, while the other fields follow the task.
    task.task_type = TaskType::DOWNLOAD;
    task.created_at = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::LocalTime);
    task.status = TaskStatus::FAILED;
    task.title = QStringLiteral("Renamed");
    task.payload = JsonMap::parse(R"({"k": 1})");
    task.progress = 40.0;
    task.progress_data = JsonMap::parse(R"({"message": "half"})");
    // 120 milliseconds are stored as ".120000", six digits long, while a time on the whole second
    // gets no fraction at all. Both forms appear in the text checked below.
    task.started_at = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 120), Qt::LocalTime);
    task.completed_at = QDateTime(QDate(2025, 3, 1), QTime(14, 6, 0), Qt::LocalTime);
    task.error_message = QStringLiteral("disk full");
    // Clearing the token must reach the database, so update() writes an absent value too instead
    // of skipping it.
    task.resume_token = std::nullopt;
    _repo->update(task);

    const Task read = *_repo->get_by_id(*task.id);
    EXPECT_EQ(read.task_type, TaskType::IMAGE_COMPRESS);
    EXPECT_EQ(read.created_at, created_at);
    EXPECT_EQ(read.status, TaskStatus::FAILED);
    EXPECT_EQ(read.title, QStringLiteral("Renamed"));
    EXPECT_EQ(read.payload, task.payload);
    EXPECT_EQ(read.progress, 40.0);
    EXPECT_EQ(read.progress_data, task.progress_data);
    EXPECT_EQ(read.started_at, task.started_at);
    EXPECT_EQ(read.completed_at, task.completed_at);
    EXPECT_EQ(read.error_message, task.error_message);
    EXPECT_FALSE(read.resume_token.has_value());
    EXPECT_EQ(column("SELECT started_at || ' ' || completed_at FROM tasks"),
              std::vector<std::string>{"2025-03-01T14:05:09.120000 2025-03-01T14:06:00"});

    // Absent time stamps become null again.
    task.started_at.reset();
    task.completed_at.reset();
    _repo->update(task);
    // column() shows a database null as "<null>", which tells it apart from an empty text.
    EXPECT_EQ(column("SELECT started_at FROM tasks"), std::vector<std::string>{"<null>"});
    EXPECT_EQ(column("SELECT completed_at FROM tasks"), std::vector<std::string>{"<null>"});
}

// A task that was never created has no id and so matches no row. update() passes over it without
// throwing, and the caller gets no sign that nothing was written.
TEST_F(TaskRepositoryTest, UpdateWithoutIdChangesNothing)
{
    _repo->create(make_task(TaskStatus::RUNNING));
    // The three columns are joined into one text per row. The detached task differs in status and
    // title, so a write to the stored row would show.
    const auto before = column("SELECT status || title || payload FROM tasks");
    Task detached = make_task(TaskStatus::CANCELLED);
    detached.title = QStringLiteral("other");
    EXPECT_NO_THROW(_repo->update(detached));
    EXPECT_EQ(column("SELECT status || title || payload FROM tasks"), before);
}

// The tasks are created in an order that is neither oldest nor newest first, so sorting by id
// would fail. The running task falls between two failed ones in time, which shows that the filter
// takes it out without disturbing the rest.
TEST_F(TaskRepositoryTest, ListAllFiltersByStatusNewestFirst)
{
    const std::int64_t old_failed = create_at(make_task(TaskStatus::FAILED), "2025-01-01T10:00:00");
    const std::int64_t running = create_at(make_task(TaskStatus::RUNNING), "2025-01-02T10:00:00");
    // This time has a fraction and the others do not, so the ordering has to cope with both stored
    // forms.
    const std::int64_t new_failed = create_at(make_task(TaskStatus::FAILED), "2025-01-03T10:00:00.5");
    const std::int64_t mid_failed = create_at(make_task(TaskStatus::FAILED), "2025-01-02T09:00:00");

    EXPECT_EQ(ids(_repo->list_all(TaskStatus::FAILED)),
              (std::vector<std::int64_t>{new_failed, mid_failed, old_failed}));
    EXPECT_EQ(ids(_repo->list_all()), (std::vector<std::int64_t>{new_failed, running, mid_failed, old_failed}));
    // A status that no task has gives an empty list.
    EXPECT_TRUE(_repo->list_all(TaskStatus::PAUSED).empty());
}

TEST_F(TaskRepositoryTest, ListResumableWantsPausedOrRunningWithAnyToken)
{
    struct Case {
        TaskStatus status;
        std::optional<QString> token;
        const char* created_at;
        bool listed;
    };
    // Two conditions must hold together: the status is paused or running, and a token is present.
    // The other rows break one of them at a time, and the checkpoint table plays no part here.
    const Case cases[] = {
        {TaskStatus::PAUSED, QStringLiteral("t"), "2025-01-01T00:00:01", true},
        {TaskStatus::RUNNING, QString(), "2025-01-01T00:00:02", true}, // an empty token still counts here
        {TaskStatus::RUNNING, std::nullopt, "2025-01-01T00:00:03", false},
        {TaskStatus::PAUSED, std::nullopt, "2025-01-01T00:00:04", false},
        {TaskStatus::PENDING, QStringLiteral("t"), "2025-01-01T00:00:05", false},
        {TaskStatus::COMPLETED, QStringLiteral("t"), "2025-01-01T00:00:06", false},
        {TaskStatus::FAILED, QStringLiteral("t"), "2025-01-01T00:00:07", false},
        {TaskStatus::RUNNING, QStringLiteral("t"), "2025-01-01T00:00:08", true},
    };
    std::vector<std::int64_t> expected;
    for (const Case& c : cases) {
        const std::int64_t id = create_at(make_task(c.status, c.token), c.created_at);
        // The creation times rise from row to row, so inserting at the front builds the
        // newest-first order: the last row, then the second, then the first.
        if (c.listed)
            expected.insert(expected.begin(), id);
    }
    EXPECT_EQ(ids(_repo->list_resumable()), expected);
}

TEST_F(TaskRepositoryTest, RowsThatDoNotReadBackAreSkipped)
{
    const std::int64_t good = create_at(make_task(TaskStatus::PENDING), "2025-01-01T00:00:00");
    // task_type, status, created_at, started_at
    const std::vector<std::string> bad_rows[] = {
        {"teleport", "pending", "2025-01-02T00:00:00", "2025-01-02T00:00:00"},
        {"download", "sleeping", "2025-01-02T00:00:00", "2025-01-02T00:00:00"},
        {"download", "pending", "yesterday", "2025-01-02T00:00:00"},
        {"download", "pending", "2025-01-02T00:00:00", "soon"},
    };
    // Each row has one bad text among valid ones, in turn the type, the status, the creation time
    // and the start time, so a failure points to a single column.
    for (const auto& row : bad_rows) {
        exec("INSERT INTO tasks (task_type, status, title, created_at, started_at) VALUES (?, ?, 'x', ?, ?)", row);
        // Must be read right after the insert and on the same connection, since SQLite keeps the
        // last row id per connection.
        const std::int64_t bad = sql().getLastInsertRowid();
        EXPECT_FALSE(_repo->get_by_id(bad).has_value()) << row[0] << ' ' << row[1] << ' ' << row[2] << ' ' << row[3];
    }
    // The four bad rows are still in the table, and are newer than the good one. Listing leaves
    // them out and goes on, so one unreadable row does not cost the caller the remaining tasks.
    EXPECT_EQ(ids(_repo->list_all()), std::vector<std::int64_t>{good});

    // A malformed map reads as empty rather than hiding the task.
    exec("UPDATE tasks SET payload = 'not json' WHERE id = ?", {std::to_string(good)});
    const auto read = _repo->get_by_id(good);
    ASSERT_TRUE(read.has_value());
    // The rest of the task stays readable, and the payload is an empty object that can be used
    // like any other map.
    EXPECT_TRUE(read->payload.is_object() && read->payload.empty());
}

} // namespace
} // namespace korvane::test
