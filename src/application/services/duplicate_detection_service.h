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

    QString select_keep_file(const DuplicateGroup& group, DuplicateKeepStrategy strategy) const;
    QStringList paths_to_delete_for_group(const DuplicateGroup& group, DuplicateKeepStrategy strategy) const;
    // `step` is asked before each file (see RecycleStep) and may stop the run.
    DuplicateDeleteResult delete_paths(const QStringList& paths, const RecycleStep& step = {}) const;
    DuplicateDeleteResult delete_all_duplicates(const QVector<DuplicateGroup>& groups,
                                                DuplicateKeepStrategy strategy = DuplicateKeepStrategy::OLDEST,
                                                const RecycleStep& step = {}) const;

    const QStringList& source_roots() const { return _source_roots; }

private:
    QStringList _excluded_folders;
    QStringList _source_roots;
};

} // namespace korvane
