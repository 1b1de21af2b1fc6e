/*
 * Runs the stream and metadata workers on their own threads against a local media site and a test
 * database, and checks what they report through finished_result. The fixture builds the
 * repositories first, then the download queue, then the library service that the workers are
 * given. Stream tests store or create an entry, alter the row or the copy in hand, and pass the
 * copy to resolve, which waits for the worker's result. Metadata tests start their worker directly
 * and read the result from a signal spy.
 */
#include "app/container.h"
#include "application/runtime/worker_registry.h"
#include "application/services/download_queue_manager.h"
#include "application/services/media_library_service.h"
#include "fixtures/event_loop.h"
#include "fixtures/media_site.h"
#include "fixtures/test_environment.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/database/repositories/download_history_repository.h"
#include "infrastructure/database/repositories/log_repository.h"
#include "infrastructure/database/repositories/media_library_repository.h"
#include "infrastructure/database/repositories/settings_repository.h"
#include "infrastructure/filesystem/path_utils.h"
#include "workers/metadata_resolve_worker.h"
#include "workers/stream_resolve_worker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <memory>

namespace korvane {
namespace {

using test::MediaSite;

// Collects what one stream worker emitted: the status texts in order of arrival, then the four
// arguments of its final result.
struct StreamAnswer {
    QStringList statuses;
    bool ok = false;
    QString message;
    QString source;
    MediaItem item;
};

// Members are declared in the order SetUp builds them, so they are destroyed in reverse: the
// library goes before the queue and the repositories it was built from.
class MediaResolveWorkersTest : public test::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        settings_repo = std::make_unique<SettingsRepository>(_db);
        history_repo = std::make_unique<DownloadHistoryRepository>(_db);
        log_repo = std::make_unique<LogRepository>(_db);
        store = std::make_unique<MediaLibraryRepository>(_db);
        queue = std::make_unique<DownloadQueueManager>(*settings_repo, *history_repo, *log_repo,
                                                       AppContainer::download_worker_factory());
        library = std::make_unique<MediaLibraryService>(*store, *settings_repo, *queue);
        playlist = library->create_playlist(QStringLiteral("Offline"), MediaStorageMode::OFFLINE);
    }

    // Runs one worker to its result and returns what it said. A result that does not come within
    // 60 seconds fails the test, and the answer keeps its defaults, with ok false.
    StreamAnswer resolve(const MediaItem& item, bool force_local = false)
    {
        StreamAnswer answer;
        bool done = false;
        auto* worker = new StreamResolveWorker(*library, item, true, force_local);
        QObject::connect(worker, &StreamResolveWorker::status_changed,
                         [&answer](const QString& status) { answer.statuses.append(status); });
        QObject::connect(worker, &StreamResolveWorker::finished_result,
                         [&](bool ok, const QString& message, const QString& source, const MediaItem& result) {
                             answer.ok = ok;
                             answer.message = message;
                             answer.source = source;
                             answer.item = result;
                             done = true;
                         });
        // The worker frees itself once its thread has ended, so nothing here may use the pointer
        // after the result. All connections are made before start, or a quick worker could emit
        // unheard.
        QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start();
        EXPECT_TRUE(test::wait_until([&] { return done; }, 60000));
        return answer;
    }

    // Returns the entry as the store hands it back; the tests rely on its id to update, delete or
    // imitate the row.
    MediaItem stored_entry(const QString& url)
    {
        MediaItem item;
        item.url = url;
        item.title = QStringLiteral("Entry");
        item.playlist_id = playlist.id;
        item.added_at = QDateTime::currentDateTime();
        return store->add_item(item);
    }

    const MediaSite& site = MediaSite::instance();
    std::unique_ptr<SettingsRepository> settings_repo;
    std::unique_ptr<DownloadHistoryRepository> history_repo;
    std::unique_ptr<LogRepository> log_repo;
    std::unique_ptr<MediaLibraryRepository> store;
    std::unique_ptr<DownloadQueueManager> queue;
    std::unique_ptr<MediaLibraryService> library;
    MediaPlaylist playlist;
};

TEST_F(MediaResolveWorkersTest, StoredEntryIsReReadSoAFileAttachedMeanwhilePlays)
{
    // The stale copy has no file path, while the row gets one before the worker starts. The
    // address would also resolve, so only a fresh read of the row explains a local path as the
    // source.
    const MediaItem stale = stored_entry(site.direct_mp4_url());
    MediaItem fresh = stale;
    fresh.filepath = path_utils::normalize_path_for_storage(
        test::write_file(QDir(test::make_temp_dir()).filePath(QStringLiteral("done.mp3")), "ID3"));
    store->update_item(fresh);

    const StreamAnswer answer = resolve(stale);
    EXPECT_TRUE(answer.ok) << answer.message.toStdString();
    EXPECT_EQ(answer.source, *fresh.filepath);
    EXPECT_EQ(answer.item.filepath, fresh.filepath);
    // The whole list is compared, so an extra, missing or reordered status fails too.
    EXPECT_EQ(answer.statuses, (QStringList{QStringLiteral("Preparing Audio..."), QStringLiteral("Connecting..."),
                                            QStringLiteral("Buffering...")}));
}

