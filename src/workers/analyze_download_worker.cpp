#include "workers/analyze_download_worker.h"

#include "application/services/download_service.h"

namespace korvane {

AnalyzeDownloadWorker::AnalyzeDownloadWorker(QString url, QString mode, QObject* parent)
    : BaseWorker(parent), _url(std::move(url)), _mode(std::move(mode))
{
}

QVariant AnalyzeDownloadWorker::execute()
{
    // The service and its engine belong to this thread alone; a failure to find yt-dlp
    // surfaces at the first call and so reaches finished_error like any other.
    DownloadService service;
    service.set_cancel_check(cancel_check());
    MediaInfo info;
    if (_mode == QLatin1String("playlist"))
        info = service.analyze_playlist(_url);
    else if (_mode == QLatin1String("universal"))
        info = service.analyze_universal(_url);
    else
        info = service.analyze_single(_url);
    return QVariant::fromValue(info);
}

} // namespace korvane
