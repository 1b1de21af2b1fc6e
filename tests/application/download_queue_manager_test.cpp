/*
 * Drives a DownloadQueueManager through real downloads and checks the outcome in its task list,
 * its signals, the history and log tables and the files on disk. The fixture builds the
 * repositories, then the manager over them, then a QueueWatch that records status changes;
 * teardown drops the watch before the manager. Most tests change the settings, add tasks, check
 * what already holds when the call returns, and wait for the rest. DownloadQueueOrderTest reuses
 * the fixture with a single slot and slow transfers, so that the list can be rearranged while
 * tasks wait.
 */
#include "app/container.h"
#include "application/runtime/worker_registry.h"
#include "application/services/download_queue_manager.h"
#include "application/services/download_retry_rules.h"
#include "fixtures/child_processes.h"
#include "fixtures/event_loop.h"
#include "fixtures/file_contents.h"
#include "fixtures/media_site.h"
#include "fixtures/test_environment.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/database/repositories/download_history_repository.h"
#include "infrastructure/database/repositories/log_repository.h"
#include "infrastructure/database/repositories/settings_repository.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace korvane {
namespace {

using test::MediaSite;
using test::processes_mentioning;
using test::wait_until;

// Sixty seconds, the default for wait_for_status() and the fixed limit of wait_for_bytes().
constexpr int DOWNLOAD_TIMEOUT_MS = 60000;

// Bytes of every file under a folder: a partial download grows here while it transfers.
qint64 bytes_under(const QString& folder)
{
    qint64 total = 0;
    // Hidden files and subfolders count too, so a partial file is included wherever the engine
    // keeps it. A folder that does not exist yet gives 0.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Watches the queue's signals: the statuses each task went through (a repeated status,
// as progress announces it, is kept once) and the most downloads ever running at once.
struct QueueWatch {
    // The watch keeps a reference to the manager and must not outlive it in use, which is why
    // TearDown() and fill_queue() drop the watch first.
    explicit QueueWatch(DownloadQueueManager& manager) : manager(manager)
    {
        QObject::connect(&manager, &DownloadQueueManager::task_updated, &context, [this](const JsonMap& map) {
            auto& statuses = history[map["id"].get<std::string>()];
            const std::string status = map["status"].get<std::string>();
            // Only neighbours are compared, so a status that returns later is recorded again:
            // downloading, downloading, paused, downloading is kept as downloading, paused,
            // downloading.
            if (statuses.empty() || statuses.back() != status)
                statuses.push_back(status);
            // The number running is sampled from the whole task list at each update instead of
            // being tallied from signals. The explicit this-> picks the member, since the
            // constructor's parameter of the same name is not captured.
            const std::vector<DownloadTask> tasks = this->manager.tasks();
            const int downloading = static_cast<int>(std::count_if(
                tasks.begin(), tasks.end(), [](const auto& t) { return t.status == DownloadStatus::DOWNLOADING; }));
            most_downloading = std::max(most_downloading, downloading);
            // This counts the workers of the whole process, not just those of the watched manager.
            most_workers = std::max(most_workers, WorkerRegistry::instance().running_count());
        });
        QObject::connect(&manager, &DownloadQueueManager::task_failed, &context,
                         [this](const QString& title, const QString& message) {
                             failures.push_back({title, message});
                         });
    }

    // An id that has had no update gives an empty list.
    std::vector<std::string> statuses(const QString& id) { return history[id.toStdString()]; }

    DownloadQueueManager& manager;
    // The connections end with the watch.
    QObject context;
    // Statuses in the order they were announced, keyed by task id.
    std::map<std::string, std::vector<std::string>> history;
    // Title and message of each task_failed signal.
    std::vector<std::pair<QString, QString>> failures;
    int most_downloading = 0;
    int most_workers = 0;
};

// The real stores over a real database file, real yt-dlp and FFmpeg against the loopback
// media site.
class DownloadQueueTest : public test::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base has to run first, because the repositories are built on _db.
        DatabaseTest::SetUp();
        settings_repo = std::make_unique<SettingsRepository>(_db);
        history_repo = std::make_unique<DownloadHistoryRepository>(_db);
        log_repo = std::make_unique<LogRepository>(_db);
        output = test::make_temp_dir(QStringLiteral("downloads"));
        // Nothing to embed in the test media; a plain run keeps the tests about the queue.
        AppSettings settings = settings_repo->get();
        settings.download_embed_thumbnail = false;
        settings.download_embed_metadata = false;
        settings_repo->save(settings);
        manager = std::make_unique<DownloadQueueManager>(*settings_repo, *history_repo, *log_repo,
                                                         AppContainer::download_worker_factory());
        watch = std::make_unique<QueueWatch>(*manager);
    }

