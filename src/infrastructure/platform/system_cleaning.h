#pragma once

#include "domain/entities/cleaner_records.h"

#include <QString>
#include <QVector>

#include <cstdint>

// What the system cleaner empties differs wholly between Windows and other systems: the
// folders, and how the recycle bin is measured and emptied. Each system's file answers.
namespace korvane::platform {

// The path of the target that stands for the recycle bin rather than a folder.
inline const QString RECYCLE_BIN_MARKER = QStringLiteral("RECYCLE_BIN");

// The targets of this system, in the order they are shown, built afresh from the
// environment of the running user on every call. Browser targets are included only when
// asked for, and only those whose folder exists.
QVector<CleanTarget> cleaner_targets(bool include_browser);

// Bytes the recycle bin holds, its files and folders (where the system tells only its
// items, each item counts as a file), and whether it holds anything at all (an item may be
// empty). Throws UserError when the bin is refused; a bin that cannot be measured is empty.
struct RecycleBinContents {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::int64_t folders = 0;
    bool holds_anything = false;
};
RecycleBinContents recycle_bin_contents();

// Empties the recycle bin; answers what left it. Throws UserError when the bin is refused;
// a bin that cannot be emptied is left as it was.
RecycleBinContents empty_recycle_bin();

} // namespace korvane::platform
