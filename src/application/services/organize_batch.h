#pragma once

#include "domain/entities/organizer_records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// The move loop both organizers run over their collected files.
namespace korvane::organize_batch {

// Receives (1-based position, total, file name) after each file that was moved.
using Progress = std::function<void(int current, int total, const QString& name)>;
// The path a file belongs at; may throw, which counts as that file's failure.
using TargetOf = std::function<QString(const QString& file)>;

// Moves each file from `resume_index` (0-based) on to its target, or to the first free
// numbered name beside it. A file already at its target stays and counts as in place, not
// as moved; a link to nothing is skipped. Partial files that killed runs left in a target
// folder are removed the first time the run uses that folder. One file's failure adds
// "{path}: {reason}" to the errors and the loop goes on; the cancel check, asked before
// each file, ends it with the counts so far. `duration` is left to the caller.
OrganizeRunResult move_all(const QStringList& files, const TargetOf& target_of, int resume_index,
                           const Progress& progress, const std::function<bool()>& cancel_check);

// The size a move of the entry moves (a link's own size); throws std::runtime_error with
// the system's reason.
std::int64_t file_size(const QString& path);

// The reason a walked entry is left out of a plan, or empty when it is planned: a link
// whose target does not exist.
QString skip_reason(const QString& path);

} // namespace korvane::organize_batch
