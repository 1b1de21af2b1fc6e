// Qt adapter over the Windows core's child processes: the request and the result change
// from Qt's text types to wide strings and back; the work is in win32/process_runner.
#include "infrastructure/process/child_process.h"

#include "infrastructure/platform/win32/executable_search.h"
#include "infrastructure/platform/win32/process_runner.h"

#include <QDir>

namespace korvane {
namespace {

ProcessResult::Outcome outcome_of(win32::ChildResult::Outcome outcome)
{
    switch (outcome) {
    case win32::ChildResult::Outcome::Finished:
        return ProcessResult::Outcome::FINISHED;
    case win32::ChildResult::Outcome::TimedOut:
        return ProcessResult::Outcome::TIMED_OUT;
    case win32::ChildResult::Outcome::Cancelled:
        return ProcessResult::Outcome::CANCELLED;
    // Leaves the switch for the return below it, so a value matching no case also reads as a
    // failed start.
    case win32::ChildResult::Outcome::FailedToStart:
        break;
    }
    return ProcessResult::Outcome::FAILED_TO_START;
}

// The length is passed explicitly, so zero bytes inside the output survive, and nothing is decoded
// here.
QByteArray bytes(const std::string& text) { return QByteArray(text.data(), static_cast<int>(text.size())); }

} // namespace

QString find_on_path(const QString& name)
{
    // Backslashes become Qt's forward slashes; run_process turns them back. An empty result stays
    // empty.
    return QDir::fromNativeSeparators(QString::fromStdWString(win32::find_executable(name.toStdWString())));
}

ProcessResult run_process(const ProcessRequest& request)
{
    win32::ChildRequest child;
    // Only the program path gets backslashes. Arguments pass unchanged, since a switch such as
    // "/c" would otherwise become "\c".
    child.program = QDir::toNativeSeparators(request.program).toStdWString();
    for (const QString& argument : request.arguments)
        child.arguments.push_back(argument.toStdWString());
    child.timeout = request.timeout;
    child.cancel_requested = request.cancel_requested;
    child.pause_requested = request.pause_requested;
    child.background = request.background;
    // Without a sink the child's callback stays empty; a wrapper around an empty function would
    // look set and throw when called.
    if (request.on_stdout_line) {
        const auto& sink = request.on_stdout_line;
        // Captured by reference, without copying the sink: `request` outlives `child`, which holds
        // the lambda.
        child.on_stdout_line = [&sink](const std::string& line) { sink(bytes(line)); };
    }

    const win32::ChildResult finished = win32::run_child(child);
    ProcessResult result;
    // The fields below are copied whatever the outcome, so read `outcome` before relying on
    // `exit_code`.
    result.outcome = outcome_of(finished.outcome);
    result.exit_code = finished.exit_code;
    result.standard_output = bytes(finished.standard_output);
    result.standard_error = bytes(finished.standard_error);
    result.error_text = QString::fromStdWString(finished.error_text);
    return result;
}

} // namespace korvane
