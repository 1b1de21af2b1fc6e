/*
 * Runs real child processes through run_child and checks the outcome, exit code, output and error
 * text it reports. Most tests start the test_child helper, whose first argument picks what it
 * does, such as flood, lines, tree or ticks. Callbacks in the request share local variables with
 * the test by reference: on_stdout_line records what arrived, and cancel_requested and
 * pause_requested decide from those records. The variables have no lock, so the callbacks must not
 * run at the same time as one another.
 */
#include "infrastructure/platform/win32/executable_search.h"
#include "infrastructure/platform/win32/process_runner.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace korvane::win32 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sets only the program and its arguments; time-out and callbacks keep their defaults until a test
// changes them.
ChildRequest child(std::vector<std::wstring> arguments)
{
    ChildRequest request;
    request.program = test::helper_path(L"test_child");
    request.arguments = std::move(arguments);
    return request;
}

// The ids of the child and the grandchild from the first line the tree child prints.
struct TreeIds {
    // Zero means that no id has arrived yet, which the cancel callback and the asserts of the tree
    // tests rely on.
    DWORD child = 0;
    DWORD grandchild = 0;
};

TreeIds parse_ids(const std::string& line)
{
    TreeIds ids;
    // Reads two numbers parted by white space: "120 340" gives child 120 and grandchild 340. A
    // line that does not start with a number leaves both at 0.
    std::istringstream(line) >> ids.child >> ids.grandchild;
    return ids;
}

TEST(ProcessRunner, DrainsBothStreamsAndReportsTheExitStatus)
{
    // Far more than a pipe holds, on both streams, error first: a runner that read one
    // stream to its end before the other would wait for ever.
    constexpr std::size_t FLOOD = 3 * 1024 * 1024;
    ChildRequest request = child({L"flood", std::to_wstring(FLOOD), L"7"});
    // Bounds the test, so that a stalled runner shows up as a wrong outcome.
    request.timeout = 60s;
    const ChildResult result = run_child(request);
    ASSERT_EQ(result.outcome, ChildResult::Outcome::Finished);
    EXPECT_EQ(result.exit_code, 7);
    EXPECT_EQ(result.standard_output, std::string(FLOOD, 'o'));
    EXPECT_EQ(result.standard_error, std::string(FLOOD, 'e'));
}

TEST(ProcessRunner, StreamsLinesWithoutLineEndsAndKeepsNoOutput)
{
    ChildRequest request = child({L"lines"});
    std::vector<std::string> lines;
    request.on_stdout_line = [&lines](const std::string& line) { lines.push_back(line); };
    const ChildResult result = run_child(request);
    ASSERT_EQ(result.outcome, ChildResult::Outcome::Finished);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(result.standard_output.empty());
}

