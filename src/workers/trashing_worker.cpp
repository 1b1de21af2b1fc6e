/*
 * Builds the callback a deleting service calls between files: false stops the run after a cancel,
 * true lets it continue once the progress record is sent.
 */
#include "workers/trashing_worker.h"

namespace korvane {

RecycleStep TrashingWorker::trash_step()
{
    return [this](int done, int total, const QString& next) {
        if (is_cancelled())
            return false;
        ProgressRecord record;
        record["current"] = done;
        record["total"] = total;
        record["name"] = next.toStdString();
        record["percent"] = total > 0 ? static_cast<double>(done) / total * 100.0 : 0.0;
        record["status"] = "Deleting";
        report_progress(record);
        return true;
    };
}

} // namespace korvane
