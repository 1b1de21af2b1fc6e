// What the Download Center and the command line queue, through the one service they share,
// with the real yt-dlp and FFmpeg against the loopback media site.
#include "app/container.h"
#include "application/runtime/worker_registry.h"
#include "application/services/download_queue_manager.h"
#include "application/services/download_requests.h"
#include "application/services/download_service.h"
#include "fixtures/event_loop.h"
#include "fixtures/media_site.h"
#include "fixtures/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <memory>

namespace korvane {
namespace {

using test::MediaSite;

// Each fixture test builds its own container over a temporary data folder, and the ones that
// download run one path from link to file. The download service analyses a link, default_quality
// picks an index into the qualities found, and queue_single turns the filled request into task
// ids. The fixture then polls the queue by id until the task ends, and the test checks the
// finished task and its file. The playlist test stops at the plan, before anything is queued, and
// the last test needs no fixture because it calls only static functions.
QStringList labels_of(const QVector<MediaQualityOption>& options)
{
    QStringList labels;
    for (const MediaQualityOption& option : options)
        labels.append(option.label);
    return labels;
}

class DownloadRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Touching the shared site here turns a failure to start it into a failed assertion, so
        // the test body does not run without it.
        ASSERT_NO_THROW(MediaSite::instance());
        container = std::make_unique<AppContainer>(test::make_temp_dir(QStringLiteral("data")));
        out = test::make_temp_dir(QStringLiteral("out"));
    }
    void TearDown() override
    {
        // The order matters: the queue is shut down first, then the running workers drain, and
        // only then is the container closed under them. The count belongs to a process-wide
        // registry, so a worker left running would also be counted by the next test. EXPECT,
        // unlike ASSERT, lets close() run even when the wait times out.
        container->download_queue_manager().shut_down();
        EXPECT_TRUE(test::wait_until([] { return WorkerRegistry::instance().running_count() == 0; }, 20000));
        container->close();
    }

    const MediaSite& site() const { return MediaSite::instance(); }
    DownloadRequests& requests() { return container->download_requests(); }

    // Gives a copy of the task as it stands now, so a caller must ask again to see later progress.
    // An unknown id gives nullopt.
    std::optional<DownloadTask> task(const QString& id) const
    {
        for (const DownloadTask& candidate : container->download_queue_manager().tasks()) {
            if (candidate.id == id)
                return candidate;
        }
        return std::nullopt;
    }

    // Waits for the task to end and gives it as it ended.
    DownloadTask finished(const QString& id)
    {
        // Only COMPLETED and FAILED count as an end. An unknown id or any other status uses up the
        // whole wait, which is then recorded as a failure without stopping the test.
        EXPECT_TRUE(test::wait_until(
            [&] {
                const auto now = task(id);
                return now && (now->status == DownloadStatus::COMPLETED || now->status == DownloadStatus::FAILED);
            },
            120000));
        // If the id is not in the queue, the caller gets a default-built task, and its own check
        // on the status has to catch that.
        return task(id).value_or(DownloadTask{});
    }

    // Declared before the container so that it is set up first and, as members are destroyed in
    // reverse order, outlives it.
    test::ScopedHome home;
    std::unique_ptr<AppContainer> container;
    QString out;
};