    void TearDown() override
    {
        // Destroying the manager cancels and awaits what still runs.
        watch.reset();
        // The check below is only meaningful after this reset. A process that still names the
        // output folder then has outlived its queue, and its command line is printed.
        manager.reset();
        EXPECT_TRUE(processes_mentioning(output).isEmpty())
            << processes_mentioning(output).join(QLatin1Char('\n')).toStdString();
    }

    // Reads, changes and saves the settings, so that values a test does not touch survive. The
    // manager already exists by then; the tests rely on it noticing settings saved later.
    void change_settings(const std::function<void(AppSettings&)>& change)
    {
        AppSettings settings = settings_repo->get();
        change(settings);
        settings_repo->save(settings);
    }

    DownloadTask task_for(const QString& url, const QString& title)
    {
        // The id is not set here because a new DownloadTask brings its own. Tests therefore read
        // the id from the returned task before or after adding it.
        DownloadTask task;
        task.title = title;
        task.url = url;
        task.platform = QStringLiteral("Generic");
        task.output_folder = output;
        return task;
    }

    // Returns a copy of the task as it is at this moment, or nothing when the id is not in the
    // queue. Call it again to see later changes.
    std::optional<DownloadTask> task(const QString& id) const
    {
        for (const DownloadTask& t : manager->tasks()) {
            if (t.id == id)
                return t;
        }
        return std::nullopt;
    }

    // An unknown id makes value() throw, which fails the test at that point instead of comparing a
    // made-up status.
    DownloadStatus status(const QString& id) const { return task(id).value().status; }

    bool wait_for_status(const QString& id, DownloadStatus wanted, int timeout_ms = DOWNLOAD_TIMEOUT_MS)
    {
        // The task is looked up afresh on each check, and one that is not in the queue counts as
        // not there yet.
        return wait_until([&] { return task(id) && task(id)->status == wanted; }, timeout_ms);
    }

    // Waits until the transfer has really started moving bytes.
    bool wait_for_bytes(const QString& id, qint64 at_least = 1)
    {
        // This looks at the count the queue has announced, which is not the same as the size on
        // disk that bytes_under() measures.
        return wait_until([&] { return task(id) && task(id)->downloaded_bytes >= at_least; }, DOWNLOAD_TIMEOUT_MS);
    }

    // Waits until no worker of this process runs any more, then delivers what they posted.
    static bool wait_for_workers_to_end()
    {
        const bool ended = wait_until([] { return WorkerRegistry::instance().running_count() == 0; }, 20000);
        QCoreApplication::processEvents();
        // Queued signals of finished workers are delivered here, and the last pass handles events
        // that those deliveries posted in turn.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return ended;
    }

    std::vector<JsonMap> failure_logs() const
    {
        std::vector<JsonMap> rows;
        // Selects by the start of the message, so other errors, such as a history row that could
        // not be written, are not counted as failed downloads.
        for (const JsonMap& row : log_repo->list_recent()) {
            if (QString::fromStdString(row["message"].get<std::string>()).startsWith(QLatin1String("Download failed")))
                rows.push_back(row);
        }
        return rows;
    }

    // Declared ahead of the manager, so the repositories are destroyed after it even if TearDown()
    // did not reset it.
    std::unique_ptr<SettingsRepository> settings_repo;
    std::unique_ptr<DownloadHistoryRepository> history_repo;
    std::unique_ptr<LogRepository> log_repo;
    std::unique_ptr<DownloadQueueManager> manager;
    std::unique_ptr<QueueWatch> watch;
    QString output;
};

