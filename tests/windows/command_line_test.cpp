/*
 * Checks that arguments survive the trip through one Windows command line into a child's argument
 * list. A helper program prints each argument it received followed by a null; the output is split
 * again and compared with the UTF-8 form of what was sent. The cases concentrate on quotes,
 * backslashes, blanks and empty texts, where quoting can go wrong, and the last tests look at the
 * quoted text and at the program's own path.
 */
#include "infrastructure/platform/win32/command_line.h"
#include "infrastructure/platform/win32/process_runner.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace korvane::win32 {
namespace {

// The name also becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct ArgumentCase {
    const char* name;
    std::vector<std::wstring> arguments;
};

// What the child's runtime gives back, one argument per null-terminated UTF-8 text.
std::vector<std::string> split_printed(const std::string& output)
{
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // Splits at terminators rather than between arguments, so empty ones survive: a, null, null,
    // b, null gives "a", "" and "b".
    for (std::size_t end = output.find('\0'); end != std::string::npos; end = output.find('\0', start)) {
        arguments.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    // Holds only when the output is empty or ends with a null; a cut-off last argument would show
    // here.
    EXPECT_EQ(start, output.size()) << "output after the last argument";
    return arguments;
}

std::string utf8(const std::wstring& text)
{
    std::string bytes;
    // The conversion call fails for a length of zero, so empty text returns early.
    if (text.empty())
        return bytes;
    // The first call only measures and the second fills the buffer. With an explicit length no
    // terminator is written, so the size is exactly that of the text.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::vector<std::string> printed_arguments(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    ChildRequest request;
    request.program = program;
    request.arguments = arguments;
    // Ends the wait for a child that hangs, which then fails the outcome check below.
    request.timeout = std::chrono::seconds(30);
    const ChildResult result = run_child(request);
    EXPECT_EQ(result.outcome, ChildResult::Outcome::Finished)
        << std::string(result.error_text.begin(), result.error_text.end());
    EXPECT_EQ(result.exit_code, 0);
    return split_printed(result.standard_output);
}

std::vector<std::string> utf8_all(const std::vector<std::wstring>& arguments)
{
    std::vector<std::string> converted;
    for (const std::wstring& argument : arguments)
        converted.push_back(utf8(argument));
    return converted;
}

// Failure messages name the case rather than dump its bytes.
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class ArgumentsReachTheChild : public testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentsReachTheChild, Exactly)
{
    const ArgumentCase& c = GetParam();
    // The command line is rebuilt only for the failure message; run_child() receives the separate
    // arguments.
    EXPECT_EQ(printed_arguments(test::helper_path(L"print_arguments"), c.arguments), utf8_all(c.arguments))
        << "command line: " << utf8(command_line(L"print_arguments.exe", c.arguments));
}

INSTANTIATE_TEST_SUITE_P(
    Quoting, ArgumentsReachTheChild,
    testing::Values(
        ArgumentCase{"plain", {L"-J", L"--no-warnings", L"value"}},
        ArgumentCase{"spaces_and_tabs", {L"two words", L"tab\there", L" leading", L"trailing "}},
        ArgumentCase{"empty_arguments", {L"", L"middle", L""}},
        ArgumentCase{"quotes", {L"say \"hi\"", L"\"", L"\"\"", L"a\"b"}},
        ArgumentCase{"backslashes_before_quotes", {L"a\\\"b", L"a\\\\\"b", L"\\\"", L"x \\\\\\\" y"}},
        ArgumentCase{"trailing_backslashes", {L"C:\\Some Folder\\", L"C:\\two\\\\", L"no_space\\", L"\\"}},
        ArgumentCase{"backslashes_elsewhere", {L"C:\\a\\b c\\d", L"\\\\server\\share\\x y", L"a\\\\b"}},
        ArgumentCase{"leading_dash_stays_one_argument", {L"--", L"-https://example.com/a b", L"--option=x y"}},
        ArgumentCase{"url_with_shell_characters", {L"https://example.com/watch?v=a&list=b|c<d>e^f%PATH%"}},
        ArgumentCase{"non_ascii", {L"caf\u00e9", L"\u65e5\u672c\u8a9e \u30d5\u30a1\u30a4\u30eb", L"\u00fc\"\u00e4\\"}},
        ArgumentCase{"newline_inside", {L"line one\nline two"}}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

TEST(CommandLine, QuotesOnlyWhatNeedsIt)
{
    // Plain arguments pass as they are, so command lines in logs stay readable.
    EXPECT_EQ(quote_argument(L"--no-color"), L"--no-color");
    EXPECT_EQ(quote_argument(L"C:\\dir\\file.mp4"), L"C:\\dir\\file.mp4");
    // Without the quotes an empty argument would vanish from the command line.
    EXPECT_EQ(quote_argument(L""), L"\"\"");
    EXPECT_EQ(quote_argument(L"a b\\"), L"\"a b\\\\\"");
}

TEST(CommandLine, ProgramInAFolderWithSpacesAndNonAsciiName)
{
    const test::ScratchFolder folder;
    // The helper is copied so that the program path itself has blanks and a non-ASCII letter; the
    // arguments after it must still arrive separately.
    const std::filesystem::path copy = folder.path() / L"with spaces \u00e9" / L"print arguments.exe";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(test::helper_path(L"print_arguments"), copy);
    const std::vector<std::wstring> arguments{L"first", L"second one"};
    EXPECT_EQ(printed_arguments(copy.wstring(), arguments), utf8_all(arguments));
}

} // namespace
} // namespace korvane::win32
