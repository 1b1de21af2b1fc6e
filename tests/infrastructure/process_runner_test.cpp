/*
 * Starts real short-lived programs through run_process and compares the ProcessResult with what
 * the program is known to do. shell() wraps a script into a ProcessRequest, a test sets the option
 * it is about, and the result is read after the call returns. run_process blocks until the child
 * is over, so whatever has to happen meanwhile is done in the request's callbacks or, for pausing,
 * on a second thread. process_ended and read_pid let the time-out test follow a grandchild that
 * run_process itself does not report.
 */
#include "fake_tools.h"
#include "infrastructure/process/child_process.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include <sys/resource.h>

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The whole script travels as one argument after -c, so splitting, redirection and job control are
// the shell's work and not that of run_process.
ProcessRequest shell(const QByteArray& script)
{
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = QStringList{QStringLiteral("-c"), QString::fromUtf8(script)};
    return request;
}

// Gone, or a zombie waiting for whoever adopted it: either way it runs no more.
bool process_ended(qint64 pid)
{
    // A status file that cannot be opened counts as ended, since /proc drops the entry once a
    // process is reaped. The kernel writes a tab after "State:", so the pattern needs it too.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    return !status.open(QIODevice::ReadOnly) || status.readAll().contains("State:\tZ");
}

// Tries up to 200 times, 10 ms apart, because the shell writes the file in its own time.
// Redirection creates the file before echo fills it, so an empty file means try again. No text at
// all gives -1 and text that is not a number gives 0, so a caller accepts values above zero.
qint64 read_pid(const QString& path)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll().trimmed();
            if (!text.isEmpty())
                return text.toLongLong();
        }
        QThread::msleep(10);
    }
    return -1;
}

TEST(ChildProcess, CapturesBothStreamsAndExitStatus)
{
    // A non-zero status still counts as finished: the outcome says that the child ran to its end,
    // the exit code what it answered.
    const ProcessResult result = run_process(shell("printf 'out'; printf 'err' >&2; exit 7"));
    ASSERT_TRUE(result.finished());
    EXPECT_EQ(result.exit_code, 7);
    EXPECT_EQ(result.standard_output, QByteArray("out"));
    EXPECT_EQ(result.standard_error, QByteArray("err"));
}

TEST(ChildProcess, ArgumentsAreNeverInterpretedByAShell)
{
    ProcessRequest request;
    request.program = QStringLiteral("printf");
    // printf repeats its format for each further argument, so two arguments give two pieces, each
    // closed by a bar. A shell in between would have run the substitution and split at the
    // semicolon and the spaces.
    request.arguments =
        QStringList{QStringLiteral("%s|"), QStringLiteral("$(echo no); rm -rf x"), QStringLiteral("-- -a b")};
    const ProcessResult result = run_process(request);
    ASSERT_TRUE(result.finished());
    EXPECT_EQ(result.standard_output, QByteArray("$(echo no); rm -rf x|-- -a b|"));
}

TEST(ChildProcess, LargeOutputOnBothStreamsDoesNotStall)
{
    // More than a pipe buffer on each stream at once: both must be drained together.
    const ProcessResult result =
        run_process(shell("head -c 300000 /dev/zero | tr '\\0' a; head -c 300000 /dev/zero | tr '\\0' b >&2"));
    // Reading standard output to its end before touching standard error would hang here: the child
    // keeps the first open while it blocks on the full second pipe.
    ASSERT_TRUE(result.finished());
    EXPECT_EQ(result.standard_output.size(), 300000);
    EXPECT_EQ(result.standard_error.size(), 300000);
}

TEST(ChildProcess, LinesArriveAsTheyAreWritten)
{
    // Three line endings in one script: a newline, a carriage return with newline, and none. The
    // carriage return must not reach the callback, and the unfinished last line is delivered when
    // the stream ends.
    ProcessRequest request = shell("printf 'one\\ntwo\\r\\n'; sleep 0.2; printf 'three'");
    QList<QByteArray> lines;
    request.on_stdout_line = [&lines](const QByteArray& line) { lines.append(line); };
    const ProcessResult result = run_process(request);
    ASSERT_TRUE(result.finished());
    EXPECT_EQ(lines, (QList<QByteArray>{"one", "two", "three"}));
    // The callback was the only reader: nothing is kept twice.
    EXPECT_TRUE(result.standard_output.isEmpty());
}