TEST_F(DownloadQueueTest, ThreeDownloadsUnderALimitOfTwoAllCompleteWithAHistoryRowEach)
{
    change_settings([](AppSettings& s) { s.download_concurrent_limit = 2; });
    const MediaSite& site = MediaSite::instance();
    QSignalSpy added(manager.get(), &DownloadQueueManager::task_added);
    QSignalSpy changed(manager.get(), &DownloadQueueManager::queue_changed);

    std::vector<DownloadTask> batch{task_for(site.direct_mp4_url(), QStringLiteral("Direct")),
                                    task_for(site.webm_url(), QStringLiteral("WebM")),
                                    task_for(site.hls_master_url(), QStringLiteral("HLS"))};
    // Ids exist before the tasks are added, and the batch stays in use below to find each task in
    // the queue.
    const QString third = batch[2].id;
    manager->add_tasks(batch);

    // One announcement per task in the announced key order, one change of the queue.
    ASSERT_EQ(added.count(), 3);
    EXPECT_EQ(changed.count(), 1);
    const JsonMap first_added = added.first().first().value<JsonMap>();
    std::vector<std::string> keys;
    for (const auto& item : first_added.items())
        keys.push_back(item.key());
    // Comparing vectors checks the order as well as the names, so a key that is added, dropped,
    // renamed or moved fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                              "title",
                                              "url",
                                              "platform",
                                              "media_type",
                                              "format_id",
                                              "output_folder",
                                              "thumbnail_url",
                                              "status",
                                              "progress",
                                              "downloaded_bytes",
                                              "total_bytes",
                                              "speed",
                                              "eta",
                                              "error_message",
                                              "retry_count",
                                              "playlist_id",
                                              "playlist_title",
                                              "filepath",
                                              "quality_label"}));
    // The announcement shows the task before it starts. By the time add_tasks() has returned, the
    // first two are already downloading, which is checked without any waiting.
    EXPECT_EQ(first_added["status"], "waiting");
    // The third waits for a free slot.
    EXPECT_EQ(status(batch[0].id), DownloadStatus::DOWNLOADING);
    EXPECT_EQ(status(batch[1].id), DownloadStatus::DOWNLOADING);
    EXPECT_EQ(status(third), DownloadStatus::WAITING);

    ASSERT_TRUE(wait_until(
        [&] {
            const auto tasks = manager->tasks();
            return std::all_of(tasks.begin(), tasks.end(),
                               [](const DownloadTask& t) { return t.status == DownloadStatus::COMPLETED; });
        },
        DOWNLOAD_TIMEOUT_MS))
        << (task(third)->error_message ? task(third)->error_message->toStdString() : std::string());

    // Exactly two means that both slots were in use at once and that no update ever saw a third.
    // The worker count has only an upper bound.
    EXPECT_EQ(watch->most_downloading, 2);
    EXPECT_LE(watch->most_workers, 2);
    EXPECT_TRUE(watch->failures.empty());
    for (const DownloadTask& done : manager->tasks()) {
        SCOPED_TRACE(done.url.toStdString());
        // There is no leading "waiting" because the watch listens to task_updated, while the
        // initial state went out through task_added.
        EXPECT_EQ(watch->statuses(done.id), (std::vector<std::string>{"downloading", "completed"}));
        EXPECT_EQ(done.progress, 100.0);
        ASSERT_TRUE(done.filepath.has_value());
        EXPECT_TRUE(QFileInfo::exists(*done.filepath));
        // After completion the total is the real size of the file on disk.
        EXPECT_EQ(done.total_bytes, QFileInfo(*done.filepath).size());
    }
    // Each title is now the engine's; the direct MP4 arrives untouched.
    EXPECT_EQ(task(batch[0].id)->title, QStringLiteral("direct"));
    EXPECT_EQ(task(batch[1].id)->title, QStringLiteral("clip"));
    EXPECT_EQ(task(third)->title, QStringLiteral("master"));
    EXPECT_EQ(test::file_bytes(*task(batch[0].id)->filepath),
              test::file_bytes(site.local_file(QStringLiteral("direct.mp4"))));

    const std::vector<DownloadHistoryEntry> rows = history_repo->list_recent();
    ASSERT_EQ(rows.size(), 3u);
    QStringList urls;
    for (const DownloadHistoryEntry& row : rows) {
        urls.append(row.url);
        EXPECT_EQ(row.output_folder, output);
        EXPECT_EQ(row.media_type, MediaDownloadType::VIDEO);
        EXPECT_GT(row.file_size, 0);
        EXPECT_FALSE(row.title.isEmpty());
    }
    // The downloads may finish in any order, so both lists are sorted before they are compared.
    urls.sort();
    QStringList expected{site.direct_mp4_url(), site.webm_url(), site.hls_master_url()};
    expected.sort();
    EXPECT_EQ(urls, expected);
    EXPECT_TRUE(failure_logs().empty());
}

