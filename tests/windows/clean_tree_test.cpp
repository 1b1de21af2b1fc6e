/*
 * Exercises CleanTree on real folders, comparing what measure() foretells, what clean() reports
 * and what is left on disk. Every fixture test has a target folder and, beside it, an outside
 * folder with sentinel files; the outside is recorded before the test and compared after it, so a
 * clean that follows a link out of the target fails whichever test it happens in. Links are made
 * through the Windows API, and tests that depend on them skip where the system cannot make them.
 */
#include "infrastructure/platform/win32/clean_tree.h"
#include "infrastructure/platform/win32/unique_handle.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <winioctl.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace korvane::win32 {
namespace {

namespace fs = std::filesystem;

// The expected numbers alone, as an aggregate, so that a test can write {1027, 3, 5}; entries left
// behind are checked separately.
struct Counts {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::int64_t folders = 0;
};

void expect_same(const CleanCounts& actual, const Counts& expected)
{
    EXPECT_EQ(actual.bytes, expected.bytes);
    EXPECT_EQ(actual.files, expected.files);
    EXPECT_EQ(actual.folders, expected.folders);
}

void write(const fs::path& path, const std::string& content)
{
    // Parents are made first, so a test can name a deep path without building the folders above
    // it.
    fs::create_directories(path.parent_path());
    test::write_file(path, content);
}

// Everything below a folder, relative path -> content ("<dir>" for a folder), without
// entering links, so that any change outside the target shows.
std::map<std::wstring, std::string> snapshot(const fs::path& folder)
{
    std::map<std::wstring, std::string> found;
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
        const std::wstring relative = fs::relative(entry->path(), folder).wstring();
        found[relative] = entry->is_directory() ? "<dir>" : test::read_file(entry->path());
    }
    return found;
}

// Direct children only, in whatever order the system lists them; tests therefore compare names
// only where a single entry is expected, and sizes otherwise.
std::vector<std::wstring> entries(const fs::path& folder)
{
    std::vector<std::wstring> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().wstring());
    return names;
}

// A junction, which Windows lets any user make; empty text on success, else why not.
std::string make_junction(const fs::path& link, const std::wstring& substitute)
{
    // A junction starts as an ordinary empty folder, which the control call below turns into a
    // reparse point.
    fs::create_directory(link);
    // Backup semantics are required to open a folder at all, and the reparse flag opens the folder
    // itself rather than anything it leads to.
    UniqueHandle handle(CreateFileW(link.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid())
        return "cannot open the junction's folder";
    const std::size_t name_bytes = substitute.size() * sizeof(wchar_t);
    // Tag, data length, reserved; substitute name offset and length, print name offset and
    // length (empty); the substitute name and its terminator, then the print name's.
    std::vector<unsigned char> data(8 + 8 + name_bytes + 2 * sizeof(wchar_t), 0);
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    const auto data_length = static_cast<USHORT>(data.size() - 8);
    const USHORT offsets[4] = {0, static_cast<USHORT>(name_bytes), static_cast<USHORT>(name_bytes + 2), 0};
    std::memcpy(data.data(), &tag, 4);
    std::memcpy(data.data() + 4, &data_length, 2);
    std::memcpy(data.data() + 8, offsets, sizeof offsets);
    std::memcpy(data.data() + 16, substitute.data(), name_bytes);
    DWORD returned = 0;
    if (!DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()), nullptr,
                         0, &returned, nullptr)) {
        // The handle was opened without sharing, so it must be closed before the folder can be
        // removed.
        handle.reset();
        fs::remove(link);
        return "this system makes no junctions";
    }
    return {};
}

// Without elevation this works only where Windows allows unprivileged links, so false is an
// ordinary result.
bool make_symlink(const fs::path& link, const fs::path& target, bool folder)
{
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    return CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), flags) != 0;
}

