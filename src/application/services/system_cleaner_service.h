#pragma once

#include "domain/entities/cleaner_records.h"
#include "domain/progress_record.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace korvane {

// Empties the system's temporary and cache folders and the recycle bin, permanently, and
// says how much space that freed. It removes only what a preview of the same targets lists
// at that moment, and nothing outside them (see platform::CleanRoot). Runs on the calling
// thread (a worker's).
class SystemCleanerService final {
public:
    using ProgressCallback = std::function<void(const ProgressRecord&)>;
    using CancelCheck = std::function<bool()>;

    SystemCleanerService() = default;

    // This system's targets, all enabled; browser caches only when asked for and present.
    QVector<CleanTarget> get_targets(bool include_browser = false) const;

    // What cleaning the enabled targets would remove right now; removes nothing.
    CleanPreview preview(const QVector<CleanTarget>& targets) const;

    // Cleans the enabled targets in order. A refused or failing target adds
    // "{label}: {error}" to the errors and the next one follows.
    CleanResult clean(const QVector<CleanTarget>& targets, const ProgressCallback& progress_callback = {},
                      const CancelCheck& cancel_check = {}) const;

    // Why a target that really is at `real_path` must not be cleaned, given the home
    // folder and the real paths of the other targets; empty when it may be. A target that
    // holds the home folder or another target would empty far more than it names.
    static QString refusal(const QString& real_path, const QString& home, const QStringList& other_targets);

private:
    // The real paths of every folder target this system has and of `targets`: the folders
    // no target may hold.
    QStringList guarded_paths(const QVector<CleanTarget>& targets) const;
};

} // namespace korvane
