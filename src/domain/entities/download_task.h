#pragma once

#include "domain/download_status.h"
#include "domain/json_map.h"
#include "domain/media_download_type.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace korvane {

// One download in the download queue. The queue owns its tasks and hands out copies;
// tasks live in memory only.
struct DownloadTask {
    QString title;
    QString url;
    QString platform;
    MediaDownloadType media_type = MediaDownloadType::VIDEO;
    QString output_folder;
    // The engine's format selector; none means the engine's default for the media type.
    std::optional<QString> format_id;
    QString thumbnail_url;
    DownloadStatus status = DownloadStatus::WAITING;
    // Percent of the current transfer.
    double progress = 0.0;
    std::int64_t downloaded_bytes = 0;
    // Expected size while downloading; the final file size once completed.
    std::int64_t total_bytes = 0;
    QString speed;
    QString eta;
    std::optional<QString> error_message;
    // Automatic retries used.
    int retry_count = 0;
    // Grouping key chosen by whoever added the task (a playlist URL, "watch-{id}" ...).
    std::optional<QString> playlist_id;
    std::optional<QString> playlist_title;
    std::optional<QString> filepath;
    // The quality the user picked, as offered ("720p", "Best available", "Audio Only");
    // empty for tasks queued without one (the media library's).
    QString quality_label;
    // A random UUID in its 36-character form.
    QString id = new_download_task_id();
    QDateTime created_at = QDateTime::currentDateTime();

    static QString new_download_task_id();
};

// The announced form of a task, carried by every queue signal: "id", "title", "url",
// "platform", "media_type", "format_id", "output_folder", "thumbnail_url", "status",
// "progress", "downloaded_bytes", "total_bytes", "speed", "eta", "error_message",
// "retry_count", "playlist_id", "playlist_title", "filepath", "quality_label", in this order; absent
// optional values are null. The creation time is not announced.
JsonMap to_task_map(const DownloadTask& task);

} // namespace korvane
