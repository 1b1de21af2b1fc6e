/*
 * Runs real workers through OperationManager over a real database and checks what a run leaves in
 * the task, checkpoint, history, operations and log stores. A test sets up a TestWorker, hands it
 * over through the fixture's submit, steers it with its atomic flags while the body runs on its
 * own thread, and reads the stores once the manager has reported back. The manager's handlers run
 * on the test's thread, so waiting has to spin the event loop; a plain sleep would never let them
 * in. Finishes are counted from SetUp on, so a test with several runs passes a growing total to
 * wait_finished.
 */
#include "application/runtime/test_worker.h"
#include "application/services/operation_manager.h"
#include "application/services/queue_service.h"
#include "fixtures/event_loop.h"
#include "fixtures/test_environment.h"
#include "infrastructure/database/database_connection.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/database/repositories/history_repository.h"
#include "infrastructure/database/repositories/log_repository.h"
#include "infrastructure/database/repositories/operations_repository.h"
#include "infrastructure/database/repositories/task_progress_repository.h"
#include "infrastructure/database/repositories/task_repository.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QSignalSpy>

#include <SQLiteCpp/Database.h>

namespace korvane {
namespace {

using test::TestWorker;
using test::wait_until;

// The real stores over a real database file, and the manager on top of them.
class OperationManagerTest : public test::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base fixture has to go first: the repositories below are built over its _db.
        DatabaseTest::SetUp();
        tasks = std::make_unique<TaskRepository>(_db);
        history = std::make_unique<HistoryRepository>(_db);
        progress = std::make_unique<TaskProgressRepository>(_db);
        operations = std::make_unique<OperationsRepository>(_db);
        logs = std::make_unique<LogRepository>(_db);
        // Built from the bottom up, because this line and the next dereference pointers that must
        // already be filled.
        queue = std::make_unique<QueueService>(*tasks, *history);
        manager = std::make_unique<OperationManager>(*queue, *progress, *operations, *logs);
        // Attached before a test can submit anything, so no finish is missed and wait_finished can
        // trust the count.
        finished_spy = std::make_unique<QSignalSpy>(manager.get(), &OperationManager::operation_finished);
    }

    static Task task(TaskType type, const char* title)
    {
        Task t;
        t.task_type = type;
        t.title = QString::fromUtf8(title);
        // The success test expects this payload back, as text, in the operations table.
        t.payload = JsonMap{{"source", "/photos"}};
        return t;
    }

    // Submits a worker the test keeps a handle to (valid until its thread ends).
    Task submit(Task t, TestWorker* worker, std::function<void(const QVariant&)> on_finished = {},
                std::function<void(const QString&)> on_error = {})
    {
        // The factory hands out a worker made beforehand, so the test can configure it first and
        // steer it later. The test must not delete it: it is deleted once its thread has ended,
        // which the ordering test watches.
        return manager->submit(
            std::move(t), [worker] { return worker; }, std::move(on_finished), std::move(on_error));
    }

    // Waits until `count` operations in all have been through their bookkeeping (the
    // thread ending is not enough: the handlers run after it, on this thread).
    bool wait_finished(int count)
    {
        // Compares with at least `count`, since a further operation may finish while the loop is
        // spinning.
        return wait_until([this, count] { return finished_spy->count() >= count; });
    }

    // Reads the row afresh, because the Task that submit returned does not follow later changes.
    // The task must have an id with a row behind it, as both are dereferenced directly.
    Task stored(const Task& t) { return *tasks->get_by_id(*t.id); }

    // Gives one column of the newest operations row as raw text, so a test can compare the exact
    // stored JSON, spacing included. A column name cannot be bound as an SQL parameter, so it is
    // joined into the query; callers pass fixed names.
    std::string operations_field(const char* column)
    {
        return sql()
            .execAndGet(std::string("SELECT ") + column + " FROM operations ORDER BY id DESC LIMIT 1")
            .getString();
    }

    // Members are destroyed in reverse order: the spy, the manager and the queue go before the
    // stores they were built on. Keep the stores declared first.
    std::unique_ptr<TaskRepository> tasks;
    std::unique_ptr<HistoryRepository> history;
    std::unique_ptr<TaskProgressRepository> progress;
    std::unique_ptr<OperationsRepository> operations;
    std::unique_ptr<LogRepository> logs;
    std::unique_ptr<QueueService> queue;
    std::unique_ptr<OperationManager> manager;
    std::unique_ptr<QSignalSpy> finished_spy;
};

