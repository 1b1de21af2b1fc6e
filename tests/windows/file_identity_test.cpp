/*
 * Checks the size, modified time, kind and identity numbers that file_identity reads from real
 * files, and the tick conversion in unix_seconds. The tests build their files in a scratch folder,
 * and set_modified stamps a fixed time on one so that the expected seconds are known beforehand.
 * Volume serial and file index together tell whether two paths lead to one file.
 */
#include "infrastructure/platform/win32/file_identity.h"
#include "infrastructure/platform/win32/long_path.h"
#include "infrastructure/platform/win32/unique_handle.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvane::win32 {
namespace {

namespace fs = std::filesystem;

// 2021-03-04 05:06:07.5 UTC, in seconds since 1970 and in Windows ticks since 1601.
constexpr double KNOWN_SECONDS = 1614834367.5;
// 132593079675000000 - 116444736000000000 = 16148343675000000 ticks of 100 ns, and divided by
// 10000000 that gives 1614834367.5 seconds.
constexpr std::uint64_t KNOWN_TICKS = 132593079675000000ull;

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test runs on.
void set_modified(const std::wstring& path, std::uint64_t ticks)
{
    const UniqueHandle file(CreateFileW(extended_length_path(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file.valid());
    // FILETIME holds the low 32 bits first, then the high 32.
    FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &time));
}

TEST(FileIdentity, SizeTimeAndKind)
{
    const test::ScratchFolder folder;
    const std::wstring file = folder / L"data.bin";
    test::write_file(file, std::string(12345, 'x'));
    set_modified(file, KNOWN_TICKS);

    const auto identity = file_identity(file);
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->size, 12345);
    EXPECT_DOUBLE_EQ(identity->modified, KNOWN_SECONDS);
    EXPECT_TRUE(identity->is_regular);

    const auto of_folder = file_identity(folder.path().wstring());
    ASSERT_TRUE(of_folder.has_value());
    EXPECT_FALSE(of_folder->is_regular);

    EXPECT_FALSE(file_identity(folder / L"missing").has_value());
}

TEST(FileIdentity, TwoPathsToOneFileShareTheirIdentityAndTwoFilesDoNot)
{
    const test::ScratchFolder folder;
    const std::wstring first = folder / L"first.txt";
    const std::wstring link = folder / L"link.txt";
    const std::wstring other = folder / L"other.txt";
    test::write_file(first, "same");
    test::write_file(other, "same");
    // A hard link is a second name for the same file, while the other file has equal content but
    // is a file of its own.
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), first.c_str(), nullptr));

    const auto a = file_identity(first);
    const auto b = file_identity(link);
    const auto c = file_identity(other);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->volume_serial, b->volume_serial);
    EXPECT_EQ(a->file_index, b->file_index);
    EXPECT_EQ(a->volume_serial, c->volume_serial);
    EXPECT_NE(a->file_index, c->file_index);
}

TEST(FileIdentity, PathPastMaxPath)
{
    const test::ScratchFolder folder;
    std::wstring deep = folder.path().wstring();
    // Each round adds 61 characters, so the path passes MAX_PATH (260) while each added name stays
    // short enough for the file system.
    while (deep.size() < 300)
        deep += L"\\" + std::wstring(60, L's');
    fs::create_directories(extended_length_path(deep));
    const std::wstring file = deep + L"\\deep.txt";
    test::write_file(extended_length_path(file), "deep");
    // Takes the plain path, although the setup above had to use the extended form.
    const auto identity = file_identity(file);
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->size, 4);
}

TEST(FileIdentity, TimesBeforeAndAfterTheEpoch)
{
    EXPECT_DOUBLE_EQ(unix_seconds(116444736000000000ull), 0.0);
    EXPECT_DOUBLE_EQ(unix_seconds(KNOWN_TICKS), KNOWN_SECONDS);
    // One second before 1970 must come out negative; a plain unsigned subtraction would wrap to a
    // huge number.
    EXPECT_DOUBLE_EQ(unix_seconds(116444736000000000ull - 10000000ull), -1.0);
}

} // namespace
} // namespace korvane::win32
