/*
 * Previews or runs an organize pass over the stored sources. A preview returns early, without
 * progress or timing. In a real run the progress callback doubles as the pause point, because it
 * blocks in wait_if_paused() before it reports.
 */
#include "workers/file_organizer_worker.h"

#include "application/runtime/item_progress.h"
#include "application/services/file_organizer_service.h"

#include <QElapsedTimer>

#include <utility>

namespace korvane {

FileOrganizerWorker::FileOrganizerWorker(QStringList sources, QString destination, QVector<FileCategory> categories,
                                         QStringList excluded, int resume_index, bool preview_only, QObject* parent)
    : BaseWorker(parent)
    , _sources(std::move(sources))
    , _destination(std::move(destination))
    , _categories(std::move(categories))
    , _excluded(std::move(excluded))
    , _resume_index(resume_index)
    , _preview_only(preview_only)
{
}

QVariant FileOrganizerWorker::execute()
{
    const FileOrganizerService service(_excluded);
    // The resume position is not passed on here, so it has no effect on a preview.
    if (_preview_only)
        return QVariant::fromValue(service.preview(_sources, _destination, _categories, cancel_check()));

    const auto progress = [this](int current, int total, const QString& name) {
        // A paused run holds here, between two files; a cancel meanwhile sends nothing.
        if (wait_if_paused())
            return;
        report_progress(item_progress(current, total, name));
    };
    QElapsedTimer timer;
    timer.start();
    OrganizeRunResult result =
        service.organize(_sources, _destination, _categories, _resume_index, progress, cancel_check());
    // Time held in the callback during a pause counts too. The value is in seconds: 2,500,000,000
    // ns becomes 2.5.
    result.duration = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return QVariant::fromValue(result);
}

} // namespace korvane
