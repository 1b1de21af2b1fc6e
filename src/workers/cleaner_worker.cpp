/*
 * Runs the cleaning service on the worker's thread, with targets and folders held since
 * construction, and packs the outcome into the variant for finished_ok.
 */
#include "workers/cleaner_worker.h"

#include "application/services/system_cleaner_service.h"

#include <utility>

namespace korvane {

CleanerWorker::CleanerWorker(QVector<CleanTarget> targets, QStringList program_folders, bool preview_only,
                             QObject* parent)
    : BaseWorker(parent)
    , _targets(std::move(targets))
    , _program_folders(std::move(program_folders))
    , _preview_only(preview_only)
{
}

QVariant CleanerWorker::execute()
{
    const SystemCleanerService service(_program_folders);
    // A preview is given neither progress callback nor cancel check; only a real clean gets both.
    if (_preview_only)
        return QVariant::fromValue(service.preview(_targets));
    const auto forward = [this](const ProgressRecord& record) { report_progress(record); };
    const CleanResult result = service.clean(_targets, forward, cancel_check());
    CleanRunResult run;
    run.freed = result.freed_bytes;
    run.deleted_files = result.deleted_files;
    run.deleted_folders = result.deleted_folders;
    run.errors = result.errors;
    // Lines "a" and "b" become one text with a single break between them; no lines give an empty
    // text.
    run.report = result.report_lines.join(QLatin1Char('\n'));
    run.duration = result.elapsed_seconds;
    return QVariant::fromValue(run);
}

} // namespace korvane
