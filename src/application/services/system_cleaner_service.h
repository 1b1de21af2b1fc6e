#pragma once

#include "domain/entities/cleaner_records.h"
#include "domain/progress_record.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

namespace korvane::platform {
class CleanRoot;
}

namespace korvane {

// Empties the system's temporary and cache folders and the recycle bin, permanently, and
// says how much space that freed. It removes only what a preview of the same targets lists
// at that moment, and nothing outside them (see platform::CleanRoot). Runs on the calling
// thread (a worker's).
class SystemCleanerService final {
public:
    using ProgressCallback = std::function<void(const ProgressRecord&)>;
    using CancelCheck = std::function<bool()>;

    // `program_folders`: where the program keeps its own files (its database, its
    // documents folder). No target may be, hold or lie inside one of them.
    explicit SystemCleanerService(QStringList program_folders = {});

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

    // A folder a clean must keep clear of, and whether a target may lie inside it (the
    // home folder: the caches are there).
    struct KeptFolder {
        QString path;
        QString name;
        bool may_hold_targets = false;
    };
    // How `folder` stands to the first kept folder it is, holds or lies inside (as
    // allowed), e.g. "is the Documents folder (/home/ann/Documents)"; empty when clear.
    static QString placement(const QString& folder, const QVector<KeptFolder>& kept);

private:
    // The real paths of every folder target this system has and of `targets`: the folders
    // no target may hold.
    QStringList guarded_paths(const QVector<CleanTarget>& targets) const;
    // The program's folders, the home folder and the user's own folders, as they really are.
    QVector<KeptFolder> kept_folders() const;
    // Why `target` must not be cleaned because of where it is or where the environment
    // pointed it; empty when it may be.
    QString placement_refusal(const CleanTarget& target, const QString& real_path,
                              const QVector<KeptFolder>& kept) const;

    // Opens a folder target (none for the recycle bin) once it has been vetted; throws
    // UserError with the reason when it is refused.
    std::unique_ptr<platform::CleanRoot> open_target(const CleanTarget& target, const QStringList& guarded,
                                                     const QVector<KeptFolder>& kept) const;

    QStringList _program_folders;
};

} // namespace korvane
