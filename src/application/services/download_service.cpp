#include "application/services/download_service.h"

#include "infrastructure/ytdlp/ytdlp_engine.h"

namespace korvane {

DownloadService::DownloadService() : _engine(std::make_shared<const YtDlpEngine>()) {}

DownloadService::DownloadService(std::shared_ptr<const YtDlpEngine> engine) : _engine(std::move(engine))
{
    if (!_engine)
        _engine = std::make_shared<const YtDlpEngine>();
}

DownloadService::~DownloadService() = default;

void DownloadService::set_cancel_check(FlagCheck cancel_check) { _cancel_check = std::move(cancel_check); }

MediaInfo DownloadService::analyze_single(const QString& url) const
{
    return _engine->analyze(url, false, _cancel_check);
}

MediaInfo DownloadService::analyze_playlist(const QString& url) const
{
    return _engine->analyze(url, true, _cancel_check);
}

MediaInfo DownloadService::analyze_universal(const QString& url) const
{
    return _engine->analyze(url, false, _cancel_check);
}

QString DownloadService::get_playable_url(const QString& url, bool audio_only) const
{
    return _engine->get_playable_url(url, audio_only, _cancel_check);
}

QString DownloadService::detect_platform(const QString& url) const
{
    return _engine->analyze(url, false, _cancel_check).platform;
}

} // namespace korvane
