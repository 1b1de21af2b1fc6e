#pragma once

#include "infrastructure/process/child_process.h"

#include <QList>
#include <QString>

// The system cleaner's hold on Windows: which folders it empties and how Windows
// PowerShell measures and empties the recycle bin. The cleaner will call these and nothing
// else that knows Windows. They are declared ahead of the cleaner and defined with it:
// cleaner_windows.cpp reads the folders through the Windows core (environment variables,
// no Qt) and builds the PowerShell requests for run_process, which starts them without a
// console window; cleaner_posix.cpp answers that there is nothing of Windows to clean.
// Until then no code calls them, so no definition is missing from any link.
namespace korvane::platform {

struct CleanerLocation {
    // Stable name of the target ("temp", "prefetch", "recycle", ...).
    QString key;
    // What the user reads in the list and the report.
    QString label;
    // The folder to empty; empty for the recycle bin, which PowerShell handles.
    QString path;
};

// The cleaner's targets in their fixed order, the browser caches only when asked for.
// The folders come from TEMP, APPDATA, LOCALAPPDATA and PROGRAMDATA as they are at the
// call; a target whose variable is unset or empty is left out.
QList<CleanerLocation> cleaner_locations(bool include_browsers);

// "powershell -Command <text>" with its time limit, for the recycle bin's size in bytes
// (printed on standard output) and for emptying it.
ProcessRequest recycle_bin_size_request();
ProcessRequest empty_recycle_bin_request();

} // namespace korvane::platform