bool is_reparse_point(const fs::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
    // The failure value has every bit set, so without the first check a missing path would pass as
    // a reparse point.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A target folder beside the sentinels it must never reach.
class CleanTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        write(outside.path() / L"keep.txt", "sentinel\n");
        write(outside.path() / L"folder" / L"one.txt", "one\n");
        write(outside.path() / L"folder" / L"deeper" / L"two.txt", "two\n");
        before = snapshot(outside.path());
        fs::create_directories(target);
    }

    // Runs after skipped and failed test bodies too, so the sentinels are compared in every case.
    void TearDown() override { EXPECT_EQ(snapshot(outside.path()), before) << "something outside the target changed"; }

    // The preview of the tree, then the clean, which must remove exactly that.
    CleanCounts clean_as_previewed(const std::vector<std::wstring>& parts = {})
    {
        // Measuring comes first, since the clean destroys what it counts. Both get the same parts;
        // an empty list means the whole tree. The two empty arguments of clean() leave out the
        // progress and cancel callbacks.
        CleanTree tree(target.wstring());
        EXPECT_TRUE(tree.refusal().empty());
        const CleanCounts previewed = tree.measure(parts);
        const CleanCounts removed = tree.clean(parts, {}, {});
        expect_same(removed, {previewed.bytes, previewed.files, previewed.folders});
        return removed;
    }

    test::ScratchFolder scratch;
    test::ScratchFolder outside;
    // Initialised from scratch, which must therefore stay declared above it.
    fs::path target = scratch.path() / L"target";
    std::map<std::wstring, std::string> before;
};

TEST_F(CleanTreeTest, EmptiesTheTargetAndKeepsIt)
{
    write(target / L"a.bin", std::string(1000, 'a'));
    write(target / L"sub" / L"b.bin", std::string(24, 'b'));
    write(target / L"sub" / L"deep" / L"c \u00e9.bin", std::string(3, 'c'));
    fs::create_directories(target / L"one" / L"two" / L"three");

    // 1000 + 24 + 3 bytes in three files; the folders are sub, deep, one, two and three. The
    // target is kept and not counted.
    expect_same(clean_as_previewed(), {1027, 3, 5});
    EXPECT_TRUE(entries(target).empty());
    EXPECT_TRUE(fs::is_directory(target));
}

TEST_F(CleanTreeTest, LinksInsideAreRemovedAsLinksAndNeverFollowed)
{
    write(target / L"a" / L"cached.bin", std::string(10, 'x'));
    make_symlink(target / L"to-file", outside.path() / L"keep.txt", false);
    make_symlink(target / L"a" / L"to-folder", outside.path() / L"folder", true);
    make_junction(target / L"junction", L"\\??\\" + outside.path().wstring());
    make_junction(target / L"a" / L"to-drive", L"\\??\\C:\\");
    int links = 0;
    for (const fs::path& made :
         {target / L"to-file", target / L"a" / L"to-folder", target / L"junction", target / L"a" / L"to-drive"}) {
        // Looks at the link itself, not at what it leads to. The results of the calls above are
        // ignored, so this decides which links were really made.
        if (!fs::exists(fs::symlink_status(made)))
            continue;
        // A link the system shows as the thing it leads to is no link to anyone.
        if (!is_reparse_point(made))
            GTEST_SKIP() << "this system's links are not reparse points";
        // Every link counts as one file, even one that leads to a folder. With all four made, the
        // clean reports 1 + 4 files, and "a" as the only folder.
        ++links;
    }
    if (links == 0)
        GTEST_SKIP() << "this system makes neither symbolic links nor junctions";

    // Links carry no bytes of their own; the file behind each stays.
    expect_same(clean_as_previewed(), {10, 1 + links, 1});
    EXPECT_TRUE(entries(target).empty());
}

