/*
 * Runs one duplicate scan: execute() gives the service the stored inputs, a callback that turns
 * its counts into progress records, and cancel_check() for stopping early.
 */
#include "workers/duplicate_scan_worker.h"

#include "application/services/duplicate_detection_service.h"

namespace korvane {

DuplicateScanWorker::DuplicateScanWorker(QStringList sources, QVector<DuplicateFileCategory> categories,
                                         QStringList excluded_folders, bool use_perceptual, int resume_index,
                                         QObject* parent)
    : BaseWorker(parent)
    , _sources(std::move(sources))
    , _categories(std::move(categories))
    , _excluded_folders(std::move(excluded_folders))
    , _use_perceptual(use_perceptual)
    , _resume_index(resume_index)
{
}

QVariant DuplicateScanWorker::execute()
{
    DuplicateDetectionService service(_excluded_folders, _sources);
    const auto progress = [this](int current, int total, const QString& name, const QString& folder) {
        ProgressRecord record;
        record["current"] = current;
        // Position and total each go out under two keys with the same value; keep the pairs equal
        // when changing either.
        record["current_index"] = current;
        record["total"] = total;
        record["total_files"] = total;
        record["name"] = name.toStdString();
        record["current_folder"] = folder.toStdString();
        // The cast keeps the division from truncating: 3 of 8 gives 37.5, not 0. A total of 0
        // reports 0 instead of dividing by zero.
        record["percent"] = total > 0 ? static_cast<double>(current) / total * 100.0 : 0.0;
        record["status"] = "Scanning";
        report_progress(record);
    };
    const DuplicateScanResult result =
        service.find_duplicates(_sources, _categories, _use_perceptual, _resume_index, progress, cancel_check());
    return QVariant::fromValue(result);
}

} // namespace korvane
