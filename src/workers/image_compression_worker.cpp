/*
 * Estimates or runs a batch compression with the stored settings. A preview returns before the
 * clock starts; a real run hands compress_batch hooks for progress, for cancellation and for
 * holding while paused.
 */
#include "workers/image_compression_worker.h"

#include "application/services/image_compression_service.h"

#include <QElapsedTimer>

namespace korvane {

ImageCompressionWorker::ImageCompressionWorker(QStringList sources, QString output_folder, AppSettings settings,
                                               QStringList excluded_folders, int resume_index, bool preview_only,
                                               QObject* parent)
    : BaseWorker(parent)
    , _sources(std::move(sources))
    , _output_folder(std::move(output_folder))
    , _settings(std::move(settings))
    , _excluded_folders(std::move(excluded_folders))
    , _resume_index(resume_index)
    , _preview_only(preview_only)
{
}

QVariant ImageCompressionWorker::execute()
{
    const ImageCompressionService service(_excluded_folders, _settings);
    if (_preview_only)
        return QVariant::fromValue(service.preview(_sources, _output_folder, cancel_check()));

    QElapsedTimer clock;
    clock.start();
    ImageCompressBatchResult outcome = service.compress_batch(
        _sources, _output_folder, _resume_index,
        [this](const ProgressRecord& record) {
            // wait_if_paused() blocks first and returns true after a cancel, so the record is
            // dropped then.
            if (!wait_if_paused())
                report_progress(record);
        },
        cancel_check(), [this] { return wait_if_paused(); });
    // Read once the batch has returned, so pauses are part of the duration; 1,500,000,000 ns
    // becomes 1.5 seconds.
    outcome.duration = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return QVariant::fromValue(outcome);
}

} // namespace korvane