TEST_F(DownloadQueueTest, AFailingUrlIsRetriedAfterTheDelayThenFailsOnceWithEveryFailureLogged)
{
    change_settings([](AppSettings& s) {
        // Two retries allow three attempts. The count becomes 1 after the first failure and 2
        // after the second, and the third failure is final.
        s.download_max_retries = 2;
        s.download_retry_delay_seconds = 1;
    });
    QSignalSpy changed(manager.get(), &DownloadQueueManager::queue_changed);
    const DownloadTask missing = task_for(MediaSite::instance().missing_url(), QStringLiteral("Missing clip"));
    manager->add_task(missing);

    ASSERT_TRUE(wait_for_status(missing.id, DownloadStatus::FAILED));
    // Each retry shows as three steps: paused during the delay, waiting for a slot, then
    // downloading again.
    EXPECT_EQ(watch->statuses(missing.id), (std::vector<std::string>{"downloading", "paused", "waiting", "downloading",
                                                                     "paused", "waiting", "downloading", "failed"}));
    const DownloadTask failed = task(missing.id).value();
    EXPECT_EQ(failed.retry_count, 2);
    ASSERT_TRUE(failed.error_message.has_value());
    EXPECT_TRUE(failed.error_message->contains(QLatin1String("404"))) << failed.error_message->toStdString();

    // Only the final failure is signalled, whereas each attempt is logged: one entry here against
    // three log rows below.
    ASSERT_EQ(watch->failures.size(), 1u);
    EXPECT_EQ(watch->failures[0].first, QStringLiteral("Missing clip"));
    EXPECT_EQ(watch->failures[0].second, *failed.error_message);
    // Added, two retries scheduled, the final failure.
    EXPECT_EQ(changed.count(), 4);

    const std::vector<JsonMap> logs = failure_logs();
    ASSERT_EQ(logs.size(), 3u);
    for (const JsonMap& row : logs) {
        EXPECT_EQ(row["level"], "ERROR");
        EXPECT_EQ(row["message"], "Download failed: Missing clip");
        // The context is stored as JSON text and has to be parsed first. Every row must carry the
        // same error text that the task ended with.
        EXPECT_EQ(JsonMap::parse(row["context"].get<std::string>()),
                  (JsonMap{{"error", failed.error_message->toStdString()},
                           {"url", MediaSite::instance().missing_url().toStdString()}}));
    }
    // A download that never completed leaves no history row.
    EXPECT_TRUE(history_repo->list_recent().empty());

    // A manual retry keeps the count, so the next failure is final at once.
    watch->history.clear();
    manager->retry_task(missing.id);
    ASSERT_TRUE(wait_for_status(missing.id, DownloadStatus::FAILED));
    // The history was cleared just before, so this list holds the manual retry alone. With the
    // count still at the limit of 2, there is no paused step.
    EXPECT_EQ(watch->statuses(missing.id), (std::vector<std::string>{"waiting", "downloading", "failed"}));
    EXPECT_EQ(watch->failures.size(), 2u);
    // Three rows from the automatic attempts plus one from the manual retry. In the same way the
    // failure signals went from one to two.
    EXPECT_EQ(failure_logs().size(), 4u);
}

TEST_F(DownloadQueueTest, AnAddressThatIsNotAUrlFailsAtOnceWithoutRetries)
{
    change_settings([](AppSettings& s) {
        // Three retries are allowed on purpose: a retry count of 0 at the end then shows that the
        // kind of error ended the task, not an exhausted limit.
        s.download_max_retries = 3;
        s.download_retry_delay_seconds = 1;
    });
    const DownloadTask typo = task_for(QStringLiteral("not a url"), QStringLiteral("Typo"));
    manager->add_task(typo);

    ASSERT_TRUE(wait_for_status(typo.id, DownloadStatus::FAILED));
    EXPECT_EQ(watch->statuses(typo.id), (std::vector<std::string>{"downloading", "failed"}));
    EXPECT_EQ(task(typo.id)->retry_count, 0);
    EXPECT_TRUE(task(typo.id)->error_message->contains(QLatin1String("is not a valid URL")));
    EXPECT_EQ(failure_logs().size(), 1u);
}

