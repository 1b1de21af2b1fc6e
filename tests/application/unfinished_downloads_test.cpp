// Downloads kept over a quit: the first run stops them keeping their partial files, a
// second run over the same database offers them and continues each from its partial file.
#include "app/container.h"
#include "application/runtime/worker_registry.h"
#include "application/services/download_queue_manager.h"
#include "application/services/download_requests.h"
#include "application/services/settings_service.h"
#include "application/services/unfinished_downloads.h"
#include "fixtures/event_loop.h"
#include "fixtures/media_site.h"
#include "fixtures/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace korvane {
namespace {

using test::MediaSite;

// The partial files below `folder`, in our hidden staging folders.
QStringList partial_files(const QString& folder)
{
    QStringList found;
    // Without the Hidden flag the walk would not enter the staging folders and the list would come
    // back empty, which would make the checks for leftover files pass for nothing.
    QDirIterator walk(folder, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext())
        found.append(walk.next());
    return found;
}

// Plays a quit and a restart inside one process: two containers are opened one after the other on
// the same data folder, with the same download folder.
class UnfinishedDownloadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Brings up the shared site first. If that fails, the fatal failure in SetUp keeps the
        // test body from running without it.
        ASSERT_NO_THROW(MediaSite::instance());
        data = test::make_temp_dir(QStringLiteral("data"));
        out = test::make_temp_dir(QStringLiteral("out"));
    }

    // A run of the program: its own container over the shared database.
    std::unique_ptr<AppContainer> start_run(int speed_limit_kbps)
    {
        auto container = std::make_unique<AppContainer>(data);
        AppSettings settings = container->settings();
        // Saved before anything is queued, so the downloads of this run use it. The first runs
        // pass 150 to be caught midway by the quit; the second runs pass 0.
        settings.download_speed_limit_kbps = speed_limit_kbps;
        settings.download_embed_thumbnail = false;
        settings.download_embed_metadata = false;
        container->settings_service().save(settings);
        return container;
    }

    // Takes the pointer by reference and leaves it null, so the next run cannot overlap with this
    // one.
    static void end_run(std::unique_ptr<AppContainer>& container)
    {
        // Workers must have finished before the container they use is closed. The caller has to
        // stop its downloads first, or this waits for them, up to 30 seconds.
        EXPECT_TRUE(test::wait_until([] { return WorkerRegistry::instance().running_count() == 0; }, 30000));
        // Delivers what the workers posted as they ended while its receivers still exist.
        QCoreApplication::sendPostedEvents();
        container->close();
        container.reset();
    }

    // Queues the slow noise file and waits until part of it is on disk.
    QString start_slow_download(AppContainer& container)
    {
        const DownloadRequestOutcome outcome = container.download_requests().queue(
            container.download_requests().plan_url(MediaSite::instance().noise_url(), MediaDownloadType::VIDEO, out));
        EXPECT_EQ(outcome.task_ids.size(), 1);
        // Gives an empty id instead of reading past the end if nothing was queued; the wait below
        // then finds no match and reports the failure.
        const QString id = outcome.task_ids.value(0);
        EXPECT_TRUE(test::wait_until(
            [&] {
                for (const DownloadTask& task : container.download_queue_manager().tasks()) {
                    // More than 102400 bytes must have arrived, so a quit right after this leaves
                    // a partial file with real content.
                    if (task.id == id && task.downloaded_bytes > 100 * 1024)
                        return true;
                }
                return false;
            },
            60000));
        return id;
    }

    test::ScopedHome home;
    QString data;
    QString out;
};

