/*
 * Checks that rename_no_replace renames files and folders within a volume, and that it refuses
 * when the target name is taken, the source is missing or the target lies on another volume. The
 * tests build their files in scratch folders, call the function and compare the kind in
 * RenameOutcome with what is on disk afterwards. A refusal must leave the source where it was.
 */
#include "infrastructure/platform/win32/long_path.h"
#include "infrastructure/platform/win32/rename.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvane::win32 {
namespace {

namespace fs = std::filesystem;

// Cuts each wide character down to one char, so only ASCII comes through intact. It serves the
// failure messages here, not the compared values.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(RenameNoReplace, RenamesFilesAndFolders)
{
    const test::ScratchFolder folder;
    test::write_file(folder.path() / L"a.txt", "a");
    fs::create_directories(folder.path() / L"sub");
    test::write_file(folder.path() / L"sub" / L"x.txt", "x");

    EXPECT_EQ(rename_no_replace(folder / L"a.txt", folder / L"b \u00e9.txt").kind, RenameOutcome::Kind::Done);
    EXPECT_FALSE(fs::exists(folder.path() / L"a.txt"));
    EXPECT_EQ(test::read_file(folder.path() / L"b \u00e9.txt"), "a");

    // The folder moves as a whole, so the file inside must turn up under the new name.
    EXPECT_EQ(rename_no_replace(folder / L"sub", folder / L"moved").kind, RenameOutcome::Kind::Done);
    EXPECT_EQ(test::read_file(folder.path() / L"moved" / L"x.txt"), "x");
}

TEST(RenameNoReplace, NeverReplacesAnExistingTarget)
{
    const test::ScratchFolder folder;
    test::write_file(folder.path() / L"source.txt", "source");
    test::write_file(folder.path() / L"target.txt", "target");
    fs::create_directories(folder.path() / L"target folder");
    // TARGET.TXT differs from the existing file in case alone and so names the same file on
    // Windows. The folder shows that a target of another kind blocks the rename too.
    for (const wchar_t* target : {L"target.txt", L"TARGET.TXT", L"target folder"}) {
        SCOPED_TRACE(narrow(target));
        const RenameOutcome outcome = rename_no_replace(folder / L"source.txt", folder / target);
        EXPECT_EQ(outcome.kind, RenameOutcome::Kind::TargetExists);
        EXPECT_FALSE(outcome.error.empty());
        EXPECT_EQ(test::read_file(folder.path() / L"source.txt"), "source");
        // A replacing rename would leave "source" here.
        EXPECT_EQ(test::read_file(folder.path() / L"target.txt"), "target");
    }
}

TEST(RenameNoReplace, MissingSourceFailsWithTheSystemsReason)
{
    const test::ScratchFolder folder;
    // The target name is free, so the failure comes from the source.
    const RenameOutcome outcome = rename_no_replace(folder / L"missing.txt", folder / L"new.txt");
    EXPECT_EQ(outcome.kind, RenameOutcome::Kind::Failed);
    EXPECT_FALSE(outcome.error.empty());
    EXPECT_FALSE(fs::exists(folder.path() / L"new.txt"));
}

// The script maps a second drive letter to a folder on another Linux file system, where
// Wine's rename gets EXDEV as Windows gets two volumes: the file is never copied.
TEST(RenameNoReplace, AnotherDriveGivesCrossDeviceAndKeepsTheSource)
{
    const std::optional<std::wstring> drive = test::environment(L"KORVANE_OTHER_DRIVE");
    if (!drive)
        GTEST_SKIP() << "needs a second drive on another volume (KORVANE_OTHER_DRIVE)";
    const test::ScratchFolder here;
    // The backslash makes this the root of the drive; a drive letter and colon alone would mean
    // the current folder on that drive.
    const test::ScratchFolder there(*drive + L"\\");
    test::write_file(here.path() / L"file.txt", "stay");
    const RenameOutcome outcome = rename_no_replace(here / L"file.txt", there / L"file.txt");
    EXPECT_EQ(outcome.kind, RenameOutcome::Kind::CrossDevice) << narrow(outcome.error);
    EXPECT_FALSE(outcome.error.empty());
    EXPECT_EQ(test::read_file(here.path() / L"file.txt"), "stay");
    // With the source intact, a file here could only be a copy.
    EXPECT_FALSE(fs::exists(there.path() / L"file.txt"));
}

TEST(RenameNoReplace, PathsPastMaxPath)
{
    const test::ScratchFolder folder;
    std::wstring deep = folder.path().wstring();
    // Adds 61 characters a round until the folder alone is past MAX_PATH (260).
    while (deep.size() < 300)
        deep += L"\\" + std::wstring(60, L'n');
    fs::create_directories(extended_length_path(deep));
    const std::wstring from = deep + L"\\from.txt";
    const std::wstring to = deep + L"\\to.txt";
    test::write_file(extended_length_path(from), "long");
    // Both forms: plain (made extended inside) and extended as callers already pass it.
    EXPECT_EQ(rename_no_replace(from, to).kind, RenameOutcome::Kind::Done);
    // Renames the file back, which leaves it at `from` and the name `to` free for the last step.
    EXPECT_EQ(rename_no_replace(extended_length_path(to), extended_length_path(from)).kind, RenameOutcome::Kind::Done);
    EXPECT_EQ(test::read_file(extended_length_path(from)), "long");
    test::write_file(extended_length_path(to), "other");
    // The refusal to replace must hold for long paths as well, now that `to` exists again.
    EXPECT_EQ(rename_no_replace(from, to).kind, RenameOutcome::Kind::TargetExists);
}

} // namespace
} // namespace korvane::win32
