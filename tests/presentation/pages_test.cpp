/*
 * Tests the dashboard, queue and history pages against a real container whose database lies in a
 * temporary folder. A test writes rows directly through the stores, calls refresh() on the page
 * and compares the labels and table cells with what was written. The queue test for a running
 * operation goes through the operation manager instead, with a worker held in place. Where a
 * button opens a message box, the answer is arranged before the click, because the box blocks
 * until it is closed.
 */
#include "app/container.h"
#include "application/runtime/test_worker.h"
#include "application/services/history_service.h"
#include "application/services/operation_manager.h"
#include "fixtures/container_stores.h"
#include "fixtures/event_loop.h"
#include "fixtures/modal_answer.h"
#include "fixtures/test_environment.h"
#include "infrastructure/database/repositories/download_history_repository.h"
#include "infrastructure/database/repositories/history_repository.h"
#include "infrastructure/database/repositories/task_progress_repository.h"
#include "infrastructure/database/repositories/task_repository.h"
#include "presentation/pages/dashboard_page.h"
#include "presentation/pages/history_page.h"
#include "presentation/pages/queue_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

namespace korvane {
namespace {

// Pages over a real container and database in a temporary folder.
class PageTest : public ::testing::Test {
protected:
    // The stores are built over the container's own database, so rows written through them are
    // what the pages read.
    void SetUp() override
    {
        container = std::make_unique<AppContainer>(test::make_temp_dir(QStringLiteral("data")));
        stores = std::make_unique<test::ContainerStores>(*container);
    }
    // The stores go before the container they were built from is closed. Pages are locals of the
    // test bodies and are already destroyed at this point.
    void TearDown() override
    {
        stores.reset();
        container->close();
    }

    // Stores a task in a given state and returns it with its id. Status and progress are set again
    // on the stored copy and written by a second call, so the row ends up with the requested
    // values whatever create() puts there for a new task.
    Task add_task(TaskStatus status, const char* title, TaskType type = TaskType::IMAGE_ORGANIZE, double progress = 0)
    {
        Task task;
        task.task_type = type;
        task.status = status;
        task.title = QString::fromUtf8(title);
        task.progress = progress;
        Task stored = stores->tasks.create(task);
        stored.status = status;
        stored.progress = progress;
        stores->tasks.update(stored);
        return stored;
    }

    // The default time is evaluated anew at each call. The count of 3 files is fixed and reappears
    // as "3" in the history table test.
    void add_history(TaskType type, std::int64_t bytes, const QDateTime& when = QDateTime::currentDateTime())
    {
        HistoryEntry entry;
        entry.task_type = type;
        entry.title = QStringLiteral("Entry");
        entry.summary = QStringLiteral("Done");
        entry.created_at = when;
        entry.bytes_saved = bytes;
        entry.files_processed = 3;
        stores->history.add(entry);
    }

    static QStringList row_texts(const QTableWidget* table, int row)
    {
        QStringList texts;
        // A cell without an item gives an empty string, so the list has one text per column and a
        // missing cell shows up in its place instead of shifting the others.
        for (int column = 0; column < table->columnCount(); ++column)
            texts.append(table->item(row, column) != nullptr ? table->item(row, column)->text() : QString());
        return texts;
    }