// Asks ffprobe for the codec name of the first video stream. The csv=p=0 format drops the section
// name, so the output is a bare word and a newline, which trimmed() removes. If ffprobe does not
// start or finds no video stream, the result is an empty string and a comparison with a codec name
// fails.
QString video_codec(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(30000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

// A plain file link names no height: it is still video, offered as "Best available" and
// chosen by default, and becomes an H.264 MP4 like any other video.
TEST_F(DownloadRequestsTest, APlainFileLinkIsOfferedAndDownloadedAsVideo)
{
    const MediaInfo info = container->download_service()->analyze_single(site().webm_url());
    EXPECT_EQ(labels_of(info.qualities), (QStringList{QStringLiteral("Best available"), QStringLiteral("Audio Only")}));
    // The result is an index into the list, not an option. Here the list is "Best available",
    // "Audio Only", so it is 0.
    const int chosen = DownloadRequests::default_quality(info.qualities);
    ASSERT_EQ(info.qualities.at(chosen).label, QStringLiteral("Best available"));

    DownloadRequest request;
    request.item = info;
    request.quality = info.qualities.at(chosen);
    request.output_folder = out;
    const DownloadRequestOutcome outcome = requests().queue_single(request);
    EXPECT_TRUE(outcome.refusal.isEmpty()) << outcome.refusal.toStdString();
    ASSERT_EQ(outcome.task_ids.size(), 1);
    // A single item goes straight into the chosen folder; a playlist gets a subfolder instead.
    EXPECT_EQ(outcome.folder, out);

    const DownloadTask done = finished(outcome.task_ids.first());
    ASSERT_EQ(done.status, DownloadStatus::COMPLETED) << done.error_message.value_or(QString()).toStdString();
    EXPECT_EQ(done.quality_label, QStringLiteral("Best available"));
    EXPECT_EQ(done.media_type, MediaDownloadType::VIDEO);
    EXPECT_EQ(done.filepath.value_or(QString()), QDir(out).filePath(QStringLiteral("clip.mp4")));
    // The .mp4 name alone would not show that the WebM source was re-encoded, so the stream itself
    // is probed.
    EXPECT_EQ(video_codec(*done.filepath), QStringLiteral("h264"));
}

// The second download of the same media is named as a desktop names a copy.
TEST_F(DownloadRequestsTest, RepeatedDownloadsAreNumberedFromTwo)
{
    const MediaInfo info = container->download_service()->analyze_single(site().direct_mp4_url());
    QStringList made;
    // Each round waits for its download to end before the next is queued, so direct.mp4 is already
    // on disk when the second name is chosen.
    for (int round = 0; round < 2; ++round) {
        DownloadRequest request;
        request.item = info;
        request.quality = info.qualities.at(DownloadRequests::default_quality(info.qualities));
        request.output_folder = out;
        const DownloadRequestOutcome outcome = requests().queue_single(request);
        ASSERT_EQ(outcome.task_ids.size(), 1);
        const DownloadTask done = finished(outcome.task_ids.first());
        ASSERT_EQ(done.status, DownloadStatus::COMPLETED) << done.error_message.value_or(QString()).toStdString();
        made.append(QFileInfo(done.filepath.value_or(QString())).fileName());
    }
    EXPECT_EQ(made, (QStringList{QStringLiteral("direct.mp4"), QStringLiteral("direct (2).mp4")}));
}

TEST_F(DownloadRequestsTest, APlaylistPlanHoldsTheTickedEntriesInAFolderOfItsOwn)
{
    const MediaInfo feed = container->download_service()->analyze_playlist(site().feed_url());
    ASSERT_EQ(feed.entries.size(), 2);
    const MediaQualityOption quality = feed.qualities.at(DownloadRequests::default_quality(feed.qualities));
    // The flags run parallel to feed.entries: {false, true} leaves out entry 0 and keeps entry 1,
    // hence one task carrying the URL of entries.at(1).
    const DownloadPlan plan = requests().plan_playlist(feed, {false, true}, quality, out);
    ASSERT_EQ(plan.tasks.size(), 1U);
    EXPECT_EQ(plan.tasks.front().url, feed.entries.at(1).url);
    EXPECT_EQ(plan.tasks.front().playlist_id, feed.url);
    EXPECT_EQ(plan.tasks.front().quality_label, quality.label);
    // The plan's folder must be a direct child of the chosen one, so its parent is compared with
    // out.
    EXPECT_EQ(QFileInfo(plan.outcome.folder).dir().path(), out);
    EXPECT_EQ(plan.tasks.front().output_folder, plan.outcome.folder);
    EXPECT_TRUE(container->download_queue_manager().tasks().empty()) << "a plan queues nothing";
}

TEST(DownloadRequestsChoice, TheListStartsOnTheLastVideoAndFindsLabelsInAnyCase)
{
    const MediaQualityOption p360{QStringLiteral("360p"), 360, QString(), MediaDownloadType::VIDEO, false};
    const MediaQualityOption p720{QStringLiteral("720p"), 720, QString(), MediaDownloadType::VIDEO, false};
    // It has no height but is still VIDEO, so the default has to be chosen by media type and not
    // by height.
    const MediaQualityOption best{QStringLiteral("Best available"), std::nullopt, QString(), MediaDownloadType::VIDEO,
                                  false};
    const MediaQualityOption audio{QStringLiteral("Audio Only"), std::nullopt, QString(), MediaDownloadType::AUDIO,
                                   true};
    // The last video wins: of 360p, 720p and audio, that is index 1. With no video the answer is
    // 0, and an empty list also gives 0, so a caller must know the list has entries before using
    // the index.
    EXPECT_EQ(DownloadRequests::default_quality({p360, p720, audio}), 1);
    EXPECT_EQ(DownloadRequests::default_quality({best, audio}), 0);
    EXPECT_EQ(DownloadRequests::default_quality({audio}), 0);
    EXPECT_EQ(DownloadRequests::default_quality({}), 0);
    // Surrounding spaces and letter case are ignored, but the label must otherwise match: asking
    // for 1080p gives nothing, not the nearest height.
    EXPECT_EQ(DownloadRequests::find_quality({p360, best, audio}, QStringLiteral(" best AVAILABLE")), best);
    EXPECT_FALSE(DownloadRequests::find_quality({p360, audio}, QStringLiteral("1080p")).has_value());
}

} // namespace
} // namespace korvane
