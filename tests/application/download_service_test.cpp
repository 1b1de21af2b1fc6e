// The analysis front and its worker over the real yt-dlp, against the loopback site.
#include "app/container.h"
#include "application/services/download_service.h"
#include "domain/user_error.h"
#include "fixtures/event_loop.h"
#include "fixtures/media_site.h"
#include "fixtures/test_environment.h"
#include "infrastructure/ytdlp/ytdlp_engine.h"
#include "workers/analyze_download_worker.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <memory>
#include <optional>

namespace korvane {
namespace {

using test::MediaSite;

// The service is first called directly, where results come back as values and failures as
// UserError, and then through AnalyzeDownloadWorker, where both arrive as signals. run_worker
// bridges the second case by starting a worker, waiting for one of its two ending signals and
// returning what it carried. Both routes are compared with the same expected labels. Two tests
// replace PATH for a while to hide yt-dlp, and must put it back because the environment is shared
// by the whole process.
QStringList labels(const MediaInfo& info)
{
    QStringList result;
    for (const MediaQualityOption& option : info.qualities)
        result << option.label;
    return result;
}

// Heights rise and audio comes last, and since whole lists are compared, a change of order fails
// as surely as a missing label.
const QStringList HLS_LABELS{QStringLiteral("180p"), QStringLiteral("360p"), QStringLiteral("Audio Only")};

class DownloadServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_THROW(MediaSite::instance()); }
    const MediaSite& site() const { return MediaSite::instance(); }
    test::ScopedHome _home;
};

TEST_F(DownloadServiceTest, EveryOperationReachesTheEngine)
{
    const DownloadService service;
    EXPECT_EQ(labels(service.analyze_single(site().hls_master_url())), HLS_LABELS);
    EXPECT_EQ(labels(service.analyze_universal(site().hls_master_url())), HLS_LABELS);
    const MediaInfo feed = service.analyze_playlist(site().feed_url());
    EXPECT_TRUE(feed.is_playlist);
    EXPECT_EQ(feed.entries.size(), 2);
    EXPECT_FALSE(feed.qualities.isEmpty());
    EXPECT_EQ(service.detect_platform(site().direct_mp4_url()), QStringLiteral("Generic"));
    // A direct file link needs no resolving, so the playable URL is the one passed in.
    EXPECT_EQ(service.get_playable_url(site().direct_mp4_url(), false), site().direct_mp4_url());
    try {
        service.analyze_single(site().missing_url());
        // Reached only if nothing was thrown. It records a failure without throwing, so the catch
        // below cannot hide it.
        ADD_FAILURE() << "a missing page was analysed";
    } catch (const UserError& error) {
        EXPECT_TRUE(error.text().contains(QLatin1String("404"))) << qPrintable(error.text());
    }
}

TEST_F(DownloadServiceTest, AServiceExistsWithoutYtDlpAndFailsOnUse)
{
    const QByteArray saved_path = qgetenv("PATH");
    // A new, empty folder as the whole PATH means no yt-dlp can be found through it. The checks up
    // to the restore are EXPECTs, so a failed one does not return early and leave later tests with
    // this PATH.
    qputenv("PATH", QFile::encodeName(test::make_temp_dir(QStringLiteral("empty-path"))));
    // The optional delays construction until PATH has been replaced, and keeps the service alive
    // after the check so that it can be used again once PATH is back.
    std::optional<DownloadService> service;
    // Held from start-up by the media library, so making one must not fail.
    EXPECT_NO_THROW(service.emplace());
    const QString missing = QStringLiteral("yt-dlp is not available. Reinstall the application dependencies.");
    // The second attempt shows that a failed first use leaves the service giving the same message,
    // not some other error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            service->analyze_single(site().direct_mp4_url());
            ADD_FAILURE() << "analysed without yt-dlp";
        } catch (const UserError& error) {
            EXPECT_EQ(error.text(), missing);
        }
    }
    EXPECT_THROW(service->get_playable_url(site().direct_mp4_url()), UserError);
    qputenv("PATH", saved_path);
    // yt-dlp found later: the same service now works.
    EXPECT_EQ(service->detect_platform(site().direct_mp4_url()), QStringLiteral("Generic"));
}

TEST_F(DownloadServiceTest, AGivenEngineIsShared)
{
    const auto engine = std::make_shared<const YtDlpEngine>();
    const DownloadService service(engine);
    // Addresses are compared because the service must hold this very engine, not an equal one.
    EXPECT_EQ(&service.engine(), engine.get());
    // The container makes a fresh service on every request.
    AppContainer container(test::make_temp_dir(QStringLiteral("data")));
    // Both services are kept alive together; if the first were freed, the second could be given
    // the same address and the comparison would mean nothing.
    const std::unique_ptr<DownloadService> first = container.download_service();
    const std::unique_ptr<DownloadService> second = container.download_service();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->detect_platform(site().direct_mp4_url()), QStringLiteral("Generic"));
}

