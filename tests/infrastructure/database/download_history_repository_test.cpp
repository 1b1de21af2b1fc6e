/*
 * Checks DownloadHistoryRepository through its own calls and through SQL on the same connection,
 * so the stored text is pinned along with the round trip. Each test gets a new database from
 * DatabaseTest and builds its rows with entry(). One follows a single entry through add() and
 * list_recent(); the other covers order, limit and a row that cannot be read.
 */
#include "database_fixture.h"
#include "infrastructure/database/repositories/download_history_repository.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

class DownloadHistoryTest : public test::DatabaseTest {};

// title is taken as UTF-8 and also ends the URL, so different titles give different URLs.
DownloadHistoryEntry entry(const char* title, const QDateTime& when, MediaDownloadType type = MediaDownloadType::VIDEO)
{
    DownloadHistoryEntry e;
    e.title = QString::fromUtf8(title);
    e.url = QStringLiteral("https://media.example/watch?v=") + e.title;
    e.platform = QStringLiteral("Generic");
    e.output_folder = QStringLiteral("/home/user/Downloads");
    e.file_size = 1234567;
    e.media_type = type;
    e.downloaded_at = when;
    return e;
}

TEST_F(DownloadHistoryTest, AddStoresEveryColumnAndReadsItBack)
{
    DownloadHistoryRepository repo(_db);
    const QDateTime when(QDate(2025, 3, 1), QTime(14, 5, 9, 120));
    const DownloadHistoryEntry stored = repo.add(entry("Şarkı — live", when, MediaDownloadType::AUDIO));
    ASSERT_TRUE(stored.id.has_value());
    // A round trip alone would pass with any format that add() and list_recent() agree on.
    EXPECT_EQ(column("SELECT downloaded_at FROM download_history"),
              std::vector<std::string>{"2025-03-01T14:05:09.120000"});
    EXPECT_EQ(column("SELECT media_type FROM download_history"), std::vector<std::string>{"audio"});

    const auto listed = repo.list_recent();
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed.front().id, stored.id);
    EXPECT_EQ(listed.front().title, QStringLiteral("Şarkı — live"));
    EXPECT_EQ(listed.front().media_type, MediaDownloadType::AUDIO);
    EXPECT_EQ(listed.front().file_size, 1234567);
    EXPECT_EQ(listed.front().downloaded_at, when);
    EXPECT_EQ(listed.front().output_folder, QStringLiteral("/home/user/Downloads"));
}

TEST_F(DownloadHistoryTest, NewestFirstWithinTheLimitAndUnreadableRowsLeftOut)
{
    DownloadHistoryRepository repo(_db);
    const QDateTime base(QDate(2025, 1, 1), QTime(8, 0));
    // Titles 0 to 4 are days after base, so "4" is the newest readable entry.
    for (int day = 0; day < 5; ++day)
        repo.add(entry(QByteArray::number(day).constData(), base.addDays(day)));
    // No media type is called "hologram", and the 2030 date puts this row first: a limit of 3
    // covers it, "4" and "3", which leaves two entries.
    exec("INSERT INTO download_history (title, url, platform, output_folder, media_type, downloaded_at) "
         "VALUES ('bad', 'u', 'p', 'f', 'hologram', '2030-01-01T00:00:00')");

    const auto recent = repo.list_recent(3);
    ASSERT_EQ(recent.size(), 2U); // the unreadable newest row is skipped, not replaced
    EXPECT_EQ(recent.at(0).title, QStringLiteral("4"));
    EXPECT_EQ(recent.at(1).title, QStringLiteral("3"));
    EXPECT_EQ(repo.list_recent().size(), 5U);
}

} // namespace
} // namespace korvane
