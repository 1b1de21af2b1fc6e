#include "app/container.h"
#include "application/services/download_queue_manager.h"
#include "application/services/settings_service.h"
#include "fixtures/child_processes.h"
#include "fixtures/event_loop.h"
#include "fixtures/media_site.h"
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

// Closing the window while a download runs: the engine's whole process tree ends before
// the window is gone, the cancelled download is not taken for a failure (no log row, no
// retry starting a new engine after the database closed), and nothing is recorded.
TEST(MainWindowDownloadsTest, ClosingTheWindowEndsRunningDownloadsAndRecordsNoFailure)
{
    const QString data_dir = test::make_temp_dir(QStringLiteral("data"));
    const QString output = test::make_temp_dir(QStringLiteral("downloads"));
    AppContainer container(data_dir);
    AppSettings settings = container.settings();
    settings.download_speed_limit_kbps = 50;
    settings.download_retry_delay_seconds = 0;
    settings.download_embed_thumbnail = false;
    settings.download_embed_metadata = false;
    container.settings_service().save(settings);

    auto window = std::make_unique<MainWindow>(container);
    window->show();
    DownloadQueueManager& queue = container.download_queue_manager();
    for (const QString& url : {test::MediaSite::instance().noise_url(), test::MediaSite::instance().hls_master_url()}) {
        DownloadTask task;
        task.title = url;
        task.url = url;
        task.output_folder = output;
        queue.add_task(task);
    }
    ASSERT_TRUE(test::wait_until([&] { return queue.tasks().front().downloaded_bytes > 0; }, 60000));
    ASSERT_FALSE(processes_mentioning(output).isEmpty());

    window->close();
    EXPECT_TRUE(processes_mentioning(output).isEmpty())
        << processes_mentioning(output).join(QLatin1Char('\n')).toStdString();
    // Late reports and timers find the queue shut: no new engine starts.
    QTest::qWait(1500);
    EXPECT_TRUE(processes_mentioning(output).isEmpty())
        << processes_mentioning(output).join(QLatin1Char('\n')).toStdString();
    for (const DownloadTask& task : queue.tasks())
        EXPECT_NE(task.status, DownloadStatus::FAILED) << task.url.toStdString();
    window.reset();

    SQLite::Database db(QDir(data_dir).filePath(AppContainer::database_file_name()).toStdString());
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM logs WHERE message LIKE 'Download failed%'").getInt(), 0);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM download_history").getInt(), 0);
}

} // namespace
} // namespace korvane