TEST_F(MediaResolveWorkersTest, DeletedAndTransientEntriesAreUsedAsPassedAndStreamThroughTheEngine)
{
    MediaItem deleted = stored_entry(site.direct_mp4_url());
    store->delete_item(deleted.id);
    // The title changes only in the copy, after its row is gone, so finding it in the result shows
    // that the passed entry was used.
    deleted.title = QStringLiteral("As passed");
    StreamAnswer answer = resolve(deleted);
    EXPECT_TRUE(answer.ok) << answer.message.toStdString();
    EXPECT_EQ(answer.item.title, QStringLiteral("As passed"));
    EXPECT_TRUE(answer.source.startsWith(QStringLiteral("http://127.0.0.1:")));

    // A transient id that happens to exist in the store is never looked up there.
    const MediaItem decoy = stored_entry(QStringLiteral("https://media.example/decoy"));
    MediaItem transient = library->create_streaming_item(site.direct_mp4_url());
    // With a decoy id of 7 the transient id is -7. A lookup that dropped the sign would find the
    // decoy and return its address instead.
    transient.id = -decoy.id;
    answer = resolve(transient);
    EXPECT_TRUE(answer.ok) << answer.message.toStdString();
    EXPECT_EQ(answer.item.url, transient.url);
}

TEST_F(MediaResolveWorkersTest, FailuresArriveAsResultsWithTheServiceText)
{
    StreamAnswer answer = resolve(stored_entry(QStringLiteral("Error: not an address")));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.message, QStringLiteral("Invalid or unsupported media URL."));
    EXPECT_TRUE(answer.source.isEmpty());
    // A rejected address must end the run before the buffering step is announced.
    EXPECT_FALSE(answer.statuses.contains(QStringLiteral("Buffering...")));

    // The same address streams in the test above; with force_local set and no file attached, the
    // worker must fail rather than fall back to the network.
    answer = resolve(stored_entry(site.direct_mp4_url()), true);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.message, QStringLiteral("Local file is not ready yet."));

    answer = resolve(stored_entry(site.missing_url()));
    EXPECT_FALSE(answer.ok);
    // Only the opening is compared, since the text after the line break is the detail of the
    // particular failure.
    EXPECT_TRUE(answer.message.startsWith(QStringLiteral("Could not resolve stream:\n")))
        << answer.message.toStdString();
}

TEST_F(MediaResolveWorkersTest, MetadataWorkerGivesATransientEntryOrTheErrorText)
{
    // Returns the arguments of the first finished_result: success flag, message and entry, in that
    // order.
    const auto run = [this](const QString& url) {
        auto* worker = new MetadataResolveWorker(*library, url);
        QSignalSpy spy(worker, &MetadataResolveWorker::finished_result);
        QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start();
        EXPECT_TRUE(spy.wait(60000));
        return spy.takeFirst();
    };
    QList<QVariant> result = run(site.direct_mp4_url());
    ASSERT_TRUE(result.at(0).toBool()) << result.at(1).toString().toStdString();
    const MediaItem item = result.at(2).value<MediaItem>();
    EXPECT_EQ(item.id, MediaItem::STREAMING_ID);
    EXPECT_FALSE(item.title.isEmpty());

    result = run(QStringLiteral("not a url"));
    EXPECT_FALSE(result.at(0).toBool());
    EXPECT_EQ(result.at(1).toString(), QStringLiteral("Invalid URL"));
    // On failure the third argument is an invalid variant, not a default entry, so a receiver must
    // check the flag before converting it.
    EXPECT_FALSE(result.at(2).isValid());
}

TEST_F(MediaResolveWorkersTest, CancelOnCloseEndsAWaitingEngineEarly)
{
    // This worker is not set to delete itself, because the test still needs it after cancelling;
    // it is deleted by hand at the end.
    auto* worker = new MetadataResolveWorker(*library, site.url(QStringLiteral("slow/a.mp4")));
    QSignalSpy spy(worker, &MetadataResolveWorker::finished_result);
    worker->start();
    // Half a second lets the worker get into the slow request, so that the cancel meets an engine
    // that is already waiting.
    QThread::msleep(500);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(WorkerRegistry::instance().cancel_all_and_wait(std::chrono::milliseconds(10000)), 0);
    // The registry may wait up to 10 seconds, but the test demands less than 4, so merely sitting
    // out the limit fails.
    EXPECT_LT(timer.elapsed(), 4000);
    // A cancelled worker must still report, with its flag false, so that a listener is not left
    // waiting.
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_FALSE(spy.first().at(0).toBool());
    delete worker;
}

} // namespace
} // namespace korvane
