/*
 * Scans the sources and, if asked, moves what was found in the same run. Both steps share one
 * service, one progress callback and one cancel check, and their outcome is merged into a single
 * result.
 */
#include "workers/small_images_scan_worker.h"

#include "application/services/small_images_service.h"
#include "domain/entities/small_image_records.h"

#include <QElapsedTimer>

namespace korvane {

SmallImagesScanWorker::SmallImagesScanWorker(QStringList sources, int max_width, int max_height, QString destination,
                                             QStringList excluded_folders, int resume_index, bool move_after_scan,
                                             QObject* parent)
    : BaseWorker(parent)
    , _sources(std::move(sources))
    , _max_width(max_width)
    , _max_height(max_height)
    , _destination(std::move(destination))
    , _excluded_folders(std::move(excluded_folders))
    , _resume_index(resume_index)
    , _move_after_scan(move_after_scan)
{
}

QVariant SmallImagesScanWorker::execute()
{
    QElapsedTimer clock;
    clock.start();
    const SmallImagesService service(_excluded_folders);
    const auto forward = [this](const ProgressRecord& record) { report_progress(record); };
    // The binding is not const, so the lists in scan can be moved into the result below.
    auto [scan, walked] =
        service.scan(_sources, _max_width, _max_height, _destination, _resume_index, forward, cancel_check());
    Q_UNUSED(walked)
    SmallImagesRunResult result;
    result.files_found = scan.total_found;
    // When no move runs, files_moved and errors keep their default values.
    if (_move_after_scan && !scan.entries.isEmpty()) {
        // The move covers every entry found, whatever position the scan resumed from.
        const SmallImageMoveResult moved = service.move_images(scan.entries, _destination, 0, forward, cancel_check());
        result.files_moved = moved.moved;
        result.errors = moved.errors;
    }
    // Must stay after the move step, which still works on scan.entries.
    result.entries = std::move(scan.entries);
    result.unreadable = std::move(scan.unreadable);
    // One clock covers the scan and the move together.
    result.duration = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return QVariant::fromValue(result);
}

} // namespace korvane
