#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::win32 {

// An entry a clean meant to remove and could not: its path and the system's error code.
struct LeftEntry {
    std::wstring path;
    unsigned long error = 0;
};

inline constexpr std::size_t LEFT_ENTRIES_LISTED = 50;

// Counts of what a clean removes, or removed, and what it had to leave: the first
// LEFT_ENTRIES_LISTED entries that stayed, any more only counted.
struct CleanCounts {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::vector<LeftEntry> left_behind;
    std::int64_t left_behind_unlisted = 0;
};

// One entry about to be handled; the views are valid during the call only.
struct CleanProgress {
    std::wstring_view folder;
    std::wstring_view name;
    std::int64_t done = 0;
    std::int64_t total = 0;
};

// A target folder of the system cleaner on Windows, held open from the moment it is
// checked, and the only way the cleaner removes anything there. It never leaves the
// folder:
// - a target that is itself a link (symbolic link, junction, mount point) is refused;
// - every folder is opened relative to the folder above it, never through a path, and
//   without following a reparse point; a symbolic link or junction inside is removed as
//   a link, a volume mount point or any other reparse point is left alone;
// - every folder from the target down to the one being emptied is held open without
//   letting anyone delete or rename it, so no folder on the way can be swapped for a link
//   while the clean works below it;
// - each entry is opened relative to its folder right before it goes, and deleted through
//   that very handle.
// Unlike the POSIX side it does not refuse a target the user does not own: Windows's own
// folders (C:\Windows\Temp, Prefetch) belong to the system, and their access lists decide
// what the user may delete.
class CleanTree final {
public:
    using Progress = std::function<void(const CleanProgress&)>;
    using Cancel = std::function<bool()>;

    explicit CleanTree(const std::wstring& path);
    ~CleanTree();
    CleanTree(const CleanTree&) = delete;
    CleanTree& operator=(const CleanTree&) = delete;

    // Why the target must not be cleaned; empty when it may be, or is missing.
    const std::wstring& refusal() const;
    bool exists() const;
    // Where the target really is (links above it resolved); empty when missing.
    const std::wstring& real_path() const;

    // What clean would remove right now: files and links, folders that would end up
    // empty, and their bytes. `parts` are folders below the target, "\" or "/" between
    // steps, "*" for every sub-folder; empty means the whole target.
    CleanCounts measure(const std::vector<std::wstring>& parts, const Cancel& cancel = {}) const;

    // Lists every entry once, top-down, and removes them in that order (a folder only when
    // empty at its turn), then removes each direct sub-folder of every location with what
    // is left in it. The target itself stays. What cannot be removed stays uncounted and is
    // listed in `left_behind`, except a folder that stayed only for what it holds.
    CleanCounts clean(const std::vector<std::wstring>& parts, const Progress& progress, const Cancel& cancel,
                      bool* cancelled = nullptr);

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace korvane::win32
