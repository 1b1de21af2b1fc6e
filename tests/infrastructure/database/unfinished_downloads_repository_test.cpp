/*
 * Stores lists of unfinished downloads through the repository and reads them back from the
 * fixture's database. replace() takes the whole list at once, and list() returns it in the same
 * order with its descriptive fields intact and its run state reset. One case plants a row with raw
 * SQL to show that an unreadable kind costs that row alone, not the whole listing.
 */
#include "database_fixture.h"
#include "infrastructure/database/repositories/unfinished_downloads_repository.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

class UnfinishedDownloadsTest : public test::DatabaseTest {};

// Status and byte count are set to values that list() must not give back: PAUSED and 4096 go in,
// WAITING and 0 come out. format_id and the playlist fields stay unset here, which the audio task
// needs to show that absent values read back as absent.
DownloadTask kept(const char* title, MediaDownloadType type)
{
    DownloadTask task;
    task.title = QString::fromUtf8(title);
    task.url = QStringLiteral("https://media.example/watch?v=") + task.title;
    task.platform = QStringLiteral("Generic");
    task.media_type = type;
    task.output_folder = QStringLiteral("/home/user/Downloads/Şarkılar");
    task.thumbnail_url = QStringLiteral("https://media.example/t.jpg");
    task.quality_label = QStringLiteral("720p");
    // The 120 milliseconds matter: created_at is compared for equality after the round trip, so
    // storing whole seconds would fail.
    task.created_at = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 120));
    // What a run had got to is not kept: its partial file says that.
    task.status = DownloadStatus::PAUSED;
    task.downloaded_bytes = 4096;
    return task;
}

TEST_F(UnfinishedDownloadsTest, ReplaceKeepsTheTasksInOrderAndReadsThemBackWaiting)
{
    UnfinishedDownloadsRepository repo(_db);
    DownloadTask video = kept("second", MediaDownloadType::VIDEO);
    video.format_id = QStringLiteral("bestvideo[height=720]+bestaudio");
    video.playlist_id = QStringLiteral("https://media.example/list/7");
    video.playlist_title = QStringLiteral("Live");
    const DownloadTask audio = kept("first", MediaDownloadType::AUDIO);
    repo.replace({video, audio});

    const std::vector<DownloadTask> listed = repo.list();
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[0].id, video.id) << "in the order kept, not by title";
    EXPECT_EQ(listed[1].id, audio.id);
    const DownloadTask& back = listed[0];
    EXPECT_EQ(back.title, video.title);
    EXPECT_EQ(back.url, video.url);
    EXPECT_EQ(back.platform, video.platform);
    EXPECT_EQ(back.media_type, MediaDownloadType::VIDEO);
    EXPECT_EQ(back.output_folder, video.output_folder);
    EXPECT_EQ(back.format_id, video.format_id);
    EXPECT_EQ(back.thumbnail_url, video.thumbnail_url);
    EXPECT_EQ(back.quality_label, video.quality_label);
    EXPECT_EQ(back.playlist_id, video.playlist_id);
    EXPECT_EQ(back.playlist_title, video.playlist_title);
    EXPECT_EQ(back.created_at, video.created_at);
    EXPECT_EQ(back.status, DownloadStatus::WAITING);
    EXPECT_EQ(back.downloaded_bytes, 0);
    EXPECT_FALSE(listed[1].format_id.has_value());
    EXPECT_FALSE(listed[1].playlist_id.has_value());
    EXPECT_EQ(listed[1].media_type, MediaDownloadType::AUDIO);

    // A later quit replaces the list; resuming empties it.
    repo.replace({audio});
    ASSERT_EQ(repo.list().size(), 1U);
    EXPECT_EQ(repo.list().front().id, audio.id);
    repo.replace({});
    EXPECT_TRUE(repo.list().empty());
}

TEST_F(UnfinishedDownloadsTest, ARowOfAnUnknownKindIsLeftOut)
{
    UnfinishedDownloadsRepository repo(_db);
    repo.replace({kept("good", MediaDownloadType::VIDEO)});
    // replace() takes typed tasks, so a kind outside the enum has to be planted with SQL.
    sql().exec("INSERT INTO unfinished_downloads (id, position, title, url, media_type, output_folder, created_at) "
               "VALUES ('x', 1, 'odd', 'https://a', 'hologram', '/o', '2025-01-01T00:00:00.000000')");
    const std::vector<DownloadTask> listed = repo.list();
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed.front().title, QStringLiteral("good"));
}

} // namespace
} // namespace korvane