    std::unique_ptr<AppContainer> container;
    std::unique_ptr<test::ContainerStores> stores;
};

TEST_F(PageTest, DashboardFiguresComeFromTheStores)
{
    DashboardPage page(*container);
    // The card starts out as "0 B" and refresh() writes "0.0 B". The difference in spelling shows
    // that the page read nothing until it was asked to.
    EXPECT_EQ(page.card_value(QStringLiteral("saved")), QStringLiteral("0 B"));
    page.refresh();
    EXPECT_EQ(page.card_value(QStringLiteral("tasks")), QStringLiteral("0"));
    EXPECT_EQ(page.card_value(QStringLiteral("history")), QStringLiteral("0"));
    EXPECT_EQ(page.card_value(QStringLiteral("saved")), QStringLiteral("0.0 B"));

    add_history(TaskType::DUPLICATE_FILES, 1572864);
    add_history(TaskType::IMAGE_ORGANIZE, 999999);
    add_task(TaskStatus::FAILED, "failed counts as active");
    add_task(TaskStatus::PAUSED, "paused");
    add_task(TaskStatus::COMPLETED, "done");
    add_task(TaskStatus::CANCELLED, "dropped");
    page.refresh();
    // Failed and paused tasks count, completed and cancelled ones don't.
    EXPECT_EQ(page.card_value(QStringLiteral("tasks")), QStringLiteral("2"));
    EXPECT_EQ(page.card_value(QStringLiteral("history")), QStringLiteral("2"));
    // Bytes on the image organizer entry are left out of the total: 1,572,864 / 1,048,576 is
    // exactly 1.5. With the other 999,999 it would be 2,572,863, shown as 2.5 MB. The entry still
    // counts in the history card, which is why that one says 2.
    EXPECT_EQ(page.card_value(QStringLiteral("saved")), QStringLiteral("1.5 MB"));
}

TEST_F(PageTest, DashboardCardsFillTheirGrid)
{
    DashboardPage page(*container);
    page.resize(700, 500);
    page.show();
    // The geometry is only meaningful once the window is exposed and its layout has run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QList<QWidget*> cards = page.findChildren<QWidget*>(QStringLiteral("statCard"));
    ASSERT_EQ(cards.size(), 3);
    const QRect first = cards.at(0)->geometry();
    const QRect second = cards.at(1)->geometry();
    const QRect last = cards.at(2)->geometry();
    // The first two cards share a row and the third lies below them.
    EXPECT_EQ(first.top(), second.top());
    EXPECT_GT(last.top(), first.bottom());
    // The card alone on its row spans the row, leaving no empty cell beside it.
    EXPECT_EQ(last.left(), first.left());
    EXPECT_EQ(last.right(), second.right());
}

TEST_F(PageTest, DashboardCountsAtMostAThousandJobs)
{
    for (int i = 0; i < 1500; ++i)
        add_history(TaskType::IMAGE_COMPRESS, 1);
    DashboardPage page(*container);
    page.refresh();
    EXPECT_EQ(page.card_value(QStringLiteral("history")), QStringLiteral("1000"));
    // The total covers every row, not only the thousand counted: 1500 bytes, not 1000.
    EXPECT_EQ(page.card_value(QStringLiteral("saved")), QStringLiteral("1.5 KB"));
}

TEST_F(PageTest, QueueStatusLineAndTable)
{
    QueuePage page(*container);
    page.refresh();
    EXPECT_EQ(page.status_label()->text(), QStringLiteral("Idle"));
    // Idle is plain information, not an alert, and there is nothing to cancel.
    EXPECT_EQ(page.status_label()->objectName(), QStringLiteral("statusIdle"));
    EXPECT_FALSE(page.cancel_button()->isEnabled());
    EXPECT_EQ(page.table()->rowCount(), 0);

    const Task failed = add_task(TaskStatus::FAILED, "Broken", TaskType::FILE_ORGANIZE, 37.5);
    const Task paused = add_task(TaskStatus::PAUSED, "Half way", TaskType::IMAGE_ORGANIZE, 50);
    add_task(TaskStatus::COMPLETED, "Finished");
    const Task running = add_task(TaskStatus::RUNNING, "Busy", TaskType::IMAGE_COMPRESS, 10);
    // Checkpoints are saved for the paused and the running task but not for the failed one, which
    // gives the 2 in "2 resumable". The numbers are the item reached and the total.
    stores->progress.save(*paused.id, 5, 10);
    stores->progress.save(*running.id, 1, 10);
    page.refresh();
    // The line says idle although a row marked RUNNING is stored, since no operation was submitted
    // to the operation manager. The stored status alone doesn't make the page report a running
    // job.
    EXPECT_EQ(page.status_label()->text(), QStringLiteral("Idle | 2 resumable"));
    // The completed task is left out. The failed task was added first and is expected in the last
    // row, below the two newer ones.
    ASSERT_EQ(page.table()->rowCount(), 3);
    EXPECT_EQ(row_texts(page.table(), 2),
              (QStringList{QString::number(*failed.id), QStringLiteral("File Organizer"), QStringLiteral("Broken"),
                           QStringLiteral("Failed"), QStringLiteral("37.5%")}));
}

TEST_F(PageTest, QueueShowsTheRunningOperationAndCancelsIt)
{
    auto* worker = new test::TestWorker;
    // Set before the worker is handed over, so that it already applies when the body begins. The
    // operation then stays active for as long as the page is examined.
    worker->hold = true;
    Task task;
    task.task_type = TaskType::IMAGE_ORGANIZE;
    task.title = QStringLiteral("Sorting");
    const Task stored = container->operation_manager().submit(task, [worker] { return worker; });
    // Submitting only starts the worker; waiting for its body makes sure the cancel below meets a
    // job that is really under way.
    ASSERT_TRUE(test::wait_until([worker] { return worker->body_started.load(); }));

    QueuePage page(*container);
    page.refresh();
    EXPECT_EQ(page.status_label()->text(), QStringLiteral("Running \u2014 1 in queue (1 active)"));
    EXPECT_EQ(page.status_label()->objectName(), QStringLiteral("statusHighlight"));
    ASSERT_TRUE(page.cancel_button()->isEnabled());
    page.cancel_button()->click();
    // Checked straight after the click with no waiting: the stored status and the table change at
    // once, while the worker itself may still be on its way out.
    EXPECT_EQ(stores->tasks.get_by_id(*stored.id)->status, TaskStatus::CANCELLED);
    EXPECT_EQ(page.table()->rowCount(), 0) << "a cancelled task leaves the table";
    // The worker must be finished before TearDown() closes the container.
    ASSERT_TRUE(test::wait_until([this] { return !container->operation_manager().is_busy(); }));
}

TEST_F(PageTest, ResumeUnfinishedListsAtMostTenCheckpoints)
{
    QueuePage page(*container);
    // Arranges the answer for one box. A second click needs a new call, since the record returned
    // here belongs to this box alone.
    auto seen = test::answer_next_modal(test::press(QStringLiteral("OK")));
    page.resume_button()->click();
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->title, QStringLiteral("Info"));
    EXPECT_EQ(seen->text, QStringLiteral("No resumable tasks found."));