// Follows one successful run into each place that records it, then checks the signals and the
// callback.
TEST_F(OperationManagerTest, SuccessIsRecordedEverywhere)
{
    auto* worker = new TestWorker;
    // An index of 2 out of 4 makes a checkpoint during the run, so the later check that none is
    // left shows a removal and not a checkpoint that never existed.
    worker->records = {ProgressRecord{{"current_index", 2}, {"total_files", 4}, {"name", "a.jpg"}}};
    worker->result = QVariant::fromValue(JsonMap{{"processed", 4}, {"bytes_saved", 4096}});
    // These spies must exist before submit: operation_started is expected to have fired by the
    // time submit returns, with no waiting in between.
    QSignalSpy started(manager.get(), &OperationManager::operation_started);
    QSignalSpy finished(manager.get(), &OperationManager::operation_finished);
    QSignalSpy forwarded(manager.get(), &OperationManager::operation_progress);
    QVariant seen_result;
    const Task t = submit(task(TaskType::IMAGE_COMPRESS, "Compress"), worker,
                          [&seen_result](const QVariant& r) { seen_result = r; });
    ASSERT_TRUE(t.id.has_value());
    EXPECT_EQ(started.count(), 1);
    ASSERT_TRUE(wait_finished(1));

    const Task row = stored(t);
    EXPECT_EQ(row.status, TaskStatus::COMPLETED);
    // The worker's one record stood at 2 of 4, which is 50 percent, so the 100 comes from the
    // completion itself.
    EXPECT_DOUBLE_EQ(row.progress, 100.0);
    EXPECT_TRUE(row.started_at.has_value());
    EXPECT_TRUE(row.completed_at.has_value());
    EXPECT_FALSE(progress->get(*t.id).has_value()) << "the checkpoint goes with success";

    const auto entries = history->list_recent();
    ASSERT_EQ(entries.size(), 1U);
    // The summary is built from the task title; the two numbers below come from the result's
    // "processed" and "bytes_saved".
    EXPECT_EQ(entries.front().summary, QStringLiteral("Completed Compress"));
    EXPECT_EQ(entries.front().files_processed, 4);
    EXPECT_EQ(entries.front().bytes_saved, 4096);

    EXPECT_EQ(operations_field("status"), "completed");
    EXPECT_EQ(operations_field("operation_type"), "image_compress");
    EXPECT_EQ(operations_field("payload"), R"({"source": "/photos"})");
    // The worker's map is first written as compact JSON text, and that text is then stored as a
    // string under "result". Hence the escaped quotes inside, and a space after the outer colon
    // but none after the inner ones.
    EXPECT_EQ(operations_field("result"), R"({"result": "{\"processed\":4,\"bytes_saved\":4096}"})");

    const auto log_rows = logs->list_recent();
    ASSERT_EQ(log_rows.size(), 1U);
    EXPECT_EQ(log_rows.front()["level"], "INFO");
    EXPECT_EQ(log_rows.front()["message"], "Completed: Compress");

    EXPECT_EQ(forwarded.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    // The signal's first argument is the task type as text, the same word the operations table
    // holds.
    EXPECT_EQ(finished.front().front().toString(), QStringLiteral("image_compress"));
    // The callback gets the map itself, not the text form kept in the operations table.
    EXPECT_EQ(seen_result.value<JsonMap>()["processed"], 4);
}

// Pins down which result key gives the saved bytes in history. The presence of a key decides, not
// its value: an empty bytes_saved gives 0 although total_saved offers 99. bytes_deleted counts for
// duplicates but not for organizing, and a result that is no map gives 0 bytes and 0 files.
TEST_F(OperationManagerTest, SavedBytesFollowTheResultRules)
{
    struct Case {
        const char* label;
        TaskType type;
        QVariant result;
        std::int64_t bytes;
        std::int64_t files;
    };
    // Longer than the 500 characters the log keeps. Its case is the sixth of seven, so the last
    // check finds it at index 1 of the list, which has the newest row first.
    const QString long_text(600, QLatin1Char('x'));
    const Case cases[] = {
        {"first key wins", TaskType::DUPLICATE_FILES,
         QVariant::fromValue(JsonMap{{"bytes_saved", 10}, {"bytes_deleted", 20}}), 10, 0},
        {"deleted bytes count for duplicates", TaskType::DUPLICATE_FILES,
         QVariant::fromValue(JsonMap{{"bytes_deleted", 20}}), 20, 0},
        {"organizing saves nothing", TaskType::IMAGE_ORGANIZE,
         QVariant::fromValue(JsonMap{{"bytes_deleted", 20}, {"processed", 3}}), 0, 3},
        {"present empty key counts as 0", TaskType::IMAGE_COMPRESS,
         QVariant::fromValue(JsonMap{{"bytes_saved", ""}, {"total_saved", 99}}), 0, 0},
        {"total saved as the last resort", TaskType::VIDEO_COMPRESS, QVariant::fromValue(JsonMap{{"total_saved", 99}}),
         99, 0},
        {"not a map", TaskType::DUPLICATE_FILES, QVariant(long_text), 0, 0},
        {"a list is not a map", TaskType::DUPLICATE_FILES, QVariant::fromValue(JsonMap{1, 2, 3}), 0, 0},
    };
    for (const Case& c : cases) {
        // Cleared on each pass, so the single entry found below belongs to this case.
        history->clear();
        auto* worker = new TestWorker;
        worker->result = c.result;
        submit(task(c.type, c.label), worker);
        // The distance from the start of the array is the case's index: the third case has index 2
        // and waits for 3 finishes in all. This works because c is a reference into the array and
        // not a copy.
        ASSERT_TRUE(wait_finished(static_cast<int>(&c - cases) + 1)) << c.label;
        const auto entries = history->list_recent();
        ASSERT_EQ(entries.size(), 1U) << c.label;
        EXPECT_EQ(entries.front().bytes_saved, c.bytes) << c.label;
        EXPECT_EQ(entries.front().files_processed, c.files) << c.label;
    }
    // The long text is cut to 500 characters in the operations log.
    EXPECT_EQ(JsonMap::parse(operations->list_recent(10).at(1)["result"].get<std::string>())["result"]
                  .get<std::string>()
                  .size(),
              500U);
}

// A worker that throws leaves a FAILED task and no history entry, while the error text reaches the
// callback, the task row and the operations row.
TEST_F(OperationManagerTest, FailureIsRecordedAndKeepsTheCheckpoint)
{
    auto* worker = new TestWorker;
    // Uses the other accepted key pair: 5 of 10 gives a checkpoint with last_index 5.
    worker->records = {ProgressRecord{{"current", 5}, {"total", 10}}};
    // TestWorker throws this after sending its records, so the checkpoint is reported before the
    // failure.
    worker->error = QStringLiteral("disk full");
    QString seen_error;
    const Task t = submit(task(TaskType::FILE_ORGANIZE, "Organize"), worker, {},
                          [&seen_error](const QString& e) { seen_error = e; });
    // operation_finished is emitted for failed runs too, so the same wait works here.
    ASSERT_TRUE(wait_finished(1));
    EXPECT_EQ(seen_error, QStringLiteral("disk full"));
    const Task row = stored(t);
    EXPECT_EQ(row.status, TaskStatus::FAILED);
    EXPECT_EQ(row.error_message, QStringLiteral("disk full"));
    EXPECT_TRUE(history->list_recent().empty());
    EXPECT_EQ(operations_field("status"), "failed");
    // A failure is stored under "error", where a success uses "result".
    EXPECT_EQ(operations_field("result"), R"({"error": "disk full"})");
    const auto log_rows = logs->list_recent();
    ASSERT_EQ(log_rows.size(), 1U);
    EXPECT_EQ(log_rows.front()["level"], "ERROR");
    EXPECT_EQ(log_rows.front()["context"], R"({"event": "error", "task_type": "file_organize"})");
    // Success removes the checkpoint; failure has to leave it, so that the position reached is not
    // lost.
    ASSERT_TRUE(progress->get(*t.id).has_value());
    EXPECT_EQ(progress->get(*t.id)->last_index, 5);
}

// Submits three held workers and releases them one by one, so a second body running too early
// would show in its body_started flag.
TEST_F(OperationManagerTest, OperationsRunStrictlyOneAfterAnother)
{
    std::vector<TestWorker*> workers;
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        auto* worker = new TestWorker;
        worker->hold = true;
        workers.push_back(worker);
        // i is captured by value, as each callback needs its own number. The vector needs no lock
        // because the callbacks run on this thread.
        submit(task(TaskType::IMAGE_ORGANIZE, "op"), worker, [&order, i](const QVariant&) { order.push_back(i); });
    }
    ASSERT_TRUE(wait_until([&] { return workers[0]->body_started.load(); }));
    EXPECT_TRUE(manager->is_busy());
    // The running operation counts as pending too: one running and two waiting make 3.
    EXPECT_EQ(manager->pending_count(), 3);
    // Leaves time for a second thread, had one been started beside the first, to set its flag.
    QThread::msleep(50);
    EXPECT_FALSE(workers[1]->body_started.load());

    // Taken before the release, since the worker may be deleted soon after. A QPointer turns null
    // when its object is destroyed, so the deletion can be seen without touching workers[0] again.
    QPointer<TestWorker> first = workers[0];
    workers[0]->release();
    ASSERT_TRUE(wait_until([&] { return workers[1]->body_started.load(); }));
    EXPECT_EQ(manager->pending_count(), 2);
    EXPECT_FALSE(workers[2]->body_started.load());
    // The finished worker is deleted once its thread has ended.
    EXPECT_TRUE(wait_until([&] { return first.isNull(); }));

    workers[1]->release();
    ASSERT_TRUE(wait_until([&] { return workers[2]->body_started.load(); }));
    workers[2]->release();
    ASSERT_TRUE(wait_finished(3));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// A checkpoint needs an index above zero and a total above zero. current_index is looked up before
// current, and a 0 found there is final: with current_index 0 and current 7 there is no
// checkpoint.
TEST_F(OperationManagerTest, CheckpointsFollowIndexAndTotalKeys)
{
    struct Case {
        const char* label;
        ProgressRecord record;
        std::optional<std::int64_t> checkpoint;
    };
    const Case cases[] = {
        {"index pair", ProgressRecord{{"current_index", 3}, {"total_files", 10}}, 3},
        {"older pair", ProgressRecord{{"current", 7}, {"total", 20}}, 7},
        {"present zero index wins over current", ProgressRecord{{"current_index", 0}, {"current", 7}, {"total", 10}},
         std::nullopt},
        {"zero total", ProgressRecord{{"current", 4}, {"total", 0}}, std::nullopt},
        {"no index", ProgressRecord{{"percent", 50}}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto* worker = new TestWorker;
        worker->records = {c.record};
        // Keeps the run open after its record, because a successful end would delete the
        // checkpoint before it could be read.
        worker->hold = true;
        const Task t = submit(task(TaskType::IMAGE_ORGANIZE, c.label), worker);
        // The counter rises on the worker's thread right after the report is sent, so 1 means
        // sent, not yet handled here.
        ASSERT_TRUE(wait_until([&] { return worker->reported.load() == 1; }));
        // Give the record time to cross to this thread before looking.
        wait_until([] { return false; }, 100);
        const auto checkpoint = progress->get(*t.id);
        EXPECT_EQ(checkpoint ? std::optional<std::int64_t>(checkpoint->last_index) : std::nullopt, c.checkpoint)
            << c.label;
        if (checkpoint) {
            const Task row = stored(t);
            // The stored percentage follows from the checkpoint: 3 of 10 gives 30, and 7 of 20
            // gives 35.
            EXPECT_DOUBLE_EQ(row.progress, 100.0 * static_cast<double>(checkpoint->last_index)
                                               / static_cast<double>(checkpoint->total_items))
                << c.label;
            EXPECT_EQ(row.progress_data, c.record) << c.label;
        }
        // The next case's worker cannot start until this one has ended, as operations run one at a
        // time.
        worker->release();
        ASSERT_TRUE(wait_finished(static_cast<int>(&c - cases) + 1));
    }
    // An id without a checkpoint resumes from 0, the beginning.
    EXPECT_EQ(manager->get_resume_index(424242), 0);
}

// On cancel, TestWorker leaves its hold loop and returns its result like a normal run. The
// bookkeeping for that result must not turn the cancelled task into a completed one.
TEST_F(OperationManagerTest, CancelledRunStaysCancelledWhenTheWorkerReportsAResult)
{
    auto* worker = new TestWorker;
    worker->hold = true;
    worker->result = QVariant::fromValue(JsonMap{{"processed", 2}, {"bytes_saved", 100}});
    bool finished_called = false;
    const Task t = submit(task(TaskType::DUPLICATE_FILES, "Scan"), worker,
                          [&finished_called](const QVariant&) { finished_called = true; });
    ASSERT_TRUE(wait_until([&] { return worker->body_started.load(); }));
    manager->cancel_current();
    // Read straight after the call: cancelling writes the status at once and does not wait for the
    // worker to end.
    EXPECT_EQ(stored(t).status, TaskStatus::CANCELLED);
    ASSERT_TRUE(wait_finished(1));

    // Read again after the finish handlers have run, which is when a COMPLETED could have
    // overwritten the status.
    const Task row = stored(t);
    EXPECT_EQ(row.status, TaskStatus::CANCELLED);
    EXPECT_TRUE(row.completed_at.has_value());
    EXPECT_TRUE(history->list_recent().empty()) << "no Completed entry for a cancelled run";
    EXPECT_EQ(operations_field("status"), "cancelled");
    const auto log_rows = logs->list_recent();
    ASSERT_EQ(log_rows.size(), 1U);
    EXPECT_EQ(log_rows.front()["level"], "WARNING");
    EXPECT_EQ(log_rows.front()["context"], R"({"event": "task_cancelled", "task_type": "duplicate_files"})");
    // The caller's callback still receives the result; cancelling changes what is recorded, not
    // whether it is called.
    EXPECT_TRUE(finished_called);
    EXPECT_TRUE(queue->is_cancelled(*t.id));
}

// Pauses a worker before its first record, so that a report getting through the pause would be
// visible.
TEST_F(OperationManagerTest, PauseHoldsReportsUntilResumedAndCancelEndsThePause)
{
    auto* worker = new TestWorker;
    worker->hold_start = true;
    worker->records = {ProgressRecord{{"percent", 10}}, ProgressRecord{{"percent", 20}}};
    const Task t = submit(task(TaskType::IMAGE_COMPRESS, "Pausable"), worker);
    ASSERT_TRUE(wait_until([&] { return worker->body_started.load(); }));
    manager->pause_current();
    EXPECT_EQ(stored(t).status, TaskStatus::PAUSED);
    // Cleared only after the pause is set. The other way round, the worker could send a record
    // before the pause reached it.
    worker->hold_start = false;
    // The condition is never true, so this just runs the event loop for 300 ms.
    wait_until([] { return false; }, 300);
    EXPECT_EQ(worker->reported.load(), 0);

    manager->resume_current();
    EXPECT_EQ(stored(t).status, TaskStatus::RUNNING);
    ASSERT_TRUE(wait_finished(1));
    EXPECT_EQ(stored(t).status, TaskStatus::COMPLETED);

    // Cancelling while paused ends the wait at once and drops the pending record.
    auto* second = new TestWorker;
    second->hold_start = true;
    second->records = {ProgressRecord{{"percent", 10}}};
    // Made after the first run, so that run's two records are not counted.
    QSignalSpy forwarded(manager.get(), &OperationManager::operation_progress);
    submit(task(TaskType::IMAGE_COMPRESS, "Paused then cancelled"), second);
    ASSERT_TRUE(wait_until([&] { return second->body_started.load(); }));
    manager->pause_current();
    second->hold_start = false;
    // Lets the worker leave its 2 ms polling loop and reach the pause wait, so the cancel meets a
    // worker that is really waiting.
    QThread::msleep(150);
    QElapsedTimer timer;
    timer.start();
    manager->cancel_current();
    ASSERT_TRUE(wait_finished(2));
    // A generous limit for slow machines that still catches a cancel that fails to wake the paused
    // worker promptly.
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(forwarded.count(), 0);
}

// With no current task the three controls must return quietly, and the empty task list shows that
// they create no row.
TEST_F(OperationManagerTest, ControlsWithNothingRunningDoNothing)
{
    manager->cancel_current();
    manager->pause_current();
    manager->resume_current();
    EXPECT_FALSE(manager->is_busy());
    EXPECT_EQ(manager->pending_count(), 0);
    EXPECT_TRUE(tasks->list_all().empty());
}

} // namespace
} // namespace korvane
