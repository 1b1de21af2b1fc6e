#include "workers/duplicate_delete_all_worker.h"

#include "application/services/duplicate_detection_service.h"

namespace korvane {

DuplicateDeleteAllWorker::DuplicateDeleteAllWorker(QVector<DuplicateGroup> groups, QObject* parent)
    : TrashingWorker(parent), _groups(std::move(groups))
{
}

QVariant DuplicateDeleteAllWorker::execute()
{
    // Without source roots: the oldest copy of each group stays.
    const DuplicateDetectionService service;
    return QVariant::fromValue(service.delete_all_duplicates(_groups, DuplicateKeepStrategy::OLDEST, trash_step()));
}

} // namespace korvane