TEST_F(CleanTreeTest, AVolumeMountPointInsideIsLeftAlone)
{
    write(target / L"plain.bin", std::string(5, 'p'));
    // Built with the same reparse tag as a junction, so only the volume name inside tells the two
    // apart.
    const std::string why =
        make_junction(target / L"other-volume", L"\\??\\Volume{00000000-0000-0000-0000-000000000000}\\");
    if (!why.empty())
        GTEST_SKIP() << why;

    // The mount point is neither counted nor removed: only the 5 bytes of plain.bin go.
    expect_same(clean_as_previewed(), {5, 1, 0});
    EXPECT_EQ(entries(target), std::vector<std::wstring>{L"other-volume"});
    EXPECT_TRUE(is_reparse_point(target / L"other-volume"));
}

TEST_F(CleanTreeTest, TargetsThatAreLinksOrDriveRootsAreRefusedAndMissingOnesAreEmpty)
{
    write(target / L"file.bin", "x");
    const fs::path link = scratch.path() / L"link-target";
    const std::string no_junction = make_junction(link, L"\\??\\" + outside.path().wstring());
    if (no_junction.empty()) {
        EXPECT_FALSE(CleanTree(link.wstring()).refusal().empty());
    }
    // Only the constructor and refusal() run on these roots. Keep it so: C: is the machine's real
    // drive.
    for (const wchar_t* root : {L"C:\\", L"Z:\\"})
        EXPECT_FALSE(CleanTree(root).refusal().empty());

    // A target that does not exist is not an error: it has no refusal, and cleaning it returns
    // zero counts.
    CleanTree missing((scratch.path() / L"never-made").wstring());
    EXPECT_TRUE(missing.refusal().empty());
    EXPECT_FALSE(missing.exists());
    expect_same(missing.clean({}, {}, {}), {});
    EXPECT_EQ(test::read_file(target / L"file.bin"), "x");
    // Skipping comes last, so that the other checks have run even where junctions cannot be made.
    if (!no_junction.empty())
        GTEST_SKIP() << "the link target case needs junctions: " << no_junction;
}

