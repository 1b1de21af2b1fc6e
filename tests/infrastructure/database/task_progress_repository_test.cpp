/*
 * Checks the checkpoints that let a task continue where it stopped. Tasks are first stored through
 * TaskRepository, because a checkpoint can be saved only for an existing task, and then saved,
 * read, removed and listed by task id. A task has at most one checkpoint, and saving again
 * replaces it as a whole. The resumable listing joins checkpoint and task data, and its test sets
 * the update times by SQL to fix the order.
 */
#include "database_fixture.h"

#include "infrastructure/database/db_time.h"
#include "infrastructure/database/repositories/task_progress_repository.h"
#include "infrastructure/database/repositories/task_repository.h"

#include <algorithm>

namespace korvane::test {
namespace {

class TaskProgressRepositoryTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        _repo = std::make_unique<TaskProgressRepository>(_db);
    }

    // The title carries the status text, so a listed row can be traced to the task it came from,
    // as in "Organize paused".
    std::int64_t task_with_status(TaskStatus status)
    {
        Task task;
        task.status = status;
        task.task_type = TaskType::FILE_ORGANIZE;
        task.title = QStringLiteral("Organize %1").arg(to_text(status));
        return *TaskRepository(_db).create(task).id;
    }

    std::unique_ptr<TaskProgressRepository> _repo;
};

TEST_F(TaskProgressRepositoryTest, SavingTwiceKeepsOneRowWithTheSecondValues)
{
    const std::int64_t task = task_with_status(TaskStatus::RUNNING);
    _repo->save(task, 5, 100, JsonMap::parse(R"({"done": ["a", "b"]})"));
    // Moves the first save into the past, so the time written by the second save is certain to
    // differ.
    exec("UPDATE task_progress SET updated_at = '2000-01-01T00:00:00'");
    // The arguments left out are written as 0 and an empty object. They do not keep the 100 items
    // and the data of the first save.
    _repo->save(task, 7);

    EXPECT_EQ(count("task_progress"), 1);
    const auto progress = _repo->get(task);
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ(progress->task_id, task);
    EXPECT_EQ(progress->last_index, 7);
    EXPECT_EQ(progress->total_items, 0);
    // is_object() is checked too, because an empty value of another kind would not do as
    // checkpoint data.
    EXPECT_TRUE(progress->checkpoint_data.is_object() && progress->checkpoint_data.empty());
    ASSERT_TRUE(progress->updated_at.has_value());
    EXPECT_GT(*progress->updated_at, QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(column("SELECT checkpoint_data FROM task_progress"), std::vector<std::string>{"{}"});
}

TEST_F(TaskProgressRepositoryTest, CheckpointDataRoundTrips)
{
    const std::int64_t task = task_with_status(TaskStatus::PAUSED);
    // "z_last" stands before "files" on purpose: a map that sorts its keys would swap them, and
    // the compared text would differ.
    const JsonMap data = JsonMap::parse(R"({"z_last": "ñ", "files": [{"path": "/a", "ok": true}]})");
    _repo->save(task, 2, 9, data);
    EXPECT_EQ(_repo->get(task)->checkpoint_data.dump(), data.dump());
}

TEST_F(TaskProgressRepositoryTest, CheckpointNeedsAStoredTask)
{
    EXPECT_FALSE(_repo->get(0).has_value());
    // Neither 0 nor 999 is the id of a stored task. The refusal comes from the database as an
    // exception, while get() for such an id just returns nothing.
    EXPECT_THROW(_repo->save(0, 1), SQLite::Exception);
    EXPECT_THROW(_repo->save(999, 1), SQLite::Exception);
    EXPECT_EQ(count("task_progress"), 0);
}

TEST_F(TaskProgressRepositoryTest, RemoveDeletesOnlyThatTasksCheckpoint)
{
    // Both tasks get the same index, so the task id is the one thing that can tell their
    // checkpoints apart.
    const std::int64_t first = task_with_status(TaskStatus::RUNNING);
    const std::int64_t second = task_with_status(TaskStatus::RUNNING);
    _repo->save(first, 1);
    _repo->save(second, 1);
    _repo->remove(first);
    EXPECT_FALSE(_repo->get(first).has_value());
    EXPECT_TRUE(_repo->get(second).has_value());
}

TEST_F(TaskProgressRepositoryTest, ResumableListingFiltersAndOrdersByUpdate)
{
    struct Case {
        TaskStatus status;
        std::int64_t last_index;
        const char* updated_at;
        bool listed;
    };
    // A row is listed when the task is running or paused and its index is above zero. The rows
    // left out have the latest times, so one let in by mistake would come out on top. The last row
    // has a time between the first two, so neither insertion order nor id order gives the right
    // answer.
    const Case cases[] = {
        {TaskStatus::RUNNING, 5, "2025-01-01T00:00:01", true},
        {TaskStatus::PAUSED, 3, "2025-01-01T00:00:03", true},
        {TaskStatus::RUNNING, 0, "2025-01-01T00:00:04", false},
        {TaskStatus::COMPLETED, 5, "2025-01-01T00:00:05", false},
        {TaskStatus::PENDING, 5, "2025-01-01T00:00:06", false},
        {TaskStatus::FAILED, 5, "2025-01-01T00:00:07", false},
        {TaskStatus::PAUSED, 1, "2025-01-01T00:00:02", true},
    };
    std::vector<std::pair<std::string, std::int64_t>> expected;
    for (const Case& c : cases) {
        const std::int64_t task = task_with_status(c.status);
        _repo->save(task, c.last_index, 10, JsonMap::parse(R"({"k": "é"})"));
        // This must follow save(), which stamps its own update time.
        exec("UPDATE task_progress SET updated_at = ? WHERE task_id = ?", {c.updated_at, std::to_string(task)});
        if (c.listed)
            expected.emplace_back(c.updated_at, task);
    }
    // Sorting through reverse iterators puts the latest time first. The times have equal length,
    // so text order is time order: 03, 02, 01.
    std::sort(expected.rbegin(), expected.rend());

    const std::vector<JsonMap> rows = _repo->get_resumable_tasks();
    // The loop indexes rows by position, so a wrong size has to stop the test here.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["task_id"], expected[i].second);
        EXPECT_EQ(rows[i]["updated_at"], expected[i].first);
    }

    // The paused task with time 00:00:03 is the latest one listed, which fixes the values checked
    // below.
    const JsonMap& first = rows.front();
    std::vector<std::string> keys;
    for (const auto& [key, value] : first.items())
        keys.push_back(key);
    // The key order is part of the check: the checkpoint's columns come first, followed by three
    // from the task.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "task_id", "last_index", "total_items", "checkpoint_data",
                                              "updated_at", "task_type", "title", "status"}));
    EXPECT_EQ(first["checkpoint_data"], R"({"k": "\u00e9"})"); // stays JSON text
    EXPECT_EQ(first["total_items"], 10);
    EXPECT_EQ(first["task_type"], "file_organize");
    EXPECT_EQ(first["status"], "paused");
    EXPECT_EQ(first["title"], "Organize paused");
}

} // namespace
} // namespace korvane::test