// One of the two is set, depending on which signal ended the run. Both stay empty if the wait
// times out.
struct WorkerOutcome {
    std::optional<MediaInfo> info;
    std::optional<QString> error;
};

// Runs one analysis to its end and returns the result or the error text. The wait must let the
// event loop run, since the signals come from work done on another thread.
WorkerOutcome run_worker(const QString& url, const QString& mode)
{
    // Owned here and deleted only after its thread has ended.
    const auto owner = std::make_unique<AnalyzeDownloadWorker>(url, mode);
    AnalyzeDownloadWorker* worker = owner.get();
    WorkerOutcome outcome;
    bool done = false;
    // Both handlers are connected before start(), so even an immediate end is not missed. With the
    // worker as context object, Qt runs them in the thread that object lives in and drops them
    // when it is destroyed.
    QObject::connect(worker, &BaseWorker::finished_ok, worker, [&](const QVariant& result) {
        outcome.info = result.value<MediaInfo>();
        done = true;
    });
    QObject::connect(worker, &BaseWorker::finished_error, worker, [&](const QString& message) {
        outcome.error = message;
        done = true;
    });
    // Analysis is expected to report no progress at all, so the spy is attached before the start
    // and must still be empty at the end.
    QSignalSpy progress(worker, &BaseWorker::progress);
    worker->start();
    EXPECT_TRUE(test::wait_until([&] { return done; }, 120000));
    EXPECT_EQ(progress.count(), 0);
    // The ending signal can arrive while the thread is still finishing, and owner deletes the
    // worker on return, so the thread has to be waited for first.
    worker->wait_for_end();
    return outcome;
}

TEST_F(DownloadServiceTest, TheWorkerAnalysesInTheModeItWasGiven)
{
    struct Case {
        QString mode;
        QString url;
        bool playlist;
    };
    // "anything else" stands for an unknown mode, which must give the same single-item result and
    // not an error.
    const Case cases[] = {
        {QStringLiteral("single"), site().hls_master_url(), false},
        {QStringLiteral("universal"), site().hls_master_url(), false},
        {QStringLiteral("anything else"), site().hls_master_url(), false},
        {QStringLiteral("playlist"), site().feed_url(), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mode.toStdString());
        const WorkerOutcome outcome = run_worker(test.url, test.mode);
        // This has to be an ASSERT, because the lines below dereference info. On failure it prints
        // the worker's own error.
        ASSERT_TRUE(outcome.info.has_value()) << qPrintable(outcome.error.value_or(QString()));
        EXPECT_EQ(outcome.info->is_playlist, test.playlist);
        if (test.playlist) {
            EXPECT_EQ(outcome.info->entries.size(), 2);
            EXPECT_FALSE(outcome.info->qualities.isEmpty());
        } else {
            EXPECT_EQ(labels(*outcome.info), HLS_LABELS);
        }
    }
    // The default mode is a single item.
    EXPECT_EQ(AnalyzeDownloadWorker(site().feed_url()).mode(), QStringLiteral("single"));
}

TEST_F(DownloadServiceTest, TheWorkerReportsEveryFailureAsText)
{
    const WorkerOutcome missing = run_worker(site().missing_url(), QStringLiteral("single"));
    ASSERT_TRUE(missing.error.has_value());
    EXPECT_TRUE(missing.error->startsWith(QLatin1String("ERROR:"))) << qPrintable(*missing.error);
    EXPECT_TRUE(missing.error->contains(QLatin1String("404"))) << qPrintable(*missing.error);

    // Two spaces count as empty, so the text is judged after trimming. Playlist mode shows that
    // the check is not limited to single items.
    const WorkerOutcome blank = run_worker(QStringLiteral("  "), QStringLiteral("playlist"));
    EXPECT_EQ(blank.error, QStringLiteral("The URL is empty."));

    // Without yt-dlp the engine cannot be made; the worker still ends with the reason.
    const QByteArray saved_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(test::make_temp_dir(QStringLiteral("empty-path"))));
    const WorkerOutcome no_engine = run_worker(site().direct_mp4_url(), QStringLiteral("single"));
    // PATH is restored before the results are checked, so a failing check cannot leave it
    // replaced.
    qputenv("PATH", saved_path);
    EXPECT_EQ(no_engine.error, QStringLiteral("yt-dlp is not available. Reinstall the application dependencies."));
    EXPECT_FALSE(no_engine.info.has_value());
}

} // namespace
} // namespace korvane
