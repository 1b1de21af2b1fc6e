#pragma once

#include <QString>

// The pre-flight checks of the file tools and the one safe way to put a finished file in
// place of another. Plain functions without state: callable from any thread.
namespace korvane::file_checks {

// The answer of a check: `message` is empty exactly when `ok` is true.
struct CheckResult {
    bool ok = false;
    QString message;
};

CheckResult check_file_readable(const QString& path);
// A folder the user chose to read from: it exists and is a folder (a link to one counts).
// The message names the path and says which of the two it is not.
CheckResult check_source_folder(const QString& path);
// Creates the folder when missing, then writes and removes a probe file in it.
CheckResult check_dir_writable(const QString& path);
// Free space of the volume holding the path; having exactly `required_bytes` free is enough.
CheckResult check_free_space(const QString& path, qint64 required_bytes);
// Moves `source` onto `target`. The old target is kept as a backup until the new file is in
// place, and restored if anything fails; the source never survives a failure.
CheckResult safe_replace_file(const QString& source, const QString& target);

} // namespace korvane::file_checks