TEST(ProcessRunner, ReportsWhatCannotStart)
{
    const test::ScratchFolder folder;
    const std::wstring batch = folder / L"script.bat";
    test::write_file(batch, "@echo off\r\n");
    const std::wstring text = folder / L"notes.txt";
    test::write_file(text, "not a program");
    const struct {
        const char* name;
        std::wstring program;
        std::wstring expected_text;
    } cases[] = {
        {"missing file", folder / L"missing.exe", L"Program not found"},
        {"unknown name on PATH", L"korvane-no-such-program", L"Program not found"},
        {"batch file", batch, L"Batch files are not run"},
        {"not a program", text, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildRequest request;
        request.program = c.program;
        const ChildResult result = run_child(request);
        EXPECT_EQ(result.outcome, ChildResult::Outcome::FailedToStart);
        EXPECT_EQ(result.exit_code, -1);
        EXPECT_FALSE(result.error_text.empty());
        // An empty expected_text is found at position 0, so the "not a program" case asks only
        // that there is some error text and leaves its wording open.
        EXPECT_NE(result.error_text.find(c.expected_text), std::wstring::npos);
    }
}

TEST(ProcessRunner, StartsAProgramFoundOnPath)
{
    const std::wstring old_path = test::environment(L"PATH").value_or(L"");
    // The bare name below, without .exe, has to be found through this folder.
    SetEnvironmentVariableW(L"PATH", (module_folder() + L";" + old_path).c_str());
    ChildRequest request;
    request.program = L"test_child";
    request.arguments = {L"flood", L"3", L"5"};
    const ChildResult result = run_child(request);
    // Restored before the asserts, because a failed ASSERT returns at once and would leave the
    // changed PATH to later tests.
    SetEnvironmentVariableW(L"PATH", old_path.c_str());
    ASSERT_EQ(result.outcome, ChildResult::Outcome::Finished);
    EXPECT_EQ(result.exit_code, 5);
    EXPECT_EQ(result.standard_output, "ooo");
}

// Cancel and time-out must end the grandchild too, although it holds the output pipes
// open: the call returns, and neither process runs on.
TEST(ProcessRunner, CancelEndsTheWholeTree)
{
    ChildRequest request = child({L"tree"});
    TreeIds ids;
    request.on_stdout_line = [&ids](const std::string& line) { ids = parse_ids(line); };
    // Holds the cancel back until the id line has been read, since the checks below need both ids.
    request.cancel_requested = [&ids] { return ids.grandchild != 0; };
    request.timeout = 60s;
    const ChildResult result = run_child(request);
    EXPECT_EQ(result.outcome, ChildResult::Outcome::Cancelled);
    EXPECT_EQ(result.exit_code, -1);
    ASSERT_NE(ids.grandchild, 0u);
    EXPECT_TRUE(test::process_ended(ids.child, 5000));
    EXPECT_TRUE(test::process_ended(ids.grandchild, 5000));
}

TEST(ProcessRunner, TimeOutEndsTheWholeTree)
{
    ChildRequest request = child({L"tree"});
    TreeIds ids;
    request.on_stdout_line = [&ids](const std::string& line) { ids = parse_ids(line); };
    // Has to leave the child time to print its ids, or the assert on the grandchild fails.
    request.timeout = 1500ms;
    const auto started = Clock::now();
    const ChildResult result = run_child(request);
    const auto took = Clock::now() - started;
    EXPECT_EQ(result.outcome, ChildResult::Outcome::TimedOut);
    // The call may not give up early, and the wide upper bound allows for a slow machine while
    // still catching a return long after the time-out.
    EXPECT_GE(took, 1500ms);
    EXPECT_LT(took, 20s);
    ASSERT_NE(ids.grandchild, 0u);
    EXPECT_TRUE(test::process_ended(ids.child, 5000));
    EXPECT_TRUE(test::process_ended(ids.grandchild, 5000));
}

TEST(ProcessRunner, PauseStopsOutputAndResumeContinuesIt)
{
    // Ticks every 20 ms; paused from the fifth tick for 1.5 s, then cancelled once ten
    // more ticks came after the pause.
    ChildRequest request = child({L"ticks", L"20"});
    std::vector<Clock::time_point> ticks;
    Clock::time_point pause_began{};
    Clock::time_point pause_ended{};
    request.on_stdout_line = [&ticks](const std::string&) { ticks.push_back(Clock::now()); };
    request.pause_requested = [&] {
        const auto now = Clock::now();
        // A default time_point means "not set yet". From the fifth tick on, the first call sets
        // pause_began and the answer stays true for 1.5 s. The next call then sets pause_ended,
        // and since pause_began keeps its value, all later answers are false.
        if (ticks.size() < 5 || (pause_began != Clock::time_point{} && now - pause_began >= 1500ms)) {
            if (pause_began != Clock::time_point{} && pause_ended == Clock::time_point{})
                pause_ended = now;
            return false;
        }
        if (pause_began == Clock::time_point{})
            pause_began = now;
        return true;
    };
    std::size_t ticks_at_resume = 0;
    request.cancel_requested = [&] {
        if (pause_ended == Clock::time_point{})
            return false;
        // Taken once, at the first call after the resume. At least five ticks exist by then, so 0
        // can stand for "not taken yet". With 7 ticks at that point, the cancel comes at 17.
        if (ticks_at_resume == 0)
            ticks_at_resume = ticks.size();
        return ticks.size() >= ticks_at_resume + 10;
    };
    request.timeout = 60s;
    const ChildResult result = run_child(request);
    ASSERT_EQ(result.outcome, ChildResult::Outcome::Cancelled);
    ASSERT_NE(pause_began, Clock::time_point{});
    // Lines already in the pipe when the pause began may still arrive; after a grace
    // period none may, until the resume.
    const auto quiet_from = pause_began + 300ms;
    std::size_t during_pause = 0;
    // The window runs from 300 ms after the pause began to the resume, at least 1.2 s. A child
    // that ran on would add about 60 ticks at 20 ms each.
    for (const auto& tick : ticks)
        during_pause += tick > quiet_from && tick < pause_ended ? 1 : 0;
    EXPECT_EQ(during_pause, 0u);
    EXPECT_GE(ticks.size(), ticks_at_resume + 10);
}

} // namespace
} // namespace korvane::win32
