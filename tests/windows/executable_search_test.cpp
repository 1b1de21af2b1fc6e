/*
 * Checks that module_folder names the folder of the running test program and that find_executable
 * resolves bare names through PATH. The lookup test fills scratch folders, puts them in front of
 * PATH while it runs and compares the full paths that come back, an empty string meaning not
 * found.
 */
#include "infrastructure/platform/win32/executable_search.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvane::win32 {
namespace {

namespace fs = std::filesystem;

// Puts folders in front of PATH for one test.
class PathPrefix final {
public:
    explicit PathPrefix(const std::wstring& prefix) : _saved(test::environment(L"PATH").value_or(L""))
    {
        // PATH belongs to the whole process, so the destructor has to put the old value back, or
        // later tests would search this test's folders.
        SetEnvironmentVariableW(L"PATH", (prefix + L";" + _saved).c_str());
    }
    ~PathPrefix() { SetEnvironmentVariableW(L"PATH", _saved.c_str()); }
    PathPrefix(const PathPrefix&) = delete;
    PathPrefix& operator=(const PathPrefix&) = delete;

private:
    std::wstring _saved;
};

TEST(ExecutableSearch, ModuleFolderHoldsTheRunningExecutable)
{
    const std::wstring folder = module_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), L'\\');
    EXPECT_TRUE(fs::exists(folder + L"\\korvane_windows_tests.exe"));
}

TEST(ExecutableSearch, FindsOnPathWithAndWithoutExtension)
{
    // Comes before the other folder on PATH and holds nothing, so a hit shows that the search goes
    // on past it.
    const test::ScratchFolder empty_first;
    const test::ScratchFolder tools;
    // Both files share a stem: the bare name must give the .exe, and the .bat is found by its full
    // name.
    test::write_file(tools.path() / L"tool.exe", "MZ");
    test::write_file(tools.path() / L"tool.bat", "@echo off");
    fs::create_directories(tools.path() / L"folder.exe");
    // Quoted entries and empty ones occur in real PATH values.
    const PathPrefix path(L";\"" + empty_first.path().wstring() + L"\";" + tools.path().wstring() + L"\\");

    const std::wstring expected = tools / L"tool.exe";
    EXPECT_EQ(find_executable(L"tool"), expected);
    EXPECT_EQ(find_executable(L"tool.exe"), expected);
    EXPECT_EQ(find_executable(L"tool.bat"), tools / L"tool.bat");
    EXPECT_EQ(find_executable(L"folder.exe"), L"") << "a folder is no program";
    EXPECT_EQ(find_executable(L"korvane-missing"), L"");
    EXPECT_EQ(find_executable(L"sub\\tool"), L"") << "a path is not looked up";
}

} // namespace
} // namespace korvane::win32
