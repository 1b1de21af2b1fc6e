#pragma once

#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace korvane {

// Which entries of a target may go. Shared folders (the temporary folder, the crash
// folder) hold other users' files and the files of programs still running, so only the
// user's own entries are touched there, and in the temporary folder only those left alone
// for a day: Windows refuses to delete a file in use, Linux does not, so age stands in
// for that lock.
enum class CleanFilter { EVERYTHING, OWNED_BY_USER, OWNED_AND_IDLE };

// One place the system cleaner empties.
struct CleanTarget {
    QString key;
    QString label;
    // A folder, a file, or the recycle-bin marker.
    QString path;
    bool enabled = true;
    // Empty: everything below `path`. Otherwise only these folders below it are emptied,
    // each given relative to `path`; a "*" step stands for every sub-folder there (a
    // browser's profiles), so that a profile's bookmarks and passwords are never reached.
    QStringList parts;
    CleanFilter filter = CleanFilter::EVERYTHING;
    // Where the target's folder came from when the environment named it (TMPDIR,
    // XDG_CACHE_HOME…): the variable and the folder it held. A variable can name any
    // folder, so that folder is vetted before the target is cleaned.
    QString variable;
    QString variable_folder;
};

struct CleanPreview {
    // Label and bytes, in target order.
    QVector<QPair<QString, std::int64_t>> targets;
    std::int64_t total_size = 0;
    std::int64_t files_count = 0;
    std::int64_t folders_count = 0;
    // "{label}: {why}" for each target that was refused and so measured as nothing.
    QStringList errors;
};

struct CleanResult {
    // Bytes of the files actually removed, not the size measured beforehand.
    std::int64_t freed_bytes = 0;
    std::int64_t deleted_files = 0;
    std::int64_t deleted_folders = 0;
    double elapsed_seconds = 0.0;
    QStringList errors;
    QStringList report_lines;
};

// What a cleaning worker hands back: the result, its report lines joined by line breaks.
struct CleanRunResult {
    std::int64_t freed = 0;
    std::int64_t deleted_files = 0;
    std::int64_t deleted_folders = 0;
    QStringList errors;
    QString report;
    double duration = 0.0;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::CleanPreview)
Q_DECLARE_METATYPE(korvane::CleanRunResult)
