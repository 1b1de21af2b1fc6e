/*
 * Checks what happens to real downloads when the main window closes, and what the next start
 * finds. Each test slows the downloads down, waits until bytes have arrived, then closes the
 * window with an answer ready for its question. The results are read from three places: the
 * running processes that mention the output folder, the download queue, and the database in the
 * data folder. That folder outlives the container, which lets a second container pick up what the
 * first one left.
 */
#include "app/container.h"
#include "application/runtime/worker_registry.h"
#include "application/services/download_queue_manager.h"
#include "application/services/settings_service.h"
#include "fixtures/child_processes.h"
#include "fixtures/event_loop.h"
#include "fixtures/media_site.h"
#include "fixtures/modal_answer.h"
#include "fixtures/test_environment.h"
#include "infrastructure/database/repositories/settings_repository.h"
#include "presentation/main_window.h"

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

namespace korvane {
namespace {

using test::processes_mentioning;

// Slow, plain downloads: the speed limit keeps them running while the test acts.
void use_slow_downloads(AppContainer& container, int speed_limit_kbps)
{
    AppSettings settings = container.settings();
    settings.download_speed_limit_kbps = speed_limit_kbps;
    // With no delay, a retry that should not happen would start at once and show up within the
    // waiting time after the window closes.
    settings.download_retry_delay_seconds = 0;
    settings.download_embed_thumbnail = false;
    settings.download_embed_metadata = false;
    container.settings_service().save(settings);
}

// Closing the window while a download runs: the engine's whole process tree ends before
// the window is gone, the cancelled download is not taken for a failure (no log row, no
// retry starting a new engine after the database closed), and nothing is recorded.
TEST(MainWindowDownloadsTest, ClosingTheWindowEndsRunningDownloadsAndRecordsNoFailure)
{
    const QString data_dir = test::make_temp_dir(QStringLiteral("data"));
    const QString output = test::make_temp_dir(QStringLiteral("downloads"));
    AppContainer container(data_dir);
    use_slow_downloads(container, 50);

    // Declared after the container it refers to, so the window is destroyed first even if an
    // assertion ends the test early.
    auto window = std::make_unique<MainWindow>(container);
    window->show();
    DownloadQueueManager& queue = container.download_queue_manager();
    // One plain file and one HLS stream, so that both kinds of download are in the queue when the
    // window closes.
    for (const QString& url : {test::MediaSite::instance().noise_url(), test::MediaSite::instance().hls_master_url()}) {
        DownloadTask task;
        task.title = url;
        task.url = url;
        task.output_folder = output;
        queue.add_task(task);
    }
    ASSERT_TRUE(test::wait_until([&] { return queue.tasks().front().downloaded_bytes > 0; }, 60000));
    // The temporary folder's path picks out the processes of this test. There must be some now, or
    // the empty list after closing would prove nothing.
    ASSERT_FALSE(processes_mentioning(output).isEmpty());

    // Armed before close(), because the window asks its question inside that call.
    const auto asked = test::answer_next_modal(test::press(QStringLiteral("Cancel Downloads and Quit")));
    window->close();
    EXPECT_EQ(asked->title, QStringLiteral("Downloads Under Way"));
    EXPECT_EQ(asked->text, QStringLiteral("2 download(s) have not finished."));
    // Checked with no waiting, so the processes have to be gone by the time close() returns.
    EXPECT_TRUE(processes_mentioning(output).isEmpty())
        << processes_mentioning(output).join(QLatin1Char('\n')).toStdString();
    // Late reports and timers find the queue shut: no new engine starts.
    QTest::qWait(1500);
    EXPECT_TRUE(processes_mentioning(output).isEmpty())
        << processes_mentioning(output).join(QLatin1Char('\n')).toStdString();
    for (const DownloadTask& task : queue.tasks())
        EXPECT_NE(task.status, DownloadStatus::FAILED) << task.url.toStdString();
    window.reset();

    // Opened separately on the same file once the window is gone, so the counts show what was
    // really stored.
    SQLite::Database db(QDir(data_dir).filePath(AppContainer::database_file_name()).toStdString());
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM logs WHERE message LIKE 'Download failed%'").getInt(), 0);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM download_history").getInt(), 0);
}

// Quitting with a download under way asks: staying keeps it running; quitting to resume
// later keeps its partial file, and the next start offers it and continues that file.
TEST(MainWindowDownloadsTest, AQuitAsksAndTheNextStartOffersWhatWasKept)
{
    const QString data_dir = test::make_temp_dir(QStringLiteral("data"));
    const QString output = test::make_temp_dir(QStringLiteral("downloads"));
    // Kept outside the block below, to be compared with the task that the second container brings
    // back.
    QString id;
    {
        AppContainer container(data_dir);
        use_slow_downloads(container, 100);
        auto window = std::make_unique<MainWindow>(container);
        window->show();
        DownloadQueueManager& queue = container.download_queue_manager();
        DownloadTask task;
        task.title = QStringLiteral("Noise");
        task.url = test::MediaSite::instance().noise_url();
        task.output_folder = output;
        // The task has its id from construction, so it can be noted before the queue takes the
        // task over.
        id = task.id;
        queue.add_task(task);
        ASSERT_TRUE(test::wait_until([&] { return queue.tasks().front().downloaded_bytes > 0; }, 60000));

        // The answers are armed one at a time, each just before its own close(), so that they
        // cannot be mixed up. After the first, the window must still be open and the download
        // running.
        const auto stay = test::answer_next_modal(test::press(QStringLiteral("Keep Downloading")));
        window->close();
        ASSERT_TRUE(stay->shown);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(processes_mentioning(output).isEmpty()) << "the download goes on";

        const auto later = test::answer_next_modal(test::press(QStringLiteral("Quit and Resume Later")));
        window->close();
        ASSERT_TRUE(later->shown);
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(processes_mentioning(output).isEmpty());
        // The window goes before the container that it refers to. Both are gone before the same
        // data folder is opened again.
        window.reset();
    }

    AppContainer container(data_dir);
    MainWindow window(container);
    const auto offer = test::answer_next_modal(test::press(QStringLiteral("Resume")));
    // The offer is called for directly, and its answer has to be armed beforehand, as with the
    // question on closing.
    window.offer_unfinished_downloads();
    EXPECT_EQ(offer->title, QStringLiteral("Unfinished Downloads"));
    EXPECT_EQ(offer->text, QStringLiteral("Resume 1 unfinished download(s)?"));
    const std::vector<DownloadTask> resumed = container.download_queue_manager().tasks();
    ASSERT_EQ(resumed.size(), 1U);
    EXPECT_EQ(resumed.front().id, id) << "the same task, which names its partial file";
    EXPECT_EQ(window.current_page_id(), QStringLiteral("download_center"));
    // The resumed download is running again, so it is ended here and its workers are waited for
    // before the window and container are destroyed.
    container.download_queue_manager().shut_down();
    EXPECT_TRUE(test::wait_until([] { return WorkerRegistry::instance().running_count() == 0; }, 30000));
}

} // namespace
} // namespace korvane
