#pragma once

#include "domain/entities/duplicate_group.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace korvane {

// Which copy of a duplicate group a keep rule keeps, and which copies a rule marks for the
// trash. Shared by the Duplicate Files page, the command line and the finder, so that
// "Select Duplicates", "Delete All" and `duplicates --delete` always agree. Any thread.

// True when `candidate` is kept rather than `incumbent` under `strategy`, in a group of
// exact copies (`exact`) or of look-alikes. Equal by the rule: false.
bool keeps_rather(const DuplicateFileEntry& candidate, const DuplicateFileEntry& incumbent,
                  DuplicateKeepStrategy strategy, bool exact);

// The path of the copy kept: the first entry that no later one is kept rather than. For
// ORIGINAL_FOLDER, the first entry under the first of `source_roots` that holds one (a
// plain, case-insensitive prefix), else the smallest path.
QString kept_path(const DuplicateGroup& group, DuplicateKeepStrategy strategy, const QStringList& source_roots = {});

// Every copy but the kept one of each exact group, and of each look-alike group only with
// `include_lookalikes`: a look-alike is another picture, which the user looks at first.
// Each path once, in group order.
QStringList duplicates_to_select(const QVector<DuplicateGroup>& groups, DuplicateKeepStrategy strategy,
                                 bool include_lookalikes, const QStringList& source_roots = {});

} // namespace korvane
