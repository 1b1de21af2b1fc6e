/*
 * Tests QueueService directly over real repositories, with no worker or manager involved. Its
 * calls change two things, the pause and cancel flags it keeps per task id and the stored task
 * row, and completion adds a history entry. The tests make a call and then read the row back
 * through the repository, because their own Task objects need not show what was stored.
 */
#include "application/services/queue_service.h"
#include "fixtures/test_environment.h"
#include "infrastructure/database/database_connection.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/database/repositories/history_repository.h"
#include "infrastructure/database/repositories/task_repository.h"

#include <gtest/gtest.h>

#include <QDir>

namespace korvane {
namespace {

// The real stores over a freshly migrated database file (the shared database fixture).
class QueueServiceTest : public test::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        tasks = std::make_unique<TaskRepository>(_db);
        history = std::make_unique<HistoryRepository>(_db);
        queue = std::make_unique<QueueService>(*tasks, *history);
    }
    // Stores a task and returns the copy that carries its id. Any other status is written straight
    // to the row through the repository, so the queue's pause and cancel flags stay unset.
    Task enqueue(TaskStatus then = TaskStatus::PENDING)
    {
        Task t;
        t.task_type = TaskType::IMAGE_ORGANIZE;
        t.title = QStringLiteral("Organize");
        // A starting value for the merge test to overwrite and for the completion test to find in
        // the history details.
        t.progress_data = JsonMap{{"current", 1}};
        Task stored = queue->enqueue(t);
        if (then != TaskStatus::PENDING) {
            stored.status = then;
            tasks->update(stored);
        }
        return stored;
    }

    std::unique_ptr<TaskRepository> tasks;
    std::unique_ptr<HistoryRepository> history;
    std::unique_ptr<QueueService> queue;
};

TEST_F(QueueServiceTest, QueueLeavesOutOnlyFinishedAndCancelledTasks)
{
    for (TaskStatus status : {TaskStatus::PENDING, TaskStatus::RUNNING, TaskStatus::PAUSED, TaskStatus::FAILED,
                              TaskStatus::COMPLETED, TaskStatus::CANCELLED})
        enqueue(status);
    std::vector<TaskStatus> listed;
    for (const Task& t : queue->get_queue())
        listed.push_back(t.status);
    // The newest task comes first, so the four that remain appear in reverse order of creation:
    // FAILED was added fourth and PENDING first.
    EXPECT_EQ(listed, (std::vector<TaskStatus>{TaskStatus::FAILED, TaskStatus::PAUSED, TaskStatus::RUNNING,
                                               TaskStatus::PENDING}));
}

// Each control must change both the flag in the service and the status in the row; resuming sets
// RUNNING, not the earlier PENDING.
TEST_F(QueueServiceTest, FlagsAndStoredStatusMoveTogether)
{
    const Task t = enqueue();
    EXPECT_FALSE(queue->is_paused(*t.id));
    queue->pause(*t.id);
    EXPECT_TRUE(queue->is_paused(*t.id));
    EXPECT_EQ(tasks->get_by_id(*t.id)->status, TaskStatus::PAUSED);
    queue->resume(*t.id);
    EXPECT_FALSE(queue->is_paused(*t.id));
    EXPECT_EQ(tasks->get_by_id(*t.id)->status, TaskStatus::RUNNING);
    queue->cancel(*t.id);
    EXPECT_TRUE(queue->is_cancelled(*t.id));
    EXPECT_EQ(tasks->get_by_id(*t.id)->status, TaskStatus::CANCELLED);
    // Cancelling counts as an end, so the row gets its completion time too.
    EXPECT_TRUE(tasks->get_by_id(*t.id)->completed_at.has_value());
    // Flags of an unknown task are kept without a row to change.
    queue->pause(999);
    EXPECT_TRUE(queue->is_paused(999));
}

TEST_F(QueueServiceTest, ProgressMergesKeyByKey)
{
    Task t = enqueue();
    // Overwrites current, 1 becoming 4, and adds total beside it.
    queue->update_progress(t, 40.0, JsonMap{{"current", 4}, {"total", 10}});
    // An empty map removes nothing: the percentage moves on to 50 while both keys stay.
    queue->update_progress(t, 50.0, JsonMap::object());
    const Task row = *tasks->get_by_id(*t.id);
    EXPECT_DOUBLE_EQ(row.progress, 50.0);
    EXPECT_EQ(row.progress_data, (JsonMap{{"current", 4}, {"total", 10}}));
}

TEST_F(QueueServiceTest, CompletionWritesHistoryWithTheTaskDetails)
{
    Task t = enqueue();
    queue->complete_task(t, QStringLiteral("Organized 3 images"), 3, 0, 1.5);
    EXPECT_EQ(tasks->get_by_id(*t.id)->status, TaskStatus::COMPLETED);
    const auto entries = history->list_recent();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries.front().title, QStringLiteral("Organize"));
    // The history details are the task's progress data, carried over unchanged.
    EXPECT_EQ(entries.front().details, (JsonMap{{"current", 1}}));
    EXPECT_EQ(entries.front().files_processed, 3);
    EXPECT_DOUBLE_EQ(entries.front().duration_seconds, 1.5);

    // Never stored: only the history entry is written.
    Task unsaved;
    // Has no id, so there is no row to update; history grows to 2 entries while the task table
    // keeps its 1 row.
    unsaved.title = QStringLiteral("Loose");
    queue->complete_task(unsaved, QStringLiteral("done"));
    EXPECT_EQ(history->list_recent().size(), 2U);
    EXPECT_EQ(tasks->list_all().size(), 1U);
}

// The error text is kept on the task row itself, as history takes no entry for a failure.
TEST_F(QueueServiceTest, FailureWritesNoHistory)
{
    Task t = enqueue();
    queue->fail_task(t, QStringLiteral("boom"));
    const Task row = *tasks->get_by_id(*t.id);
    EXPECT_EQ(row.status, TaskStatus::FAILED);
    EXPECT_EQ(row.error_message, QStringLiteral("boom"));
    EXPECT_TRUE(history->list_recent().empty());
}

} // namespace
} // namespace korvane
