#pragma once

#include "domain/progress_record.h"

#include <QElapsedTimer>
#include <QString>

namespace korvane::cli {

// A one-line progress bar on standard error, drawn only when standard error is a
// terminal (scripts and pipes get nothing) and at most a few times a second.
class CliProgress final {
public:
    CliProgress();
    ~CliProgress();
    CliProgress(const CliProgress&) = delete;
    CliProgress& operator=(const CliProgress&) = delete;

    void update(int current, int total, const QString& label);
    // From a tool's progress record: its "current_index", "total_files" and
    // "current_file_name".
    void update(const ProgressRecord& record);
    // Clears the line so that what follows starts clean.
    void finish();

private:
    bool _enabled;
    bool _drawn = false;
    QElapsedTimer _since_draw;
};

// Ctrl-C (SIGINT) or SIGTERM asks the running command to stop: it ends its run cleanly,
// removes its files under way and prints what it did. A second signal ends the process
// at once.
void install_interrupt_handler();
bool interrupted();
// `status` for a command that ran to its end; 130 after SIGINT and 143 after SIGTERM, so
// that a script never takes a stopped run for a finished one.
int interrupted_exit_status(int status);

} // namespace korvane::cli
