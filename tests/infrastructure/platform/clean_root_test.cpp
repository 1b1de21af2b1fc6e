/*
 * Runs CleanRoot on real trees in a temporary folder and checks what it counts, removes, leaves
 * and refuses. Each test fills a target folder that sits beside sentinel files; these are recorded
 * before the test and compared after it, so a clean that strays outside fails whichever test
 * caused it. Many tests go through a helper that measures first and then demands that the clean
 * removes the same amounts. Others call clean() directly and use its step callback to change the
 * tree mid-run, or its cancel callback to stop it.
 */
#include "domain/user_error.h"
#include "fixtures/cleaner_tree.h"
#include "fixtures/test_environment.h"
#include "infrastructure/platform/clean_root.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <vector>

namespace korvane {
namespace {

using platform::CleanRoot;
using platform::CleanStep;
using platform::CleanTally;

// The two ages lie on either side of the idle limit: under OWNED_AND_IDLE a file two days old goes
// and one an hour old stays.
constexpr std::int64_t TWO_DAYS = 2 * 24 * 60 * 60;
constexpr std::int64_t ONE_HOUR = 60 * 60;
// A user id other than the test's own, used to make files and folders foreign. Giving a file away
// takes root rights on Linux.
constexpr uid_t NOBODY = 65534;

// The figures a test expects. They default to zero, so an empty {} means that nothing was counted.
struct Counts {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::int64_t folders = 0;
};

// Compares the three totals and not the left_behind list, which a test has to check for itself.
void expect_same(const CleanTally& actual, const Counts& expected)
{
    EXPECT_EQ(actual.bytes, expected.bytes);
    EXPECT_EQ(actual.files, expected.files);
    EXPECT_EQ(actual.folders, expected.folders);
}

// A target folder beside the sentinels it must never reach.
class CleanRootTest : public ::testing::Test {
protected:
    // The sentinels are complete before the snapshot is taken, and the target is their sibling
    // under base, so cleaning the target has no reason to alter them.
    void SetUp() override
    {
        base = test::make_temp_dir(QStringLiteral("cleaner"));
        sentinels = test::make_sentinels(base);
        target = base + QStringLiteral("/target");
        QDir().mkpath(target);
        before = test::snapshot(sentinels.root);
    }

    // The link count finds what a content snapshot may not: a second name of the sentinel file
    // that a test made inside the target and the clean failed to remove.
    void TearDown() override
    {
        EXPECT_EQ(test::snapshot(sentinels.root), before) << "something outside the target changed";
        EXPECT_EQ(test::hard_link_count(sentinels.file), 1U);
    }

    QString in_target(const QString& relative) const { return target + QLatin1Char('/') + relative; }

    // The preview of the tree, then the clean, which must remove exactly that.
    CleanTally clean_as_previewed(CleanFilter filter = CleanFilter::EVERYTHING, const QStringList& parts = {})
    {
        // One CleanRoot does both jobs with the same filter and parts, so a difference between the
        // totals comes from measure() and clean() disagreeing. The tree must not change in
        // between.
        CleanRoot root(target, filter);
        const CleanTally previewed = root.measure(parts);
        const CleanTally removed = root.clean(parts, {}, {});
        expect_same(removed, {previewed.bytes, previewed.files, previewed.folders});
        return removed;
    }

