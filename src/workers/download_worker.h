#pragma once

#include "application/runtime/base_worker.h"
#include "domain/entities/app_settings.h"
#include "domain/media_download_type.h"

#include <QString>

#include <atomic>

#include <optional>

namespace korvane {

// Runs one download through its own engine. progress carries the engine's download
// progress records (coalesced per worker: the last values win, records of another shape
// keep their place); finished_ok carries the download result map; finished_error the
// failure text, "Download cancelled." once cancelled. Pause stops the engine's process
// tree until resume; cancel ends it. Workers of one `partial_key` (a task's attempts)
// continue each other's partial file after a failure (see YtDlpEngine::download).
class DownloadWorker final : public BaseWorker {
    Q_OBJECT

public:
    DownloadWorker(QString url, AppSettings settings, MediaDownloadType media_type,
                   std::optional<QString> format_selector = std::nullopt,
                   std::optional<QString> output_folder = std::nullopt, QObject* parent = nullptr,
                   QString partial_key = QString());

    const QString& url() const { return _url; }
    // Cancels, keeping the partial file for the task's next run (it needs a partial key).
    void stop_for_later() override;

protected:
    QVariant execute() override;

private:
    QString _url;
    // The settings of the moment the download started, kept for its whole run.
    AppSettings _settings;
    MediaDownloadType _media_type;
    std::optional<QString> _format_selector;
    std::optional<QString> _output_folder;
    QString _partial_key;
    std::atomic<bool> _keep_partial{false};
};

} // namespace korvane
