/*
 * Moves a given list of entries and builds the run result from the counts. No scan runs here, so
 * files_found is simply the length of that list.
 */
#include "workers/small_images_move_worker.h"

#include "application/services/small_images_service.h"

#include <QElapsedTimer>

#include <utility>

namespace korvane {

SmallImagesMoveWorker::SmallImagesMoveWorker(QVector<SmallImageEntry> entries, QString destination, QObject* parent)
    : BaseWorker(parent), _entries(std::move(entries)), _destination(std::move(destination))
{
}

QVariant SmallImagesMoveWorker::execute()
{
    QElapsedTimer clock;
    clock.start();
    const SmallImagesService service;
    const auto forward = [this](const ProgressRecord& record) { report_progress(record); };
    const SmallImageMoveResult moved = service.move_images(_entries, _destination, 0, forward, cancel_check());
    SmallImagesRunResult result;
    result.files_found = static_cast<int>(_entries.size());
    result.files_moved = moved.moved;
    result.errors = moved.errors;
    // Copied after move_images has returned, so changes the move made to _entries travel with the
    // result.
    result.entries = _entries;
    result.duration = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return QVariant::fromValue(result);
}

} // namespace korvane
