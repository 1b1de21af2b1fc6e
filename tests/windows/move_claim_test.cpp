#include "infrastructure/platform/win32/move_claim.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvane::win32 {
namespace {

namespace fs = std::filesystem;

// A claim must keep a second claim off while the copy reads the file freely, and its
// removal must leave nothing a later claim could take.
TEST(MoveClaim, OneClaimAtATimeTheCopyStillReadsAndTheRemovalEndsIt)
{
    const test::ScratchFolder folder;
    const std::wstring path = folder / L"f\u00e9111.zip";
    test::write_file(path, "archive");

    const std::intptr_t claim = claim_for_move(path);
    ASSERT_NE(claim, NO_MOVE_CLAIM);
    EXPECT_EQ(claim_for_move(path), NO_MOVE_CLAIM) << "a second run took the same file";
    std::error_code error;
    const std::wstring copy = folder / L"copy.zip";
    fs::copy_file(path, copy, fs::copy_options::none, error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(fs::file_size(copy), 7U);

    EXPECT_EQ(remove_claimed_file(claim, path), 0UL);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(claim_for_move(path), NO_MOVE_CLAIM) << "a gone file cannot be claimed";

    // A claim released without a removal leaves the file to the next one.
    const std::intptr_t first = claim_for_move(copy);
    ASSERT_NE(first, NO_MOVE_CLAIM);
    release_move_claim(first);
    const std::intptr_t next = claim_for_move(copy);
    EXPECT_NE(next, NO_MOVE_CLAIM);
    release_move_claim(next);
    EXPECT_TRUE(fs::exists(copy));
}

} // namespace
} // namespace korvane::win32
