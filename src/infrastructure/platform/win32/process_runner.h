#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace korvane::win32 {

// What to run; the same meaning as the portable ProcessRequest, in wide strings.
struct ChildRequest {
    std::wstring program;
    std::vector<std::wstring> arguments;
    // Zero means no time limit.
    std::chrono::milliseconds timeout{0};
    std::function<bool()> cancel_requested;
    std::function<bool()> pause_requested;
    // When set, standard output goes here line by line and is not kept.
    std::function<void(const std::string&)> on_stdout_line;
    // Below normal priority, for the child and its own children.
    bool background = false;
};

struct ChildResult {
    enum class Outcome { Finished, FailedToStart, TimedOut, Cancelled };

    Outcome outcome = Outcome::FailedToStart;
    // The exit status; -1 when the child did not exit by itself.
    int exit_code = -1;
    std::string standard_output;
    std::string standard_error;
    std::wstring error_text;
};

// Starts the program without a console window, in a process tree of its own, reads both
// of its outputs as they come, and waits for it on the calling thread. A program named
// without a folder is looked for on PATH. Batch files are refused: cmd.exe would parse
// their arguments a second time by rules no quoting can satisfy.
ChildResult run_child(const ChildRequest& request);

} // namespace korvane::win32