    QString base;
    test::Sentinels sentinels;
    QString target;
    // A test that adds to the sentinels itself has to take this snapshot again, or TearDown()
    // reports its own change.
    QMap<QString, QByteArray> before;
};

TEST_F(CleanRootTest, LinksInsideAreRemovedAsLinksAndNeverFollowed)
{
    test::write_file(in_target(QStringLiteral("a/cached.bin")), QByteArray(1000, 'x'));
    test::write_file(in_target(QStringLiteral("b/c/deep.bin")), QByteArray(24, 'y'));
    const QList<QPair<QString, QString>> links{
        {QStringLiteral("to-file"), sentinels.file},
        {QStringLiteral("a/to-folder"), sentinels.folder},
        {QStringLiteral("b/to-root"), QStringLiteral("/")},
        {QStringLiteral("b/c/to-outside-relative"), QStringLiteral("../../../outside")},
    };
    // A link counts as the length of the path it stores, not the size of what it points to: "/"
    // adds 1 byte and "../../../outside" adds 16.
    std::int64_t link_bytes = 0;
    for (const auto& [name, points_to] : links) {
        test::make_link(in_target(name), points_to);
        link_bytes += QFile::encodeName(points_to).size();
    }
    // A second name of the sentinel's own bytes: removing it frees nothing.
    test::make_hard_link(in_target(QStringLiteral("b/hard-link.txt")), sentinels.file);

    const CleanTally removed = clean_as_previewed();

    // Files are the 2 written, the 4 links and the hard link, which adds to the count but not to
    // the bytes. Folders are a, b and b/c; the target itself is neither counted nor removed.
    expect_same(removed, {1000 + 24 + link_bytes, 2 + 4 + 1, 3});
    EXPECT_TRUE(test::folder_entries(target).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(CleanRootTest, HardLinksAllInsideFreeTheirBytesOnce)
{
    const QString first = test::write_file(in_target(QStringLiteral("first.bin")), QByteArray(500, 'h'));
    test::make_hard_link(in_target(QStringLiteral("sub/second.bin")), first);

    // Both names count as files, but they share one set of 500 bytes, which is freed when the last
    // name goes. The one folder is "sub".
    expect_same(clean_as_previewed(), {500, 2, 1});
}

TEST_F(CleanRootTest, MountsInsideTheTargetAreLeftAlone)
{
    test::write_file(in_target(QStringLiteral("plain.bin")), QByteArray(10, 'p'));
    test::ScopedMount tmpfs(in_target(QStringLiteral("other-disk")));
    // A bind mount shows the sentinel folder itself inside the target, so a walk that entered it
    // would delete the sentinels.
    test::ScopedMount bind(in_target(QStringLiteral("holder/bound")), sentinels.folder);
    if (!tmpfs.mounted() || !bind.mounted())
        GTEST_SKIP() << "mounting is not permitted here: " << tmpfs.error().toStdString() << " "
                     << bind.error().toStdString();
    // Written after the mount, so the file lies on the mounted file system and not in the folder
    // underneath.
    const QString on_other_disk =
        test::write_file(in_target(QStringLiteral("other-disk/lives-elsewhere.txt")), "elsewhere\n");

    // The file goes; the mount points, and the folder holding one, stay.
    expect_same(clean_as_previewed(), {10, 1, 0});
    EXPECT_EQ(test::folder_entries(target), (QStringList{QStringLiteral("holder"), QStringLiteral("other-disk")}));
    EXPECT_TRUE(QFileInfo::exists(on_other_disk));
}

TEST_F(CleanRootTest, FolderSwappedForALinkMidRunLeadsNowhere)
{
    // Many entries per folder, so the swap lands while the walk is inside the folder.
    for (int index = 0; index < 20; ++index) {
        test::write_file(in_target(QStringLiteral("held/inner/f%1.bin").arg(index)), "h");
        test::write_file(in_target(QStringLiteral("later/f%1.bin").arg(index)), "l");
    }
    const QString moved_held = base + QStringLiteral("/moved-held");
    const QString moved_later = base + QStringLiteral("/moved-later");
    bool swapped = false;
    std::int64_t removed_before_swap = 0;
    // Called by clean() at each step. It acts once, at the first step inside held/inner, and
    // returns at once from the others.
    const auto swap = [&](const CleanStep& step) {
        if (swapped || !step.folder().endsWith(QStringLiteral("/held/inner")))
            return;
        // The walk holds "inner" open: it and a folder not yet reached both become links
        // to the sentinels, their real contents moved out of the target.
        swapped = true;
        // Some files may have gone before the swap. Counting what is left of the 20 gives the
        // number that must survive, whatever order the walk takes.
        removed_before_swap =
            20 - static_cast<std::int64_t>(test::folder_entries(in_target(QStringLiteral("held/inner"))).size());
        ASSERT_TRUE(QDir().rename(in_target(QStringLiteral("held/inner")), moved_held));
        test::make_link(in_target(QStringLiteral("held/inner")), sentinels.folder);
        ASSERT_TRUE(QDir().rename(in_target(QStringLiteral("later")), moved_later));
        test::make_link(in_target(QStringLiteral("later")), sentinels.folder);
    };

    CleanRoot root(target, CleanFilter::EVERYTHING);
    root.clean({}, swap, {});

    // Without this the test could pass with the swap never made and nothing proved.
    ASSERT_TRUE(swapped);
    // What left the target mid-run is out of reach, whatever the walk had listed.
    EXPECT_EQ(test::folder_entries(moved_held).size(), 20 - removed_before_swap);
    EXPECT_EQ(test::folder_entries(moved_later).size(), 20);
}

// The list is taken before anything goes and, for a clean of everything, knows a file
// only by the kind the folder listing gave; what it is at its turn decides.
TEST_F(CleanRootTest, EntriesThatChangeAfterTheListingAreJudgedAsTheyAreAtTheirTurn)
{
    struct Case {
        const char* name;
        enum { FIFO, LINK_TO_FOLDER, LINK_TO_ROOT, FOLDER_WITH_FILE, GONE } becomes;
        bool stays;
    };
    // Only the pipe stays, even in a clean of everything. The links go as links, and the new
    // folder goes together with a file that was not there at the listing.
    const std::vector<Case> cases{
        {"z-becomes-pipe", Case::FIFO, true},
        {"z-becomes-link-to-folder", Case::LINK_TO_FOLDER, false},
        {"z-becomes-link-to-root", Case::LINK_TO_ROOT, false},
        {"z-becomes-folder", Case::FOLDER_WITH_FILE, false},
        {"z-goes", Case::GONE, false},
    };
    // The target holds one folder, so the first step, its own, comes after the listing of
    // everything and before any file in it is handled.
    const auto in_later = [&](const char* name) { return in_target(QStringLiteral("later/") + QLatin1String(name)); };
    for (const Case& entry : cases)
        test::write_file(in_later(entry.name), "listed as a file");
    bool changed = false;
    // Swaps all the entries at the first step and does nothing at later ones, so each file is
    // listed as a plain file and handled as something else.
    const auto change = [&](const CleanStep&) {
        if (changed)
            return;
        changed = true;
        for (const Case& entry : cases) {
            const QString path = in_later(entry.name);
            // The old file goes first, so that something of another kind can take its name. For
            // GONE this is the whole change.
            QFile::remove(path);
            switch (entry.becomes) {
            case Case::FIFO:
                test::make_fifo(path);
                break;
            case Case::LINK_TO_FOLDER:
                test::make_link(path, sentinels.folder);
                break;
            case Case::LINK_TO_ROOT:
                test::make_link(path, QStringLiteral("/"));
                break;
            case Case::FOLDER_WITH_FILE:
                test::write_file(path + QStringLiteral("/inside.bin"), "new");
                break;
            case Case::GONE:
                break;
            }
        }
    };

    CleanRoot root(target, CleanFilter::EVERYTHING);
    root.clean({}, change, {});

    ASSERT_TRUE(changed);
    for (const Case& entry : cases) {
        const QFileInfo info(in_later(entry.name));
        // exists() follows a link to its target, so isSymLink() is asked too; otherwise a leftover
        // link with a missing target would look removed.
        EXPECT_EQ(info.exists() || info.isSymLink(), entry.stays) << entry.name;
    }
}

TEST_F(CleanRootTest, SharedFolderFiltersKeepOthersFilesAndFilesInUse)
{
    // The age and the owner are applied after the tree is built. The last two fields say whether
    // the entry must survive under each filter.
    struct Case {
        const char* path;
        enum { FILE, FOLDER, FIFO, SOCKET, LINK } kind;
        std::int64_t age;
        bool foreign;
        bool stays_when_idle_only;
        bool stays_when_owned_only;
    };
    // Pipes and sockets stay under both filters. A folder stays while something in it does:
    // busy-dir survives the idle filter because of its fresh file, though its old one goes. An old
    // file of the user's own inside their-dir stays as well, because the folder around it belongs
    // to someone else.
    const std::vector<Case> cases{
        {"old.tmp", Case::FILE, TWO_DAYS, false, false, false},
        {"fresh.tmp", Case::FILE, ONE_HOUR, false, true, false},
        {"someone-elses.tmp", Case::FILE, TWO_DAYS, true, true, true},
        {"old-pipe", Case::FIFO, TWO_DAYS, false, true, true},
        {"old-socket", Case::SOCKET, TWO_DAYS, false, true, true},
        {"old-link", Case::LINK, TWO_DAYS, false, false, false},
        {"old-dir/old.tmp", Case::FILE, TWO_DAYS, false, false, false},
        {"old-dir", Case::FOLDER, TWO_DAYS, false, false, false},
        {"busy-dir/fresh.tmp", Case::FILE, ONE_HOUR, false, true, false},
        {"busy-dir/old.tmp", Case::FILE, TWO_DAYS, false, false, false},
        {"busy-dir", Case::FOLDER, TWO_DAYS, false, true, false},
        {"fresh-empty-dir", Case::FOLDER, ONE_HOUR, false, true, false},
        {"their-dir/old.tmp", Case::FILE, TWO_DAYS, false, true, true},
        {"their-dir", Case::FOLDER, TWO_DAYS, true, true, true},
    };
    // A clean uses up the tree, so it is built anew for each filter from the same table.
    for (const CleanFilter filter : {CleanFilter::OWNED_AND_IDLE, CleanFilter::OWNED_BY_USER}) {
        SCOPED_TRACE(filter == CleanFilter::OWNED_AND_IDLE ? "owned and idle" : "owned");
        for (const Case& entry : cases) {
            const QString path = in_target(QString::fromLatin1(entry.path));
            // Files are listed before the folder that holds them, so the parent is made here. The
            // later mkpath() for that folder then finds it in place, which is no error.
            QDir().mkpath(QFileInfo(path).absolutePath());
            switch (entry.kind) {
            case Case::FILE:
                test::write_file(path, "t");
                break;
            case Case::FOLDER:
                QDir().mkpath(path);
                break;
            case Case::FIFO:
                test::make_fifo(path);
                break;
            case Case::SOCKET:
                test::make_socket(path);
                break;
            case Case::LINK:
                test::make_link(path, sentinels.file);
                break;
            }
        }
        // Folder times last: making their contents touched them.
        for (const Case& entry : cases) {
            const QString path = in_target(QString::fromLatin1(entry.path));
            test::make_old(path, entry.age);
            if (entry.foreign)
                test::change_owner(path, NOBODY);
        }

        clean_as_previewed(filter);

        for (const Case& entry : cases) {
            const bool stays =
                filter == CleanFilter::OWNED_AND_IDLE ? entry.stays_when_idle_only : entry.stays_when_owned_only;
            EXPECT_EQ(QFileInfo(in_target(QString::fromLatin1(entry.path))).exists()
                          || QFileInfo(in_target(QString::fromLatin1(entry.path))).isSymLink(),
                      stays)
                << entry.path;
        }
        // Entries that rightly stayed, such as the foreign file, must not be carried into the next
        // filter's round.
        QDir(target).removeRecursively();
        QDir().mkpath(target);
    }
}

TEST_F(CleanRootTest, AFileThatCannotBeRemovedStaysIsNotCountedAndIsListedWithItsReason)
{
    const QString locked = test::write_file(in_target(QStringLiteral("keep/locked.bin")), QByteArray(300, 'k'));
    test::write_file(in_target(QStringLiteral("keep/free.bin")), QByteArray(7, 'f'));
    test::write_file(in_target(QStringLiteral("other/free.bin")), QByteArray(5, 'f'));
    if (!test::set_immutable(locked, true))
        GTEST_SKIP() << "this file system cannot make a file immutable";

    CleanRoot root(target, CleanFilter::EVERYTHING);
    const CleanTally removed = root.clean({}, {}, {});
    // Cleared before the checks, because a failing ASSERT leaves the test early and would leave
    // behind a file that cannot be deleted.
    test::set_immutable(locked, false);

    // The 12 bytes are the two free files, 7 and 5, and the folder is "other". The locked file's
    // 300 bytes are not counted, nor is "keep", which still holds it.
    expect_same(removed, {12, 2, 1});
    // Only the file is listed: its folder stayed for holding it.
    ASSERT_EQ(removed.left_behind.size(), 1) << removed.left_behind.first().path.toStdString();
    EXPECT_EQ(removed.left_behind.first().path, QFileInfo(locked).canonicalFilePath());
    // The system's own text for EPERM, the error Linux gives when an immutable file is to be
    // deleted.
    EXPECT_EQ(removed.left_behind.first().reason, QStringLiteral("Operation not permitted"));
    EXPECT_EQ(removed.left_behind_unlisted, 0);
    EXPECT_EQ(test::folder_entries(target), QStringList{QStringLiteral("keep")});
    EXPECT_EQ(test::folder_entries(in_target(QStringLiteral("keep"))), QStringList{QStringLiteral("locked.bin")});
}

TEST_F(CleanRootTest, NestedEmptyFoldersGoAndTheTargetStays)
{
    QDir().mkpath(in_target(QStringLiteral("one/two/three")));
    QDir().mkpath(in_target(QStringLiteral("lone")));

    // The four are one, two, three and lone; folders add no bytes. A folder can be removed only
    // once it is empty, so "three" has to go before "two", and "two" before "one".
    expect_same(clean_as_previewed(), {0, 0, 4});
    EXPECT_TRUE(test::folder_entries(target).isEmpty());
    EXPECT_TRUE(QFileInfo(target).isDir());
}

TEST_F(CleanRootTest, PartsReachOnlyEachProfilesCacheFolders)
{
    test::write_file(in_target(QStringLiteral("Default/Cache/Cache_Data/data_0")), QByteArray(100, 'c'));
    test::write_file(in_target(QStringLiteral("Default/Code Cache/js/index")), QByteArray(20, 'j'));
    test::write_file(in_target(QStringLiteral("Default/Bookmarks")), "bookmarks");
    test::write_file(in_target(QStringLiteral("Default/Login Data")), "passwords");
    test::write_file(in_target(QStringLiteral("Profile 1/Cache/f_000001")), QByteArray(3, 'c'));
    test::write_file(in_target(QStringLiteral("Profile 1/History")), "history");
    // A profile that is a link leads outside: it is not a profile of this folder.
    test::make_link(in_target(QStringLiteral("Linked")), sentinels.root);
    test::write_file(sentinels.root + QStringLiteral("/Cache/outside-cache.bin"), "not ours");
    before = test::snapshot(sentinels.root);
    const QMap<QString, QByteArray> profile_data_before = test::snapshot(target);

    const CleanTally removed =
        clean_as_previewed(CleanFilter::EVERYTHING, {QStringLiteral("*/Cache"), QStringLiteral("*/Code Cache")});

    // Bytes are 100 + 20 + 3. The two folders are Cache_Data and js: a folder that a part names is
    // emptied but stays, and is not counted.
    expect_same(removed, {123, 3, 2});
    QMap<QString, QByteArray> expected;
    for (auto entry = profile_data_before.begin(); entry != profile_data_before.end(); ++entry) {
        // Matches what lies inside either kind of cache folder: "Default/Code Cache/js/index"
        // contains "Cache/", while "Default/Bookmarks" does not and must still be there.
        const bool in_cache = entry.key().contains(QStringLiteral("Cache/"));
        if (!in_cache)
            expected.insert(entry.key(), entry.value());
    }
    EXPECT_EQ(test::snapshot(target), expected);
}

TEST_F(CleanRootTest, TargetsThatAreLinksOrForeignAreRefusedAndMissingOnesAreEmpty)
{
    test::write_file(in_target(QStringLiteral("file.bin")), "x");
    const QString link = base + QStringLiteral("/link-target");
    test::make_link(link, sentinels.folder);
    // The refusal comes from the constructor, so there is no object left on which a clean could be
    // started.
    EXPECT_THROW(CleanRoot(link, CleanFilter::EVERYTHING), UserError);
    EXPECT_THROW(CleanRoot(QStringLiteral("/"), CleanFilter::EVERYTHING), UserError);

    const QString foreign = base + QStringLiteral("/foreign");
    test::write_file(foreign + QStringLiteral("/theirs.bin"), "theirs");
    test::change_owner(foreign, NOBODY);
    EXPECT_THROW(CleanRoot(foreign, CleanFilter::EVERYTHING), UserError);
    EXPECT_TRUE(QFileInfo::exists(foreign + QStringLiteral("/theirs.bin")));

    // A missing target is not an error, unlike the refused ones: the object is made, exists() is
    // false, and both calls give zero totals.
    CleanRoot missing(base + QStringLiteral("/never-made"), CleanFilter::EVERYTHING);
    EXPECT_FALSE(missing.exists());
    expect_same(missing.measure({}), {});
    expect_same(missing.clean({}, {}, {}), {});
}

TEST_F(CleanRootTest, ATargetThatIsAFileIsRemovedAlone)
{
    const QString file = test::write_file(in_target(QStringLiteral("single.log")), QByteArray(42, 'l'));
    CleanRoot root(file, CleanFilter::EVERYTHING);
    // A file given as the target is itself counted and removed, whereas a folder given as the
    // target is only emptied.
    expect_same(root.measure({}), {42, 1, 0});
    // A step's names are only valid during the call.
    QStringList steps;
    expect_same(root.clean({},
                           [&](const CleanStep& step) { steps.append(step.folder() + QLatin1Char('|') + step.name()); },
                           {}),
                {42, 1, 0});
    EXPECT_FALSE(QFileInfo::exists(file));
    // A single step is reported. Its folder is the resolved path of the file's parent and its name
    // is the bare file name, so "single.log" does not appear in the folder part.
    EXPECT_EQ(steps, QStringList{QFileInfo(target).canonicalFilePath() + QStringLiteral("|single.log")});
}

TEST_F(CleanRootTest, CancelStopsBeforeTheNextEntry)
{
    for (int index = 0; index < 10; ++index)
        test::write_file(in_target(QStringLiteral("f%1.bin").arg(index)), "c");
    int steps = 0;
    bool cancelled = false;
    CleanRoot root(target, CleanFilter::EVERYTHING);
    // The cancel callback is asked before each entry. It sees 0, 1 and 2 steps and lets those
    // files go, then sees 3 and stops before the fourth. So 3 files are removed, 7 stay, and the
    // totals cover what was done up to then.
    const CleanTally removed = root.clean(
        {}, [&](const CleanStep&) { ++steps; }, [&] { return steps >= 3; }, &cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(removed.files, 3);
    EXPECT_EQ(test::folder_entries(target).size(), 7);
}

} // namespace
} // namespace korvane
