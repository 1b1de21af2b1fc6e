#include "infrastructure/platform/win32/working_file.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <filesystem>

namespace korvane::win32 {
namespace {

namespace fs = std::filesystem;

// Writes the file the way the image library's encoders do, through the C runtime: open
// for writing, creating it or cutting it to nothing. True when every byte went in.
bool write_as_encoder(const std::wstring& path, const std::string& content)
{
    const int descriptor = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        return false;
    const int written = _write(descriptor, content.data(), static_cast<unsigned>(content.size()));
    return _close(descriptor) == 0 && written == static_cast<int>(content.size());
}

// The claim must let the encoder write the file it holds, both when the claim made it and
// when a file of that name was already there, and must keep a clean-up from deleting it
// until it ends.
TEST(WorkingFile, TheEncoderWritesAClaimedFileWhichOnlyItsReleaseLetsBeRemoved)
{
    const test::ScratchFolder folder;
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "a file already there" : "made by the claim");
        const std::wstring path = folder / L".korvane_compress_\u00e9.jpg";
        if (existed)
            test::write_file(path, "an earlier run's bytes");
        const std::intptr_t claim = claim_working_file(path);
        ASSERT_NE(claim, NO_CLAIM);
        EXPECT_TRUE(write_as_encoder(path, "encoded")) << "errno " << errno;
        EXPECT_EQ(test::read_file(path), "encoded");
        EXPECT_FALSE(remove_unclaimed_working_file(path));
        EXPECT_TRUE(fs::exists(path));
        release_working_file(claim);
        EXPECT_TRUE(remove_unclaimed_working_file(path));
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST(WorkingFile, AFolderThatIsNotThereGivesNoClaim)
{
    const test::ScratchFolder folder;
    EXPECT_EQ(claim_working_file(folder / L"missing\\.korvane_compress_a.png"), NO_CLAIM);
    EXPECT_FALSE(remove_unclaimed_working_file(folder / L"missing\\.korvane_compress_a.png"));
}

} // namespace
} // namespace korvane::win32