    for (int i = 1; i <= 12; ++i) {
        // The temporary byte array lives until add_task() returns, and the title has been copied
        // into a QString by then, so passing its raw pointer is fine.
        const Task t = add_task(TaskStatus::PAUSED, QStringLiteral("Job %1").arg(i).toUtf8().constData());
        // Items 1 to 12 of 20, so the jobs have different checkpoints.
        stores->progress.save(*t.id, i, 20);
    }
    seen = test::answer_next_modal(test::press(QStringLiteral("OK")));
    page.resume_button()->click();
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->title, QStringLiteral("Resumable Tasks"));
    const QStringList lines = seen->text.split(QLatin1Char('\n'));
    // The heading gives the full number, 12, although only ten jobs are listed below it.
    EXPECT_EQ(lines.first(), QStringLiteral("Found 12 resumable task(s):"));
    // filter() keeps the lines that match from start to end, so a job line with a wrong type name
    // or without its item number would bring the count below ten.
    EXPECT_EQ(
        lines.filter(QRegularExpression(QStringLiteral("^- Job \\d+ \\(Image Organizer\\) at item \\d+$"))).size(), 10);
    // A blank line separates the jobs from the closing hint.
    EXPECT_EQ(lines.at(lines.size() - 2), QString());
    EXPECT_EQ(lines.last(), QStringLiteral("Navigate to the relevant page to resume."));
}

TEST_F(PageTest, HistoryTablesShowBothRecords)
{
    add_history(TaskType::IMAGE_ORGANIZE, 0, QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));
    // The later entry is added second but expected in row 0, which shows that the table puts the
    // newest first. Its 1536 bytes are 1.5 * 1024, hence "1.5 KB".
    add_history(TaskType::DUPLICATE_FILES, 1536, QDateTime(QDate(2025, 3, 2), QTime(9, 30)));
    DownloadHistoryEntry download;
    download.title = QStringLiteral("Clip");
    download.url = QStringLiteral("https://media.example/clip");
    download.platform = QStringLiteral("Generic");
    download.output_folder = QStringLiteral("/dl");
    download.file_size = 5 * 1024 * 1024;
    download.media_type = MediaDownloadType::AUDIO;
    download.downloaded_at = QDateTime(QDate(2025, 4, 1), QTime(8, 0));
    stores->downloads.add(download);

    HistoryPage page(*container);
    page.refresh();
    ASSERT_EQ(page.operations_table()->rowCount(), 2);
    EXPECT_EQ(
        row_texts(page.operations_table(), 0),
        (QStringList{QStringLiteral("2025-03-02 09:30"), QStringLiteral("Duplicate Files"), QStringLiteral("Entry"),
                     QStringLiteral("Done"), QStringLiteral("3"), QStringLiteral("1.5 KB")}));
    // The last column holds the bytes saved; an entry that saved nothing shows a zero figure, not
    // an empty cell.
    EXPECT_EQ(row_texts(page.operations_table(), 1).last(), QStringLiteral("0.0 B"));
    ASSERT_EQ(page.downloads_table()->rowCount(), 1);
    EXPECT_EQ(row_texts(page.downloads_table(), 0),
              (QStringList{QStringLiteral("2025-04-01 08:00"), QStringLiteral("Clip"), QStringLiteral("Generic"),
                           QStringLiteral("Audio"), QStringLiteral("/dl"), QStringLiteral("5.0 MB"),
                           QStringLiteral("https://media.example/clip")}));
}

TEST_F(PageTest, ClearingHistoryAsksFirstAndKeepsDownloads)
{
    add_history(TaskType::IMAGE_COMPRESS, 10);
    DownloadHistoryEntry download;
    download.title = QStringLiteral("Keep me");
    stores->downloads.add(download);
    HistoryPage page(*container);
    page.refresh();

    auto seen = test::answer_next_modal(test::press(QStringLiteral("No")));
    page.clear_button()->click();
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->title, QStringLiteral("Confirm"));
    EXPECT_EQ(seen->text, QStringLiteral("Clear operation history?"));
    // After "No", both the stored history and the table must be unchanged, so the store is asked
    // directly and not only the page.
    EXPECT_EQ(container->history_service().list_recent(100).size(), 1U);
    EXPECT_EQ(page.operations_table()->rowCount(), 1);

    seen = test::answer_next_modal(test::press(QStringLiteral("Yes")));
    page.clear_button()->click();
    ASSERT_TRUE(seen->shown);
    EXPECT_TRUE(container->history_service().list_recent(100).empty());
    // The table empties without a call to refresh() here, so the click has to update the page
    // itself. The download's row must still be there afterwards.
    EXPECT_EQ(page.operations_table()->rowCount(), 0);
    EXPECT_EQ(page.downloads_table()->rowCount(), 1);
}

} // namespace
} // namespace korvane