// A background child, and the programs it starts in turn (as yt-dlp starts FFmpeg), run
// below the caller's priority so that they never take a core from the window's thread.
TEST(ChildProcess, BackgroundChildrenAndTheirChildrenRunBelowTheCallersPriority)
{
    // Nice values rise as priority falls and stop at 19, so a caller at 0 expects 10 from a
    // background child and a caller at 12 expects 19. Without the flag the child keeps the
    // caller's value.
    const int own = ::getpriority(PRIO_PROCESS, 0);
    for (const auto& [background, expected] : {std::pair{false, own}, std::pair{true, std::min(own + 10, 19)}}) {
        // The grandchild starts after a moment, as a program's own children do.
        ProcessRequest request = shell("sleep 0.1; nice");
        request.background = background;
        const ProcessResult result = run_process(request);
        ASSERT_TRUE(result.finished()) << background;
        EXPECT_EQ(result.standard_output.trimmed().toInt(), expected) << background;
    }
}

TEST(ChildProcess, MissingProgramFailsToStart)
{
    ProcessRequest request;
    request.program = QStringLiteral("/definitely/not/here");
    const ProcessResult result = run_process(request);
    EXPECT_EQ(result.outcome, ProcessResult::Outcome::FAILED_TO_START);
    EXPECT_FALSE(result.error_text.isEmpty());
}

TEST(ChildProcess, TimeOutEndsTheWholeTree)
{
    const QString pid_file = test::make_temp_dir() + QStringLiteral("/grandchild.pid");
    // The sleep is a child of the shell and so a grandchild of this test. wait keeps the shell
    // running, which leaves the time-out as the thing that ends it.
    ProcessRequest request = shell("sleep 30 & echo $! > '" + QFile::encodeName(pid_file) + "'; wait");
    request.timeout = 300ms;
    QElapsedTimer timer;
    timer.start();
    const ProcessResult result = run_process(request);
    EXPECT_EQ(result.outcome, ProcessResult::Outcome::TIMED_OUT);
    EXPECT_LT(timer.elapsed(), 5000);
    const qint64 grandchild = read_pid(pid_file);
    // Needed before the loop below: for -1 there is no /proc entry, and process_ended would report
    // success for a process that was never found.
    ASSERT_GT(grandchild, 0);
    // The grandchild was killed with its group; give the kernel a moment to reap it.
    bool gone = false;
    for (int attempt = 0; attempt < 100 && !gone; ++attempt) {
        gone = process_ended(grandchild);
        if (!gone)
            QThread::msleep(10);
    }
    EXPECT_TRUE(gone);
}

TEST(ChildProcess, CancelStopsARunningChild)
{
    std::atomic<bool> cancel{false};
    ProcessRequest request = shell("echo started; sleep 30");
    request.cancel_requested = [&cancel] { return cancel.load(); };
    QList<QByteArray> lines;
    // The flag is raised by the first line, so the request to cancel meets a child that is known
    // to be running.
    request.on_stdout_line = [&cancel, &lines](const QByteArray& line) {
        lines.append(line);
        cancel = true;
    };
    const ProcessResult result = run_process(request);
    EXPECT_EQ(result.outcome, ProcessResult::Outcome::CANCELLED);
    EXPECT_EQ(lines, (QList<QByteArray>{"started"}));
}

TEST(ChildProcess, PauseStopsOutputUntilResumed)
{
    // Both are atomic because the controller thread and the callbacks of run_process use them at
    // the same time.
    std::atomic<bool> paused{false};
    std::atomic<int> lines_seen{0};
    ProcessRequest request = shell("i=0; while [ $i -lt 40 ]; do echo $i; i=$((i+1)); sleep 0.02; done");
    request.pause_requested = [&paused] { return paused.load(); };
    request.on_stdout_line = [&lines_seen](const QByteArray&) { ++lines_seen; };
    std::thread controller([&] {
        while (lines_seen < 5)
            std::this_thread::sleep_for(5ms);
        paused = true;
        // The first wait lets the pause take effect before the count is taken. In the 400 ms after
        // it, a child still running at 20 ms a line would add about twenty lines.
        std::this_thread::sleep_for(150ms);
        const int at_pause = lines_seen;
        std::this_thread::sleep_for(400ms);
        // A stopped child writes nothing (one line may have been in flight).
        EXPECT_LE(lines_seen - at_pause, 1);
        paused = false;
    });
    const ProcessResult result = run_process(request);
    // Joined before the ASSERT, which may leave the function early: destroying a std::thread that
    // is still joinable terminates the program.
    controller.join();
    ASSERT_TRUE(result.finished());
    EXPECT_EQ(lines_seen.load(), 40);
}

} // namespace
} // namespace korvane