TEST_F(CleanTreeTest, AFileInUseStaysIsNotCountedAndIsListedWithItsError)
{
    write(target / L"keep" / L"in-use.bin", std::string(300, 'k'));
    write(target / L"keep" / L"free.bin", std::string(7, 'f'));
    write(target / L"other" / L"free.bin", std::string(5, 'f'));
    // Opened as a running program opens its files: nobody else may delete it.
    const UniqueHandle in_use(CreateFileW((target / L"keep" / L"in-use.bin").wstring().c_str(), GENERIC_READ,
                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(in_use.valid());

    CleanTree tree(target.wstring());
    const CleanCounts removed = tree.clean({}, {}, {});
    // The two free files give 7 + 5 bytes. Only "other" counts as a folder, because "keep" still
    // holds the open file.
    expect_same(removed, {12, 2, 1});
    // Only the file is listed: its folder stayed for holding it.
    ASSERT_EQ(removed.left_behind.size(), 1U);
    // Only the end of the path is compared, so the check does not depend on how its beginning is
    // written.
    const std::wstring& path = removed.left_behind.front().path;
    const std::wstring tail = L"\\keep\\in-use.bin";
    EXPECT_TRUE(path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0);
    EXPECT_EQ(removed.left_behind.front().error, static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(entries(target), std::vector<std::wstring>{L"keep"});
    EXPECT_EQ(entries(target / L"keep"), std::vector<std::wstring>{L"in-use.bin"});
}

TEST_F(CleanTreeTest, AFolderBeingEmptiedCannotBeSwappedForALink)
{
    for (int index = 0; index < 20; ++index) {
        write(target / L"held" / L"inner" / (L"f" + std::to_wstring(index) + L".bin"), "h");
        write(target / L"later" / (L"f" + std::to_wstring(index) + L".bin"), "l");
    }
    const fs::path moved = scratch.path() / L"moved-inner";
    bool tried = false;
    bool moved_away = false;
    // Taken inside the callback at the moment of the swap, to compare with what the moved folder
    // holds once the clean has ended.
    std::size_t left_at_swap = 0;
    CleanTree tree(target.wstring());
    tree.clean({},
               [&](const CleanProgress& step) {
                   const std::wstring_view inner = L"\\held\\inner";
                   // The length is tested before the subtraction, which would otherwise wrap
                   // around and make substr() throw. The attempt is made once, at the first step
                   // reported from inside held\inner.
                   if (tried || step.folder.size() < inner.size()
                       || step.folder.substr(step.folder.size() - inner.size()) != inner)
                       return;
                   tried = true;
                   left_at_swap = entries(target / L"held" / L"inner").size();
                   // The clean holds this folder and every one above it: the system refuses to
                   // move any of them away.
                   moved_away =
                       MoveFileExW((target / L"held" / L"inner").wstring().c_str(), moved.wstring().c_str(), 0) != 0;
                   if (moved_away)
                       make_junction(target / L"held" / L"inner", L"\\??\\" + (outside.path() / L"folder").wstring());
               },
               {});

    // If no step had matched the folder, no swap would have been attempted and the rest would
    // prove nothing.
    ASSERT_TRUE(tried);
    if (moved_away) {
        // Where the system lets it move, what left the target stays out of reach.
        EXPECT_EQ(entries(moved).size(), left_at_swap);
    } else {
        // A refused move must not disturb the clean, which goes on to empty the whole target.
        EXPECT_TRUE(entries(target).empty());
    }
}

TEST_F(CleanTreeTest, PartsReachOnlyEachProfilesCacheFolders)
{
    write(target / L"Default" / L"Cache" / L"Cache_Data" / L"data_0", std::string(100, 'c'));
    write(target / L"Default" / L"Bookmarks", "bookmarks");
    write(target / L"Profile 1" / L"Cache" / L"f_000001", std::string(3, 'c'));
    write(target / L"Profile 1" / L"History", "history");

    // The star stands for each profile folder. 100 + 3 bytes go in two files, and Cache_Data is
    // the one folder removed; both Cache folders stay, emptied, like a whole target would.
    expect_same(clean_as_previewed({L"*\\Cache"}), {103, 2, 1});
    EXPECT_EQ(test::read_file(target / L"Default" / L"Bookmarks"), "bookmarks");
    EXPECT_EQ(test::read_file(target / L"Profile 1" / L"History"), "history");
    EXPECT_TRUE(entries(target / L"Default" / L"Cache").empty());
    EXPECT_TRUE(entries(target / L"Profile 1" / L"Cache").empty());
}

TEST_F(CleanTreeTest, ATargetThatIsAFileIsRemovedAlone)
{
    write(target / L"single.log", std::string(42, 'l'));
    CleanTree tree((target / L"single.log").wstring());
    // Here the target itself goes, unlike a folder target, which is only emptied.
    expect_same(tree.measure({}), {42, 1, 0});
    std::vector<std::wstring> names;
    expect_same(tree.clean({}, [&](const CleanProgress& step) { names.emplace_back(step.name); }, {}), {42, 1, 0});
    EXPECT_FALSE(fs::exists(target / L"single.log"));
    EXPECT_EQ(names, std::vector<std::wstring>{L"single.log"});
}

TEST_F(CleanTreeTest, CancelStopsBeforeTheNextEntry)
{
    for (int index = 0; index < 10; ++index)
        write(target / (L"f" + std::to_wstring(index) + L".bin"), "c");
    // Cancelling is requested once three steps have been reported, so three of the ten files are
    // removed and seven stay.
    int steps = 0;
    bool cancelled = false;
    CleanTree tree(target.wstring());
    const CleanCounts removed = tree.clean(
        {}, [&](const CleanProgress&) { ++steps; }, [&] { return steps >= 3; }, &cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(removed.files, 3);
    EXPECT_EQ(entries(target).size(), 7U);
}

} // namespace
} // namespace korvane::win32
