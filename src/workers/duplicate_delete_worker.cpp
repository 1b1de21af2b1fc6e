/*
 * Hands the stored groups and selection to a short-lived detection service together with the step
 * from trash_step(), which carries both progress and cancellation into the deletion.
 */
#include "workers/duplicate_delete_worker.h"

#include "application/services/duplicate_detection_service.h"

namespace korvane {

DuplicateDeleteWorker::DuplicateDeleteWorker(QVector<DuplicateGroup> groups, QStringList selected, QObject* parent)
    : TrashingWorker(parent), _groups(std::move(groups)), _selected(std::move(selected))
{
}

QVariant DuplicateDeleteWorker::execute()
{
    const DuplicateDetectionService service;
    return QVariant::fromValue(service.delete_selected(_groups, _selected, trash_step()));
}

} // namespace korvane
