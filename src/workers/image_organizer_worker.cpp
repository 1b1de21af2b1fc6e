/*
 * Previews or runs an image organize pass, grouped by the stored period. A preview returns before
 * the callback and the clock are set up. In a real run each progress call first waits out a pause,
 * then sends a record that also says where to resume.
 */
#include "workers/image_organizer_worker.h"

#include "application/runtime/item_progress.h"
#include "application/services/image_organizer_service.h"

#include <QElapsedTimer>

#include <utility>

namespace korvane {

ImageOrganizerWorker::ImageOrganizerWorker(QStringList sources, QString destination, OrganizePeriod period,
                                           QStringList excluded, int resume_index, bool preview_only, QObject* parent)
    : BaseWorker(parent)
    , _sources(std::move(sources))
    , _destination(std::move(destination))
    , _period(period)
    , _excluded(std::move(excluded))
    , _resume_index(resume_index)
    , _preview_only(preview_only)
{
}

QVariant ImageOrganizerWorker::execute()
{
    const ImageOrganizerService service(_excluded);
    if (_preview_only)
        return QVariant::fromValue(service.preview(_sources, _destination, _period, cancel_check()));

    const auto progress = [this](int current, int total, const QString& name) {
        if (wait_if_paused())
            return;
        // item_progress() fills the common keys; the resume position is added before sending.
        ProgressRecord record = item_progress(current, total, name);
        // The position a later run would go on from.
        record["resume_index"] = current;
        report_progress(record);
    };
    QElapsedTimer timer;
    timer.start();
    OrganizeRunResult result =
        service.organize(_sources, _destination, _period, _resume_index, progress, cancel_check());
    // Set after organize() returns, so it includes pauses and also covers a cancelled run.
    result.duration = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return QVariant::fromValue(result);
}

} // namespace korvane
