#pragma once

#include "domain/entities/media_info.h"
#include "domain/entities/media_quality_option.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

// One download as the user asked for it, carried from a Download Center tab or the command
// line down to the queue: the analysed item (its qualities are what was offered), the
// quality picked among them, and where it goes.
struct DownloadRequest {
    MediaInfo item;
    MediaQualityOption quality;
    // Empty: the stored download folder.
    QString output_folder;
    // Entries of a playlist share its address and title, and its folder.
    std::optional<QString> playlist_id;
    std::optional<QString> playlist_title;
};

// What became of one or more requests.
struct DownloadRequestOutcome {
    // The queued tasks, in order.
    QStringList task_ids;
    // Videos the media library already holds a file of: not downloaded again.
    int already_in_library = 0;
    // Where the downloads go.
    QString folder;
    // Things the user should know that did not stop the queueing ("1080p requires FFmpeg
    // ... Using progressive 720p instead.").
    QStringList notices;
    // Why nothing was queued; empty when the request was handled (queued or skipped).
    QString refusal;
};

} // namespace korvane