// Checks the classifier alone, without a queue or a download. A 404 counts as a failure that may
// pass, which is why the missing clip in the test above is retried, while an invalid URL is
// lasting and fails at once.
TEST(DownloadRetryRules, OnlyFailuresThatCannotPassAreFinal)
{
    struct Case {
        const char* message;
        // True when trying again cannot help, so the failure should be final.
        bool lasting;
    };
    const Case cases[] = {
        {"ERROR: [generic] None: 'not a url' is not a valid URL. Set --default-search", true},
        {"ERROR: Unsupported URL: https://example.com/page", true},
        {"ERROR: [youtube] abc: Private video. Sign in if you've been granted access", true},
        {"ERROR: [youtube] abc: Video unavailable", true},
        {"ERROR: [youtube] abc: Requested format is not available. Use --list-formats", true},
        {"ERROR: unable to download video data: HTTP Error 404: Not Found", false},
        {"ERROR: Unable to download webpage: <urlopen error [Errno 111] Connection refused>", false},
        {"ERROR: unable to download video data: HTTP Error 503: Service Unavailable", false},
        {"The downloaded file is missing or changed", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_lasting_download_failure(QString::fromUtf8(c.message)), c.lasting) << c.message;
}

TEST_F(DownloadQueueTest, ResumeDuringTheRetryWaitStartsAtOnceAndTheLateTimerDoesNothing)
{
    change_settings([](AppSettings& s) {
        s.download_max_retries = 1;
        // An hour cannot run out during the test, so the second attempt can only come from
        // resume_task().
        s.download_retry_delay_seconds = 3600;
    });
    const DownloadTask missing = task_for(MediaSite::instance().missing_url(), QStringLiteral("Missing"));
    manager->add_task(missing);
    ASSERT_TRUE(wait_for_status(missing.id, DownloadStatus::PAUSED));
    // The count rises when the retry is scheduled, not when it starts.
    EXPECT_EQ(task(missing.id)->retry_count, 1);

    manager->resume_task(missing.id);
    ASSERT_TRUE(wait_for_status(missing.id, DownloadStatus::FAILED));
    EXPECT_EQ(watch->statuses(missing.id),
              (std::vector<std::string>{"downloading", "paused", "waiting", "downloading", "failed"}));
    // One row for the first attempt and one for the resumed attempt.
    EXPECT_EQ(failure_logs().size(), 2u);
}

TEST_F(DownloadQueueTest, PauseHoldsTheTransferAndResumeCompletesTheSameFile)
{
    // The limit stretches the transfer, so that there is time to pause it midway.
    change_settings([](AppSettings& s) { s.download_speed_limit_kbps = 600; });
    const MediaSite& site = MediaSite::instance();
    const DownloadTask slow = task_for(site.noise_url(), QStringLiteral("Noise"));
    manager->add_task(slow);
    // Waits for 102,400 announced bytes, so that the resume has a partial file to continue from.
    ASSERT_TRUE(wait_for_bytes(slow.id, 100 * 1024));

    manager->pause_task(slow.id);
    EXPECT_EQ(status(slow.id), DownloadStatus::PAUSED);
    // Whatever was in flight when the pause came settles first; after that nothing more
    // reaches the partial file while paused.
    QTest::qWait(700);
    // Size on disk and announced count are held separately, because either could move while the
    // other stands still.
    const qint64 held = bytes_under(output);
    const qint64 announced = task(slow.id)->downloaded_bytes;
    QTest::qWait(1500);
    EXPECT_EQ(bytes_under(output), held);
    EXPECT_EQ(task(slow.id)->downloaded_bytes, announced);
    EXPECT_EQ(status(slow.id), DownloadStatus::PAUSED);

    // The number of requests so far is also the index of the first one made after the resume: with
    // 2 recorded before, asked.at(2) belongs to it.
    const int asked_before = static_cast<int>(site.range_starts(QStringLiteral("/noise.mp4")).size());
    manager->resume_task(slow.id);
    EXPECT_EQ(status(slow.id), DownloadStatus::DOWNLOADING);
    ASSERT_TRUE(wait_for_status(slow.id, DownloadStatus::COMPLETED));
    EXPECT_EQ(watch->statuses(slow.id),
              (std::vector<std::string>{"downloading", "paused", "downloading", "completed"}));
    // Equal bytes show that joining the two parts left no gap and repeated nothing.
    EXPECT_EQ(test::file_bytes(task(slow.id)->filepath.value()),
              test::file_bytes(site.local_file(QStringLiteral("noise.mp4"))));
    EXPECT_EQ(history_repo->list_recent().size(), 1u);
    // Under a speed limit the transfer resumes as a new request from the partial file, so
    // the engine's limit starts afresh instead of averaging over the pause.
    const QList<qint64> asked = site.range_starts(QStringLiteral("/noise.mp4"));
    ASSERT_GT(asked.size(), asked_before);
    EXPECT_GT(asked.at(asked_before), 0) << "continued, not begun again";
    // The new request may start at or before the end of the partial file, but not beyond it, which
    // would leave a hole.
    EXPECT_LE(asked.at(asked_before), held);
    EXPECT_EQ(task(slow.id)->retry_count, 0);
    EXPECT_TRUE(failure_logs().empty());
}

TEST_F(DownloadQueueTest, CancelEndsTheEngineWhetherRunningOrPausedAndStaysCancelled)
{
    change_settings([](AppSettings& s) {
        s.download_speed_limit_kbps = 100;
        // Without a delay, a retry scheduled by mistake would start at once and show up within the
        // short wait below.
        s.download_retry_delay_seconds = 0;
    });
    struct Case {
        const char* name;
        bool pause_first;
    };
    // Both cases use the same manager, so the checks after the loop cover the two together.
    for (const Case& c : {Case{"running", false}, Case{"paused", true}}) {
        SCOPED_TRACE(c.name);
        const DownloadTask slow = task_for(MediaSite::instance().noise_url(), QString::fromLatin1(c.name));
        manager->add_task(slow);
        ASSERT_TRUE(wait_for_bytes(slow.id));
        if (c.pause_first)
            manager->pause_task(slow.id);

        manager->cancel_task(slow.id);
        // The status changes before cancel_task() returns, while the worker may still be ending.
        EXPECT_EQ(status(slow.id), DownloadStatus::CANCELLED);
        ASSERT_TRUE(wait_for_workers_to_end());
        // The worker's late "Download cancelled." starts no retry and logs nothing.
        QTest::qWait(300);
        EXPECT_EQ(status(slow.id), DownloadStatus::CANCELLED);
        EXPECT_EQ(task(slow.id)->retry_count, 0);
        // Only the last status is compared, since the paused case has one more step in its history
        // than the running one.
        EXPECT_EQ(watch->statuses(slow.id).back(), "cancelled");
        EXPECT_TRUE(processes_mentioning(output).isEmpty())
            << processes_mentioning(output).join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_TRUE(failure_logs().empty());
    EXPECT_TRUE(watch->failures.empty());
    EXPECT_TRUE(history_repo->list_recent().empty());
}

TEST_F(DownloadQueueTest, APausedDownloadFreesItsSlotAtTheNextPumpAndResumeMayExceedTheLimit)
{
    change_settings([](AppSettings& s) {
        s.download_concurrent_limit = 2;
        // Slow enough that none of the three finishes while the slots are being checked.
        s.download_speed_limit_kbps = 60;
    });
    std::vector<QString> ids;
    std::vector<QString> folders;
    for (const char* name : {"A", "B", "C"}) {
        DownloadTask t = task_for(MediaSite::instance().noise_url(), QString::fromLatin1(name));
        // All three fetch the same address, so each gets its own folder to let bytes_under()
        // measure them separately.
        t.output_folder = QDir(output).filePath(QString::fromLatin1(name));
        ids.push_back(t.id);
        folders.push_back(t.output_folder);
        manager->add_task(t);
    }
    const auto statuses = [&] {
        std::vector<DownloadStatus> now;
        for (const QString& id : ids)
            now.push_back(status(id));
        return now;
    };
    using S = DownloadStatus;
    ASSERT_TRUE(wait_for_bytes(ids[0]));
    EXPECT_EQ(statuses(), (std::vector<S>{S::DOWNLOADING, S::DOWNLOADING, S::WAITING}));

    // Pausing does not pump: the freed slot is taken at the next pump only.
    manager->pause_task(ids[0]);
    QTest::qWait(300);
    EXPECT_EQ(statuses(), (std::vector<S>{S::PAUSED, S::DOWNLOADING, S::WAITING}));
    // A held download is not sent back to waiting by a retry.
    manager->retry_task(ids[0]);
    EXPECT_EQ(status(ids[0]), S::PAUSED);
    // C is already at index 2, so the order stays the same. The call is made for the pump it
    // causes, which gives C the slot A freed.
    manager->move_task(ids[2], 2);
    EXPECT_EQ(statuses(), (std::vector<S>{S::PAUSED, S::DOWNLOADING, S::DOWNLOADING}));

    // Resuming never waits for a slot, so three run under a limit of two for a while.
    manager->resume_task(ids[0]);
    EXPECT_EQ(statuses(), (std::vector<S>{S::DOWNLOADING, S::DOWNLOADING, S::DOWNLOADING}));
    manager->pause_queue();
    EXPECT_EQ(statuses(), (std::vector<S>{S::PAUSED, S::PAUSED, S::PAUSED}));
    // Resuming the whole queue restarts all three as well, one more than the limit of two.
    manager->resume_queue();
    EXPECT_EQ(statuses(), (std::vector<S>{S::DOWNLOADING, S::DOWNLOADING, S::DOWNLOADING}));
    // Every one of them really transfers again.
    std::vector<qint64> before;
    for (const QString& folder : folders)
        before.push_back(bytes_under(folder));
    // Growth is measured per folder against its own starting size, so one fast transfer cannot
    // hide another that stands still.
    for (std::size_t i = 0; i < folders.size(); ++i)
        EXPECT_TRUE(wait_until([&] { return bytes_under(folders[i]) > before[i]; }, 20000)) << i;
    EXPECT_TRUE(failure_logs().empty());
}

TEST_F(DownloadQueueTest, AHistoryThatCannotBeWrittenLeavesTheDownloadCompletedAndIsLogged)
{
    // Only the history table goes, so the settings and the log stay usable and the failed write
    // can still be logged.
    exec("DROP TABLE download_history");
    QSignalSpy failed(manager.get(), &DownloadQueueManager::task_failed);
    const DownloadTask direct = task_for(MediaSite::instance().direct_mp4_url(), QStringLiteral("Direct"));
    manager->add_task(direct);

    ASSERT_TRUE(wait_for_status(direct.id, DownloadStatus::COMPLETED));
    EXPECT_TRUE(QFileInfo::exists(task(direct.id)->filepath.value()));
    EXPECT_EQ(failed.count(), 0);
    EXPECT_TRUE(failure_logs().empty());
    const std::vector<JsonMap> logs = log_repo->list_recent();
    // The history error is the only row, which also rules out a failure logged for the download
    // itself.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["level"], "ERROR");
    // The message uses the engine's title, "direct", and not the "Direct" the task was added with.
    EXPECT_EQ(logs[0]["message"], "Download history not recorded: direct");
    EXPECT_EQ(JsonMap::parse(logs[0]["context"].get<std::string>())["url"], direct.url.toStdString());
}

TEST_F(DownloadQueueTest, AReportFromACancelledAttemptNeverReachesItsRetry)
{
    // Leaves time to cancel midway, yet lets the second attempt run to completion.
    change_settings([](AppSettings& s) { s.download_speed_limit_kbps = 800; });
    const MediaSite& site = MediaSite::instance();
    const DownloadTask slow = task_for(site.noise_url(), QStringLiteral("Noise"));
    manager->add_task(slow);
    ASSERT_TRUE(wait_for_bytes(slow.id));

    manager->cancel_task(slow.id);
    // Both attempts share one task id, so a late report from the first could be mistaken for one
    // from the second.
    manager->retry_task(slow.id);
    EXPECT_EQ(status(slow.id), DownloadStatus::DOWNLOADING);
    // Let the first attempt end and deliver its "Download cancelled." while the second runs.
    ASSERT_TRUE(wait_until([] { return WorkerRegistry::instance().running_count() <= 1; }, 20000));
    // Gives the ended worker's last signals time to arrive before the second attempt is checked
    // for traces of them.
    QTest::qWait(300);
    const DownloadTask second = task(slow.id).value();
    EXPECT_EQ(second.status, DownloadStatus::DOWNLOADING);
    EXPECT_FALSE(second.error_message.has_value());
    EXPECT_TRUE(failure_logs().empty());

    ASSERT_TRUE(wait_for_status(slow.id, DownloadStatus::COMPLETED));
    // One "cancelled" and no "paused": the late report changed neither the status nor the retry
    // count.
    EXPECT_EQ(watch->statuses(slow.id),
              (std::vector<std::string>{"downloading", "cancelled", "waiting", "downloading", "completed"}));
    EXPECT_EQ(task(slow.id)->retry_count, 0);
    EXPECT_EQ(test::file_bytes(task(slow.id)->filepath.value()),
              test::file_bytes(site.local_file(QStringLiteral("noise.mp4"))));
    EXPECT_TRUE(failure_logs().empty());
    // Only the attempt that completed is recorded.
    EXPECT_EQ(history_repo->list_recent().size(), 1u);
}

// Queue order and membership, with one slow download holding the only slot so that the
// others stay waiting while the list is rearranged.
class DownloadQueueOrderTest : public DownloadQueueTest {
protected:
    void SetUp() override
    {
        // The base already builds a manager and a watch; fill_queue() replaces both once the
        // limits are lowered.
        DownloadQueueTest::SetUp();
        change_settings([](AppSettings& s) {
            s.download_concurrent_limit = 1;
            s.download_speed_limit_kbps = 50;
        });
        fill_queue();
    }

    // A fresh queue of A, B and C; A starts at once. A queue left from before ends first.
    void fill_queue()
    {
        watch.reset();
        manager = std::make_unique<DownloadQueueManager>(*settings_repo, *history_repo, *log_repo,
                                                         AppContainer::download_worker_factory());
        watch = std::make_unique<QueueWatch>(*manager);
        for (const char* name : {"A", "B", "C"}) {
            DownloadTask t = task_for(MediaSite::instance().noise_url(), QString::fromLatin1(name));
            t.output_folder = QDir(output).filePath(QString::fromLatin1(name));
            // Overwrites the id from an earlier fill, so the map refers to the tasks of the
            // current queue.
            ids[name] = t.id;
            manager->add_task(t);
        }
    }

    // Joins the titles, so the order reads as a word such as "ABC". This needs the downloads to
    // stay unfinished, because a completed one takes the engine's title.
    QString order() const
    {
        QString text;
        for (const DownloadTask& t : manager->tasks())
            text += t.title;
        return text;
    }

    std::map<std::string, QString> ids;
};

TEST_F(DownloadQueueOrderTest, MoveClampsTheIndexAndNeverStartsBeyondTheLimit)
{
    // The index is the position after the task has been taken out. Moving A to 1 in ABC leaves BC
    // and inserts behind B, giving BAC. Moving B to 3 in BCA leaves CA, so 3 is clamped to the end
    // and gives CAB; -5 is clamped to 0.
    struct Case {
        const char* task;
        int index;
        const char* order;
    };
    // Each case starts from the order the one before it left.
    const Case cases[] = {
        {"C", 0, "CAB"}, {"C", 99, "ABC"}, {"A", -5, "ABC"}, {"A", 1, "BAC"},
        {"A", 2, "BCA"}, {"B", 3, "CAB"},  {"X", 0, "CAB"},
    };
    ASSERT_EQ(status(ids["A"]), DownloadStatus::DOWNLOADING);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.task) + " to " + std::to_string(c.index));
        // A new spy for each case makes its count start from zero.
        QSignalSpy changed(manager.get(), &DownloadQueueManager::queue_changed);
        // The lookup goes through count() first, because ids["X"] would insert an empty entry and
        // make X look known afterwards.
        manager->move_task(ids.count(c.task) ? ids[c.task] : QStringLiteral("no-such-id"), c.index);
        EXPECT_EQ(order(), QString::fromLatin1(c.order));
        // A known task announces one change even if its position stays the same, as with A moved
        // to -5. An unknown id announces none.
        EXPECT_EQ(changed.count(), ids.count(c.task) ? 1 : 0);
        // A waiting task moved ahead of the running one does not take a second slot.
        EXPECT_EQ(status(ids["A"]), DownloadStatus::DOWNLOADING);
        EXPECT_EQ(status(ids["B"]), DownloadStatus::WAITING);
        EXPECT_EQ(status(ids["C"]), DownloadStatus::WAITING);
    }
}

