#include "workers/duplicate_delete_worker.h"

#include "application/services/duplicate_detection_service.h"

namespace korvane {

DuplicateDeleteWorker::DuplicateDeleteWorker(QStringList paths, QObject* parent)
    : TrashingWorker(parent), _paths(std::move(paths))
{
}

QVariant DuplicateDeleteWorker::execute()
{
    const DuplicateDetectionService service;
    return QVariant::fromValue(service.delete_paths(_paths, trash_step()));
}

} // namespace korvane
