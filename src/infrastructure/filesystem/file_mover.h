#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// The one way the file tools move a file to a name of their choosing without ever
// replacing another file. Plain functions without state: callable from any thread.
namespace korvane::file_mover {

// Says whether a candidate path is already claimed.
using NameTaken = std::function<bool(const QString& path)>;

// The name with a counter before its extension: ("report.pdf", 2) gives "report_2.pdf".
// The extension starts at the last dot, except a leading one: ".profile" gives ".profile_2".
QString numbered_name(const QString& file_name, int counter);

// True when anything is on disk under the path, a dangling link included.
bool path_exists(const QString& path);

// The first of target, stem_1.ext, stem_2.ext ... in the target's folder that `taken` does
// not claim. Without `taken`, a name is claimed when anything exists under it.
QString first_free_path(const QString& target, const NameTaken& taken = NameTaken());

// What moving the entry moves, in bytes: a file's size, or for a link the link itself,
// never its target. Throws std::runtime_error with the system's reason.
std::int64_t entry_size(const QString& path);

// Removes the partial files of cross-volume moves in `folder` whose writing process has
// ended (left by a run that was killed); those of running processes stay. Returns how many
// went.
int remove_stale_partials(const QString& folder);

// Moves `source` to `target`, or to the first free numbered name beside it when the target
// is taken, and returns the path the file ends under. A target that is the source's own
// path leaves the file where it is. The target's folder must exist. Across volumes the
// file is copied into a hidden name first, with its modification time, and renamed into
// place before the source is removed, so no half-written file ever carries the final
// name. A link is moved as a link (never its target), made anew so that it still points
// where it did: a relative target is rewritten relative to its new folder. Throws
// std::runtime_error with the system's reason; the source is then untouched.
QString move_to_free_name(const QString& source, const QString& target);

} // namespace korvane::file_mover