TEST_F(DownloadQueueOrderTest, RemoveTakesTheTaskOutAndCancelsItsDownload)
{
    struct Case {
        const char* name;
        const char* removed;
        bool pause_first;
        const char* order;
        // The task expected to hold the single slot after the removal.
        const char* now_downloading;
    };
    const Case cases[] = {
        {"a waiting task", "B", false, "AC", "A"},
        {"the running task", "A", false, "BC", "B"},
        {"a paused download", "A", true, "BC", "B"},
        {"an unknown id", "X", false, "ABC", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the queue from SetUp(); each later one starts from a fresh ABC. The
        // address comparison recognises the first element of the array.
        if (&c != cases)
            fill_queue();
        ASSERT_TRUE(wait_for_bytes(ids["A"]));
        if (c.pause_first)
            manager->pause_task(ids["A"]);
        // Each task has its own folder, so the removed download's engine can be told apart from
        // the one running now.
        const QString removed_folder = QDir(output).filePath(QString::fromLatin1(c.removed));
        QSignalSpy changed(manager.get(), &DownloadQueueManager::queue_changed);

        manager->remove_task(ids.count(c.removed) ? ids[c.removed] : QStringLiteral("no-such-id"));
        EXPECT_EQ(order(), QString::fromLatin1(c.order));
        // Checks only whether the queue changed, not how often, so several announcements for one
        // removal are accepted.
        EXPECT_EQ(changed.count() > 0, ids.count(c.removed) > 0);
        // Checked without waiting: when A goes, running or paused, B must have the slot by the
        // time remove_task() returns.
        EXPECT_EQ(status(ids[c.now_downloading]), DownloadStatus::DOWNLOADING);
        // The removed download's engine ends; the one now in the slot runs.
        EXPECT_TRUE(wait_until([&] { return processes_mentioning(removed_folder).isEmpty(); }, 10000))
            << processes_mentioning(removed_folder).join(QLatin1Char('\n')).toStdString();
        // Ending a download by removing it is not logged as a failure.
        EXPECT_TRUE(failure_logs().empty());
    }
}

} // namespace
} // namespace korvane