TEST_F(UnfinishedDownloadsTest, AQuitKeepsTheDownloadAndTheNextRunContinuesItsPartialFile)
{
    auto first = start_run(150);
    const QString id = start_slow_download(*first);
    EXPECT_EQ(first->unfinished_downloads().pending(), 1);
    // Has to come before end_run: it stops the download but keeps its partial file and its entry
    // for the next run.
    first->unfinished_downloads().keep_for_next_start();
    end_run(first);
    const QStringList partials = partial_files(out);
    ASSERT_EQ(partials.size(), 1) << "the partial file stays for the next run";
    // Read now, because the second run goes on writing to the same download. It is the offset the
    // resumed transfer is measured against.
    const qint64 kept_bytes = QFileInfo(partials.first()).size();
    EXPECT_GT(kept_bytes, 0);

    // A download of another file into the same folder sweeps what dead runs left; what was
    // kept on purpose stays.
    auto second = start_run(0);
    const std::vector<DownloadTask> kept = second->unfinished_downloads().kept();
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(kept.front().id, id);
    EXPECT_EQ(kept.front().url, MediaSite::instance().noise_url());
    EXPECT_EQ(kept.front().output_folder, out);
    EXPECT_EQ(kept.front().quality_label, QStringLiteral("Best available"));
    second->download_requests().queue(
        second->download_requests().plan_url(MediaSite::instance().direct_mp4_url(), MediaDownloadType::VIDEO, out));
    // The first task in the queue is the other download, as the kept one does not join the queue
    // until resume_kept is called.
    ASSERT_TRUE(test::wait_until(
        [&] { return second->download_queue_manager().tasks().front().status == DownloadStatus::COMPLETED; }, 60000));
    EXPECT_EQ(partial_files(out), partials);

    // The first run already asked for this file, so its requests are noted here and left out
    // below.
    const QList<qint64> asked_before = MediaSite::instance().range_starts(QStringLiteral("/noise.mp4"));
    EXPECT_EQ(second->unfinished_downloads().resume_kept(), 1);
    EXPECT_TRUE(second->unfinished_downloads().kept().empty()) << "never offered twice";
    DownloadTask resumed;
    ASSERT_TRUE(test::wait_until(
        [&] {
            for (const DownloadTask& task : second->download_queue_manager().tasks()) {
                // The resumed download keeps the id it had in the first run, which is how it is
                // told apart from the other completed task.
                if (task.id == id && task.status == DownloadStatus::COMPLETED) {
                    resumed = task;
                    return true;
                }
            }
            return false;
        },
        120000));
    // The transfer began where the kept file ended, not at the start.
    const QList<qint64> asked = MediaSite::instance().range_starts(QStringLiteral("/noise.mp4"));
    ASSERT_GT(asked.size(), asked_before.size());
    // The index is the number of earlier requests, so this is the first one made after resuming.
    // With two earlier requests, for example, it reads entry 2.
    EXPECT_GE(asked.at(asked_before.size()), kept_bytes);
    // The finished file lies directly in the download folder, no longer in the staging folder
    // below it.
    EXPECT_EQ(QFileInfo(resumed.filepath.value_or(QString())).dir().path(), out);
    EXPECT_TRUE(partial_files(out).isEmpty());
    end_run(second);
}

TEST_F(UnfinishedDownloadsTest, KeptDownloadsNotWantedLeaveNothingBehind)
{
    auto first = start_run(150);
    start_slow_download(*first);
    first->unfinished_downloads().keep_for_next_start();
    end_run(first);
    ASSERT_EQ(partial_files(out).size(), 1);

    auto second = start_run(0);
    ASSERT_EQ(second->unfinished_downloads().kept().size(), 1U);
    // Declining removes both halves of what was kept: the entry in the database and the files on
    // disk.
    second->unfinished_downloads().drop_kept();
    EXPECT_TRUE(second->unfinished_downloads().kept().empty());
    EXPECT_TRUE(partial_files(out).isEmpty());
    // Lists hidden entries too, as the staging folder is hidden. The two dot entries are left out
    // because they would keep the list from ever being empty.
    EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "the staging folder went with its file";
    EXPECT_TRUE(second->download_queue_manager().tasks().empty());
    end_run(second);
}

// A plain quit (Cancel Downloads and Quit) keeps nothing, as before.
TEST_F(UnfinishedDownloadsTest, AQuitThatCancelsKeepsNothing)
{
    auto first = start_run(150);
    start_slow_download(*first);
    // Stops the queue without calling keep_for_next_start, which is the whole difference from the
    // tests above: the partial file goes and the next run has nothing to offer.
    first->download_queue_manager().shut_down();
    end_run(first);
    EXPECT_TRUE(partial_files(out).isEmpty());
    auto second = start_run(0);
    EXPECT_TRUE(second->unfinished_downloads().kept().empty());
    end_run(second);
}

} // namespace
} // namespace korvane
