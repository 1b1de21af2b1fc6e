#pragma once

#include "domain/entities/download_records.h"
#include "domain/entities/media_info.h"

#include <QString>

#include <memory>
#include <mutex>

namespace korvane {

class YtDlpEngine;

// The application's front of the extraction engine for analysis and playback. Holds one
// engine; calls block, so they belong on worker threads, and may come from several threads.
class DownloadService final {
public:
    // Makes its own engine at the first call that needs it, so that a service can be held
    // (by the media library, from start-up) while yt-dlp is missing: that call throws the
    // engine's "yt-dlp is not available..." error, and a later one tries again.
    DownloadService();
    // Uses the given engine; a null pointer means the service makes its own.
    explicit DownloadService(std::shared_ptr<const YtDlpEngine> engine);
    ~DownloadService();

    DownloadService(const DownloadService&) = delete;
    DownloadService& operator=(const DownloadService&) = delete;

    MediaInfo analyze_single(const QString& url) const;
    MediaInfo analyze_playlist(const QString& url) const;
    // The same as analyze_single: the engine tells a playlist page from a single item itself.
    MediaInfo analyze_universal(const QString& url) const;
    QString get_playable_url(const QString& url, bool audio_only = false) const;
    QString detect_platform(const QString& url) const;

    // Throws as the first call does when the engine cannot be made.
    const YtDlpEngine& engine() const;

    // Polled by every engine call of this service; lets a closing program end the engine's
    // process instead of waiting for it. Set before the calls, from the calling thread.
    void set_cancel_check(FlagCheck cancel_check);

private:
    mutable std::mutex _engine_mutex;
    mutable std::shared_ptr<const YtDlpEngine> _engine;
    FlagCheck _cancel_check;
};

} // namespace korvane
