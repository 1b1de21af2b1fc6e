#pragma once

#include "domain/entities/app_settings.h"
#include "domain/entities/download_records.h"
#include "domain/entities/media_info.h"
#include "domain/media_download_type.h"

#include <QString>

#include <chrono>
#include <optional>

namespace korvane {

// The one gateway to the yt-dlp executable. Every call runs its own yt-dlp process and
// blocks the calling thread until it ends; the object holds only the executable's path,
// so one engine may serve several threads at once. Failures are thrown as exceptions whose
// texts are meant for the user; a cancelled download throws DownloadCancelledError.
class YtDlpEngine final {
public:
    // Analysis and stream resolution give up on a site that never answers.
    static constexpr std::chrono::seconds INFO_TIMEOUT{600};

    // Finds yt-dlp beside the program or on PATH; throws UserError
    // "yt-dlp is not available. Reinstall the application dependencies." when there is none.
    YtDlpEngine();

    // Reads the media behind the URL without downloading. `cancel_check` only lets a
    // closing program end the analysis early; the result is then an error.
    MediaInfo analyze(const QString& url, bool playlist = false, const FlagCheck& cancel_check = {}) const;

    // Downloads one URL into `output_dir` (else the settings' download folder), then finds
    // the produced file, makes a video editor-ready and gives it its short name. While
    // `pause_check` answers true the whole engine process tree is stopped; `cancel_check`
    // ends it (DownloadCancelledError). `progress_hook` is called on this thread.
    // The download is made in a staging folder of its own (download_staging) and moved to
    // a free name in the target folder once complete. A cancelled download leaves nothing.
    // A failed one leaves nothing either, unless it has a `partial_key`: then its partial
    // file stays for the next attempt with the same key, which continues it, and the caller
    // discards it (download_staging::discard) once no attempt will follow. A keyed download
    // cancelled while `keep_check` answers true is stopped to be continued by a later run
    // of the program: its partial file stays, marked so (download_staging::keep_for_later).
    DownloadResultMap download(const QString& url, const AppSettings& settings, MediaDownloadType media_type,
                               const std::optional<QString>& format_selector = std::nullopt,
                               const std::optional<QString>& output_dir = std::nullopt,
                               const DownloadProgressCallback& progress_hook = {}, const FlagCheck& cancel_check = {},
                               const FlagCheck& pause_check = {}, const QString& partial_key = QString(),
                               const FlagCheck& keep_check = {}) const;

    // A direct stream address the player can open.
    QString get_playable_url(const QString& url, bool audio_only = false, const FlagCheck& cancel_check = {}) const;

    const QString& program() const { return _program; }

private:
    QString _program;
};

} // namespace korvane
