#pragma once

#include "domain/entities/duplicate_group.h"
#include "infrastructure/filesystem/delete_service.h"
#include "infrastructure/filesystem/file_categories.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace korvane {

// Finds files with identical content, and images that look the same, in the chosen
// sources, and moves the unwanted copies to the recycle bin. Runs on the calling thread
// (a worker's); holds nothing between calls but its excluded folders and source roots.
class DuplicateDetectionService final {
public:
    using ProgressCallback =
        std::function<void(int current, int total, const QString& file_name, const QString& folder)>;

    explicit DuplicateDetectionService(QStringList excluded_folders = {}, const QStringList& source_roots = {});

    // The groups among the files of the sources (exact groups first, then perceptual
    // ones), and the index to resume from: the number of files after a full run, the
    // position of the first unprocessed file after a cancel.
    DuplicateScanResult find_duplicates(const QStringList& sources, const QVector<DuplicateFileCategory>& categories,
                                        bool use_perceptual = true, int resume_index = 0,
                                        const ProgressCallback& progress_callback = {},
                                        const std::function<bool()>& cancel_check = {});

    // The copy a rule keeps (see duplicate_keep_rules.h), with this service's source roots
    // for ORIGINAL_FOLDER.
    QString select_keep_file(const DuplicateGroup& group, DuplicateKeepStrategy strategy) const;
    QStringList paths_to_delete_for_group(const DuplicateGroup& group, DuplicateKeepStrategy strategy) const;

    // Moves the `selected` members of `groups` to the trash, each group only once what it
    // keeps has been looked at again: every copy left unselected must still be there with
    // the size it had (and, of exact copies, the same first and last bytes), or nothing of
    // that group goes, and the result says why. Groups that share a file (a picture with
    // copies and look-alikes) are decided together: a copy may go for a better look-alike
    // that stays. A group with every copy selected is refused: one must stay. Paths of no
    // group are left alone. `step` is asked before each file (see RecycleStep) and may
    // stop the run.
    DuplicateDeleteResult delete_selected(const QVector<DuplicateGroup>& groups, const QStringList& selected,
                                          const RecycleStep& step = {}) const;
    // delete_selected of what the rule marks (duplicates_to_select): every exact copy but
    // one, and look-alikes only when asked.
    DuplicateDeleteResult delete_all_duplicates(const QVector<DuplicateGroup>& groups,
                                                DuplicateKeepStrategy strategy = DuplicateKeepStrategy::BEST,
                                                bool include_lookalikes = false, const RecycleStep& step = {}) const;

    const QStringList& source_roots() const { return _source_roots; }

private:
    QStringList _excluded_folders;
    QStringList _source_roots;
};

} // namespace korvane
