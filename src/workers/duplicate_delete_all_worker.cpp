/*
 * Hands the groups and keep rule held since construction to the detection service, which gets its
 * way of trashing files from trash_step().
 */
#include "workers/duplicate_delete_all_worker.h"

#include "application/services/duplicate_detection_service.h"

namespace korvane {

DuplicateDeleteAllWorker::DuplicateDeleteAllWorker(QVector<DuplicateGroup> groups, DuplicateKeepStrategy strategy,
                                                   bool include_lookalikes, QStringList source_roots, QObject* parent)
    : TrashingWorker(parent)
    , _groups(std::move(groups))
    , _strategy(strategy)
    , _include_lookalikes(include_lookalikes)
    , _source_roots(std::move(source_roots))
{
}

QVariant DuplicateDeleteAllWorker::execute()
{
    // Built inside execute(), so the service lives on the worker's thread for this one run.
    const DuplicateDetectionService service({}, _source_roots);
    return QVariant::fromValue(service.delete_all_duplicates(_groups, _strategy, _include_lookalikes, trash_step()));
}

} // namespace korvane
