/*
 * Checks the drive listing and the free-space query against the real volumes of the running
 * machine, so answers are compared with each other and with Windows rather than with fixed
 * figures. The listing also serves the failure test, which searches it for a letter that is not in
 * use. Checks on a second volume run only when KORVANE_OTHER_DRIVE is set and are skipped silently
 * otherwise.
 */
#include "infrastructure/platform/win32/long_path.h"
#include "infrastructure/platform/win32/volumes.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace korvane::win32 {
namespace {

namespace fs = std::filesystem;

bool contains(const std::vector<std::wstring>& roots, const std::wstring& root)
{
    return std::find(roots.begin(), roots.end(), root) != roots.end();
}

TEST(Volumes, DriveRootsListEveryMappedLetterInOrder)
{
    const std::vector<std::wstring> roots = logical_drive_roots();
    EXPECT_TRUE(contains(roots, L"C:\\"));
    if (const auto drive = test::environment(L"KORVANE_OTHER_DRIVE")) {
        EXPECT_TRUE(contains(roots, *drive + L"\\"));
    }
    EXPECT_TRUE(std::is_sorted(roots.begin(), roots.end()));
    for (const std::wstring& root : roots) {
        // A root is letter, colon and backslash, as in C:\, so sorting the strings sorts the
        // letters.
        ASSERT_EQ(root.size(), 3u);
        EXPECT_EQ(GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR, false) << std::string(root.begin(), root.end());
    }
}

TEST(Volumes, FreeSpaceOfFolderFileAndLongPathAgree)
{
    const test::ScratchFolder folder;
    test::write_file(folder.path() / L"file.txt", "x");
    std::wstring deep = folder.path().wstring();
    // Each pass adds 61 characters, so the loop ends between 300 and 360, past MAX_PATH (260),
    // while each folder name stays within the file system's own limit.
    while (deep.size() < 300)
        deep += L"\\" + std::wstring(60, L'f');
    fs::create_directories(extended_length_path(deep));

    std::wstring error;
    const auto of_folder = free_bytes(folder.path().wstring(), &error);
    ASSERT_TRUE(of_folder.has_value()) << std::string(error.begin(), error.end());
    EXPECT_GT(*of_folder, 0u);
    // The same volume through a file, a trailing-slash-free extended path and a long one;
    // other tests write meanwhile, so allow a little drift.
    const std::uint64_t drift = 64ull * 1024 * 1024;
    for (const std::wstring& path :
         {folder / L"file.txt", extended_length_path(folder.path().wstring()), deep, extended_length_path(deep)}) {
        const auto bytes = free_bytes(path, &error);
        ASSERT_TRUE(bytes.has_value()) << std::string(path.begin(), path.end());
        // The values are unsigned, so the smaller is taken from the larger; a negative difference
        // would wrap to a huge number.
        EXPECT_LT(*bytes > *of_folder ? *bytes - *of_folder : *of_folder - *bytes, drift);
    }
    // Another volume answers for itself (the script maps it to a file system of another size).
    if (const auto drive = test::environment(L"KORVANE_OTHER_DRIVE")) {
        const auto other = free_bytes(*drive + L"\\", &error);
        ASSERT_TRUE(other.has_value());
        EXPECT_GT(*other > *of_folder ? *other - *of_folder : *of_folder - *other, drift);
    }
}

TEST(Volumes, FreeSpaceOfAMissingPlaceFails)
{
    std::wstring error;
    // A drive letter that is mapped to nothing.
    std::wstring unmapped;
    const std::vector<std::wstring> roots = logical_drive_roots();
    // Tries Y down to E. If all of these are taken, unmapped stays empty and the assertion below
    // stops the test.
    for (wchar_t letter = L'Y'; letter > L'D'; --letter) {
        if (!contains(roots, std::wstring(1, letter) + L":\\")) {
            unmapped = std::wstring(1, letter) + L":\\nothing";
            break;
        }
    }
    ASSERT_FALSE(unmapped.empty());
    EXPECT_FALSE(free_bytes(unmapped, &error).has_value());
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace korvane::win32
