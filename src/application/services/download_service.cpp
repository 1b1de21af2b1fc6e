/*
 * Hands analysis and playback requests to one shared engine, made on first use, and passes the
 * stored cancel check along with each.
 */
#include "application/services/download_service.h"

#include "infrastructure/ytdlp/ytdlp_engine.h"

namespace korvane {

DownloadService::DownloadService() = default;

DownloadService::DownloadService(std::shared_ptr<const YtDlpEngine> engine) : _engine(std::move(engine)) {}

DownloadService::~DownloadService() = default;

const YtDlpEngine& DownloadService::engine() const
{
    // Held only while the engine is looked up or made: simultaneous first calls share one engine,
    // and long requests run outside the lock.
    const std::lock_guard<std::mutex> lock(_engine_mutex);
    if (!_engine)
        _engine = std::make_shared<const YtDlpEngine>();
    // The reference outlives the lock because a set pointer is never replaced.
    return *_engine;
}

void DownloadService::set_cancel_check(FlagCheck cancel_check) { _cancel_check = std::move(cancel_check); }

MediaInfo DownloadService::analyze_single(const QString& url) const
{
    return engine().analyze(url, false, _cancel_check);
}

MediaInfo DownloadService::analyze_playlist(const QString& url) const
{
    return engine().analyze(url, true, _cancel_check);
}

MediaInfo DownloadService::analyze_universal(const QString& url) const
{
    return engine().analyze(url, false, _cancel_check);
}

QString DownloadService::get_playable_url(const QString& url, bool audio_only) const
{
    return engine().get_playable_url(url, audio_only, _cancel_check);
}

QString DownloadService::detect_platform(const QString& url) const
{
    // Costs a full analysis, as analyze_single does, and keeps only the platform.
    return engine().analyze(url, false, _cancel_check).platform;
}

} // namespace korvane
