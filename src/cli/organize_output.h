#pragma once

#include "domain/entities/organizer_records.h"
#include "domain/json_map.h"

#include <QString>
#include <QStringList>

#include <functional>

// What the two organizer commands share: the run with its progress line, and the JSON.
namespace korvane::cli {

using OrganizeRun = std::function<OrganizeRunResult(const std::function<void(int, int, const QString&)>& progress,
                                                    const std::function<bool()>& cancel_check)>;

// Runs the move with the progress line and Ctrl-C as the cancel check, prints the result
// as JSON and returns the exit status: failed when any file could not be moved, so that
// scripts notice.
int run_and_print(const OrganizeRun& run);

// Prints a preview's JSON with the interrupted flag; the exit status of a preview.
int print_preview(JsonMap preview);

// A JSON array of the texts, in order.
JsonMap texts_json(const QStringList& texts);

JsonMap moves_json(const QVector<OrganizeMove>& moves, bool with_category);

} // namespace korvane::cli
