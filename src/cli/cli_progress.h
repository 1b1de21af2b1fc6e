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

// Ctrl-C asks the running command to stop; a second Ctrl-C ends the process at once.
void install_interrupt_handler();
bool interrupted();

} // namespace korvane::cli
