#include "infrastructure/platform/win32/long_path.h"
#include "infrastructure/platform/win32/process_runner.h"
#include "infrastructure/platform/win32/recycle_bin.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <algorithm>
#include <filesystem>

namespace korvane::win32 {
namespace {

namespace fs = std::filesystem;

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Items in the bin of the volume that holds `path`, as the shell counts them.
long long items_in_bin(const fs::path& path)
{
    SHQUERYRBINFO info{};
    info.cbSize = sizeof(info);
    const std::wstring root = path.root_path().wstring();
    return SUCCEEDED(SHQueryRecycleBinW(root.c_str(), &info)) ? info.i64NumItems : -1;
}

// Wine keeps its recycle bin in the freedesktop trash; the test script names that folder.
std::optional<fs::path> freedesktop_trash() { return test::environment(L"KORVANE_WINE_TRASH"); }

class RecycleBin : public testing::Test {
protected:
    // Checks that `name` went to the bin whole, not elsewhere and not into nothing.
    void expect_in_bin(const std::wstring& name, const std::string& content_of_file_inside) const
    {
        const std::optional<fs::path> trash = freedesktop_trash();
        if (!trash)
            return;
        const fs::path kept = *trash / L"files" / name;
        EXPECT_TRUE(fs::exists(*trash / L"info" / (name + L".trashinfo")));
        const fs::path file = fs::is_directory(kept) ? kept / L"inner.txt" : kept;
        EXPECT_EQ(test::read_file(file), content_of_file_inside);
    }

    test::ScratchFolder _folder;
};

TEST_F(RecycleBin, MovesAFileInEveryPathFormIntoTheBin)
{
    const struct {
        const char* name;
        std::wstring (*form)(const std::wstring&);
    } cases[] = {
        {"plain", [](const std::wstring& path) { return path; }},
        {"extended length", [](const std::wstring& path) { return extended_length_path(path); }},
        {"forward slashes",
         [](const std::wstring& path) {
             std::wstring text = path;
             std::replace(text.begin(), text.end(), L'\\', L'/');
             return text;
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring name = L"bin-file-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++n);
        const fs::path file = _folder.path() / name;
        test::write_file(file, "content " + std::to_string(n));
        const long long before = items_in_bin(file);
        EXPECT_EQ(move_to_recycle_bin(c.form(file.wstring())), L"");
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(items_in_bin(file), before + 1);
        expect_in_bin(name, "content " + std::to_string(n));
    }
}

TEST_F(RecycleBin, MovesAFolderNamedWithATrailingBackslashWithItsContent)
{
    const std::wstring name = L"bin-folder-" + std::to_wstring(GetCurrentProcessId());
    const fs::path folder = _folder.path() / name;
    fs::create_directories(folder);
    test::write_file(folder / L"inner.txt", "inside");
    EXPECT_EQ(move_to_recycle_bin(folder.wstring() + L"\\"), L"");
    EXPECT_FALSE(fs::exists(folder));
    expect_in_bin(name, "inside");
}

TEST_F(RecycleBin, MissingFileGivesTheSystemsReason)
{
    const std::wstring missing = _folder / L"missing.txt";
    const std::wstring text = move_to_recycle_bin(missing);
    EXPECT_NE(text.find(L"missing.txt"), std::wstring::npos) << narrow(text);
    // The system's sentence, not just the path.
    EXPECT_GT(text.size(), missing.size() + 10) << narrow(text);
}

TEST_F(RecycleBin, PathTooLongForTheShellIsLeftInPlace)
{
    fs::path folder = _folder.path();
    while (folder.wstring().size() < MAX_PATH)
        folder /= std::wstring(50, L'd');
    fs::create_directories(extended_length_path(folder.wstring()));
    const std::wstring file = (folder / L"deep.txt").wstring();
    test::write_file(extended_length_path(file), "deep");
    const std::wstring text = move_to_recycle_bin(file);
    EXPECT_NE(text.find(L"longer than"), std::wstring::npos) << narrow(text);
    EXPECT_EQ(test::read_file(extended_length_path(file)), "deep");
}

// When the bin cannot take an item, the shell's automatic "yes" would delete it for good.
// Here the freedesktop trash Wine maps the bin to is unusable (a file where its folder
// belongs) from the start of a fresh process, as on a volume without a bin: the item must
// stay, and the answer must say so.
TEST_F(RecycleBin, RefusedBinNeverDeletesPermanently)
{
    const std::optional<fs::path> trash = freedesktop_trash();
    if (!trash)
        GTEST_SKIP() << "needs Wine's freedesktop trash (KORVANE_WINE_TRASH)";
    fs::create_directories(*trash / L"files");
    fs::create_directories(*trash / L"info");
    const fs::path saved = trash->wstring() + L".saved";
    fs::rename(*trash, saved);
    test::write_file(*trash, "not a folder");

    const fs::path file = _folder.path() / L"precious.txt";
    test::write_file(file, "keep me");
    ChildRequest request;
    request.program = test::helper_path(L"move_to_bin");
    request.arguments = {file.wstring()};
    request.timeout = std::chrono::seconds(60);
    const ChildResult result = run_child(request);

    fs::remove(*trash);
    fs::rename(saved, *trash);
    ASSERT_EQ(result.outcome, ChildResult::Outcome::Finished);
    EXPECT_NE(result.standard_output.find("precious.txt"), std::string::npos) << result.standard_output;
    EXPECT_EQ(test::read_file(file), "keep me");
}

} // namespace
} // namespace korvane::win32
