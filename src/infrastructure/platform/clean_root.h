#pragma once

#include "domain/entities/cleaner_records.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace korvane::platform {

// An entry a clean meant to remove and could not, with the system's reason.
struct LeftBehind {
    QString path;
    QString reason;
};

// Counts of what a clean removes, or removed, and what it had to leave.
struct CleanTally {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::int64_t folders = 0;
    // The first LEFT_BEHIND_LISTED entries that stayed; any more are only counted.
    QVector<LeftBehind> left_behind;
    std::int64_t left_behind_unlisted = 0;
};

inline constexpr int LEFT_BEHIND_LISTED = 50;

// Names as the file system hands them over: bytes here, UTF-16 on Windows.
#ifdef _WIN32
using NativeText = std::wstring_view;
#else
using NativeText = std::string_view;
#endif

inline QString from_native(NativeText text)
{
#ifdef _WIN32
    return QString::fromWCharArray(text.data(), static_cast<int>(text.size()));
#else
    return QFile::decodeName(QByteArray::fromRawData(text.data(), static_cast<int>(text.size())));
#endif
}

// One entry about to be handled by a clean: where it is and how far the clean has got.
// A clean passes one per entry, hundreds of thousands a second, so the names stay in the
// file system's form and become text only for the few steps someone shows; they are valid
// during the call only.
struct CleanStep {
    NativeText native_folder;
    NativeText native_name;
    std::int64_t done = 0;
    std::int64_t total = 0;

    QString folder() const { return from_native(native_folder); }
    QString name() const { return from_native(native_name); }
};

// A target folder of the system cleaner, held open from the moment it is checked, and
// the only way the cleaner removes anything. Whatever happens in the tree while it works,
// it removes nothing outside the folder:
// - a target that is itself a link, or that the user does not own, is refused (a shared
//   temporary folder with the sticky bit may be owned by the system when only the user's
//   own entries are taken from it);
// - no walk follows a link (links inside are removed as links) or enters another mount;
// - every removal is made relative to folders opened one step at a time without following
//   links, and right before it the whole chain from the target down is checked to still
//   be where it was, so a folder swapped for a link mid-run leads nowhere;
// - sockets, pipes and devices are never removed.
// Created and used on one thread (a worker's). The Windows build has its own
// implementation of this class.
class CleanRoot final {
public:
    using StepCallback = std::function<void(const CleanStep&)>;
    using CancelCheck = std::function<bool()>;

    // Throws UserError when the target is refused. A missing target is not an error.
    CleanRoot(const QString& path, CleanFilter filter);
    ~CleanRoot();
    CleanRoot(const CleanRoot&) = delete;
    CleanRoot& operator=(const CleanRoot&) = delete;

    bool exists() const;
    // Where the target really is, links on the way resolved; empty when it is missing.
    QString real_path() const;

    // What clean would remove right now, were nothing to fail: files and links, folders
    // that would end up empty, and the bytes this frees (a file with other hard links
    // outside frees nothing). `parts` as in CleanTarget.
    CleanTally measure(const QStringList& parts, const CancelCheck& cancel = {}) const;

    // Lists the entries once, top-down, and removes them in that order (a folder only
    // when empty at its turn), then sweeps each direct sub-folder of every emptied folder
    // bottom-up. The target folder itself stays. Entries that cannot be removed stay, are
    // not counted and are listed in `left_behind` (a folder that stayed only because
    // something in it did is not). `cancelled` is set when the cancel check stopped it.
    CleanTally clean(const QStringList& parts, const StepCallback& step, const CancelCheck& cancel,
                     bool* cancelled = nullptr);

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace korvane::platform
