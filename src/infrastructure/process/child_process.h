#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace korvane {

struct ProcessRequest {
    QString program;
    QStringList arguments;
    // Zero means no time limit.
    std::chrono::milliseconds timeout{0};
    // Polled while the child runs; returning true ends the child's whole process tree.
    std::function<bool()> cancel_requested;
    // Polled while the child runs; while it returns true the child's tree is stopped.
    std::function<bool()> pause_requested;
    // Called on the waiting thread with each complete line of standard output (without
    // the line feed), as it arrives. When set, standard output is not kept in the result:
    // the callback is its only reader, and long runs cost no memory.
    std::function<void(const QByteArray&)> on_stdout_line;
    // Runs the child, and whatever it starts, below normal priority: long work in the
    // background (downloads, conversions) then never takes a core from the window.
    bool background = false;
};

struct ProcessResult {
    enum class Outcome { FINISHED, FAILED_TO_START, TIMED_OUT, CANCELLED };

    Outcome outcome = Outcome::FAILED_TO_START;
    // The exit status; -1 when the child did not exit normally.
    int exit_code = -1;
    // Empty when the request streamed its lines to on_stdout_line.
    QByteArray standard_output;
    QByteArray standard_error;
    // Why the child could not be started, for messages.
    QString error_text;

    bool finished() const { return outcome == Outcome::FINISHED; }
};

// Runs one child process from an argument list (never through a shell) and waits for it
// on the calling thread. The child runs in a process group of its own so that a time-out
// or a cancel ends every process it started, and pause can stop the whole tree.
// Safe to call from any thread; each call is independent.
ProcessResult run_process(const ProcessRequest& request);

// The absolute path of an executable found on PATH, or empty.
QString find_on_path(const QString& name);

} // namespace korvane
