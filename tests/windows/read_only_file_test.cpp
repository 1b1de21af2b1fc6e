#include "infrastructure/platform/win32/read_only_file.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace korvane::win32 {
namespace {

std::string read_piece(std::intptr_t file, std::int64_t offset, std::int64_t length)
{
    std::string bytes(static_cast<std::size_t>(length), '\0');
    const std::int64_t count = read_at(file, offset, bytes.data(), length);
    if (count < 0)
        return "<error>";
    bytes.resize(static_cast<std::size_t>(count));
    return bytes;
}

// Pieces are read at their offsets whatever was read before, and a read that runs past
// the end stops there rather than failing: the duplicate scan tells a file that shrank
// from the short count.
TEST(ReadOnlyFile, ReadsPiecesAtTheirOffsetsAndStopsAtTheEnd)
{
    const test::ScratchFolder folder;
    const std::wstring path = folder / L"pi\u00e8ce.bin";
    test::write_file(path, "0123456789");
    const std::intptr_t file = open_for_reading(path);
    ASSERT_NE(file, NO_FILE);
    EXPECT_EQ(file_size(file), 10);
    struct Case {
        std::int64_t offset;
        std::int64_t length;
        const char* expected;
    };
    for (const Case& piece :
         {Case{6, 3, "678"}, Case{0, 4, "0123"}, Case{8, 5, "89"}, Case{10, 4, ""}, Case{40, 4, ""}, Case{0, 0, ""}}) {
        SCOPED_TRACE(piece.offset);
        EXPECT_EQ(read_piece(file, piece.offset, piece.length), piece.expected);
    }
    close_file(file);
}

// An open reader must not keep the user from replacing or deleting the file, and sees the
// size the file has now.
TEST(ReadOnlyFile, LetsOthersWriteAndDeleteWhileOpen)
{
    const test::ScratchFolder folder;
    const std::wstring path = folder / L"shared.txt";
    test::write_file(path, "short");
    const std::intptr_t file = open_for_reading(path);
    ASSERT_NE(file, NO_FILE);
    test::write_file(path, "longer now");
    EXPECT_EQ(file_size(file), 10);
    EXPECT_EQ(read_piece(file, 0, 20), "longer now");
    std::error_code error;
    EXPECT_TRUE(std::filesystem::remove(path, error)) << error.message();
    close_file(file);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ReadOnlyFile, AFolderOrAMissingFileDoesNotOpen)
{
    const test::ScratchFolder folder;
    EXPECT_EQ(open_for_reading(folder.path().wstring()), NO_FILE);
    EXPECT_EQ(open_for_reading(folder / L"missing.bin"), NO_FILE);
    EXPECT_EQ(file_size(NO_FILE), -1);
    char byte = 0;
    EXPECT_EQ(read_at(NO_FILE, 0, &byte, 1), -1);
}

} // namespace
} // namespace korvane::win32
