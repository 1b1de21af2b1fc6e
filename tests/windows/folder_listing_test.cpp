/*
 * Checks list_folder against a small tree in a scratch folder: it names direct children only and
 * marks the folders among them. An empty folder gives an empty list, while a missing path or a
 * file gives no value, so callers can tell the two apart.
 */
#include "infrastructure/platform/win32/folder_listing.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane::win32 {
namespace {

// A walk learns from the listing alone which names are folders to enter.
TEST(FolderListing, NamesFilesAndFoldersWithoutTheDotEntries)
{
    const test::ScratchFolder folder;
    test::write_file(folder / L"caf\u00e9.txt", "x");
    std::filesystem::create_directory(folder.path() / L"inner");
    std::filesystem::create_directory(folder.path() / L"empty");
    // Lies one level down, so it would show up if the listing went into subfolders.
    test::write_file(folder / L"inner\\deep.jpg", "x");
    const std::optional<std::vector<ListedName>> listed = list_folder(folder.path().wstring());
    ASSERT_TRUE(listed.has_value());
    std::vector<std::wstring> seen;
    for (const ListedName& name : *listed) {
        // Folds both flags into the name, so that one comparison checks all three: a plain folder
        // gives inner/.
        seen.push_back(name.name + (name.folder ? L"/" : L"") + (name.link ? L"@" : L""));
    }
    // Sorted so that the test does not depend on the order of the listing.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"caf\u00e9.txt", L"empty/", L"inner/"}));

    const std::optional<std::vector<ListedName>> empty = list_folder((folder.path() / L"empty").wstring());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(FolderListing, AMissingFolderOrAFileIsNoListing)
{
    const test::ScratchFolder folder;
    test::write_file(folder / L"plain.txt", "x");
    EXPECT_FALSE(list_folder(folder / L"missing").has_value());
    EXPECT_FALSE(list_folder(folder / L"plain.txt").has_value());
}

} // namespace
} // namespace korvane::win32
