/*
 * Checks two stores of paths: a set of excluded folders and a per-category history of recent
 * paths. Each fixture builds its repository on the shared _db, and the tests add through it and
 * compare the listings. The folder store compares text exactly when adding and removing but
 * loosely when asked whether a path is excluded. The history keeps one row for a repeated category
 * and path and orders by access time, which some tests set by SQL to get a known order.
 */
#include "database_fixture.h"

#include "infrastructure/database/repositories/excluded_folders_repository.h"
#include "infrastructure/database/repositories/recent_paths_repository.h"

namespace korvane::test {
namespace {

class ExcludedFoldersTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        _repo = std::make_unique<ExcludedFoldersRepository>(_db);
    }

    std::unique_ptr<ExcludedFoldersRepository> _repo;
};

TEST_F(ExcludedFoldersTest, ListsInTextOrderAndKeepsADuplicateOnce)
{
    // Five adds hold four different folders. The listing sorts by character code, which puts "/"
    // before "C" and "C" before "D".
    for (const char* folder : {"D:\\Work", "C:\\Temp", "/home/a", "C:\\Temp", "C:\\Data"})
        _repo->add(QLatin1String(folder));
    EXPECT_EQ(_repo->list_all(), (QStringList{QStringLiteral("/home/a"), QStringLiteral("C:\\Data"),
                                              QStringLiteral("C:\\Temp"), QStringLiteral("D:\\Work")}));
    // The table itself refuses the duplicate; the store turns that into a no-op.
    EXPECT_THROW(exec("INSERT INTO excluded_folders (folder_path) VALUES ('C:\\Temp')"), SQLite::Exception);
}

// Removal does not share the loose matching of is_excluded(): another case or another slash leaves
// the entry in place without an error.
TEST_F(ExcludedFoldersTest, RemoveNeedsTheExactText)
{
    _repo->add(QStringLiteral("C:\\Temp"));
    _repo->remove(QStringLiteral("c:\\temp"));
    _repo->remove(QStringLiteral("C:/Temp"));
    EXPECT_EQ(_repo->list_all(), QStringList{QStringLiteral("C:\\Temp")});
    _repo->remove(QStringLiteral("C:\\Temp"));
    EXPECT_TRUE(_repo->list_all().isEmpty());
}

TEST_F(ExcludedFoldersTest, IsExcludedIsACaseAndSlashBlindPrefixTest)
{
    // With no folders stored, nothing is excluded.
    EXPECT_FALSE(_repo->is_excluded(QStringLiteral("C:\\Temp\\a.txt")));

    _repo->add(QStringLiteral("C:\\Temp"));
    _repo->add(QStringLiteral("/home/User/Data/"));
    // The match is on leading text, not on whole folder names, so "C:\Temp" also covers
    // "C:\Temporary\b.txt". The trailing slash of "/home/User/Data/" is part of the prefix, which
    // leaves out both "/home/user/data" and "/home/user/database". "X:C:\Temp" shows that a match
    // further along does not count.
    const std::pair<const char*, bool> cases[] = {
        {"c:/temp/a.txt", true},
        {"C:\\Temporary\\b.txt", true},
        {"C:\\TEMP", true},
        {"c:\\temp\\sub\\deep.bin", true},
        {"C:\\Tem", false},
        {"D:\\Temp\\a.txt", false},
        {"X:C:\\Temp", false},
        {"/home/user/data/file.txt", true},
        {"\\home\\USER\\data\\x", true},
        {"/home/user/data", false},
        {"/home/user/database", false},
    };
    for (const auto& [path, excluded] : cases)
        EXPECT_EQ(_repo->is_excluded(QLatin1String(path)), excluded) << path;
}

class RecentPathsTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        _repo = std::make_unique<RecentPathsRepository>(_db);
    }

    std::unique_ptr<RecentPathsRepository> _repo;
};

TEST_F(RecentPathsTest, AddingAgainKeepsOneRowWithTheLaterTime)
{
    _repo->add(QStringLiteral("images"), QStringLiteral("/pics"));
    // Backdating the row makes the second add visibly later, even when both adds fall in the same
    // instant.
    exec("UPDATE recent_paths SET accessed_at = '2000-01-01T00:00:00'");
    _repo->add(QStringLiteral("images"), QStringLiteral("/pics"));
    EXPECT_EQ(count("recent_paths"), 1);
    // The stored times begin with year, month and day, so comparing them as text compares them as
    // times.
    EXPECT_GT(column("SELECT accessed_at FROM recent_paths").at(0), std::string("2000-01-01T00:00:00"));
}

TEST_F(RecentPathsTest, ListingHoldsTheTwentyNewestOfOneCategory)
{
    // 21 paths are one more than the listing holds, so "/v/1", the first one added, has to drop
    // out.
    for (int i = 1; i <= 21; ++i)
        _repo->add(QStringLiteral("video"), QStringLiteral("/v/%1").arg(i));
    _repo->add(QStringLiteral("audio"), QStringLiteral("/a/1"));

    const QStringList listed = _repo->list_all(QStringLiteral("video"));
    ASSERT_EQ(listed.size(), RecentPathsRepository::MAX_PER_CATEGORY);
    EXPECT_EQ(listed.front(), QStringLiteral("/v/21"));
    EXPECT_EQ(listed.back(), QStringLiteral("/v/2"));
    EXPECT_FALSE(listed.contains(QStringLiteral("/v/1")));
    // The limit applies to the listing and not to the table: 21 video rows and one audio row are
    // still stored.
    EXPECT_EQ(count("recent_paths"), 22);
    EXPECT_EQ(_repo->list_all(QStringLiteral("audio")), QStringList{QStringLiteral("/a/1")});
    EXPECT_TRUE(_repo->list_all(QStringLiteral("none")).isEmpty());
}

TEST_F(RecentPathsTest, UsingAnOldPathAgainBringsItToTheFront)
{
    // Fixed past times give a known starting order, and the add() below stamps a time later than
    // both.
    exec("INSERT INTO recent_paths (category, path, accessed_at) VALUES "
         "('docs', '/old', '2020-01-01T00:00:00'), ('docs', '/newer', '2021-01-01T00:00:00')");
    EXPECT_EQ(_repo->list_all(QStringLiteral("docs")), (QStringList{QStringLiteral("/newer"), QStringLiteral("/old")}));
    _repo->add(QStringLiteral("docs"), QStringLiteral("/old"));
    EXPECT_EQ(_repo->list_all(QStringLiteral("docs")), (QStringList{QStringLiteral("/old"), QStringLiteral("/newer")}));
}

} // namespace
} // namespace korvane::test
