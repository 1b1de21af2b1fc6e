/*
 * Creates task ids and flattens a download task into the JSON map that describes it to listeners.
 * Each optional field keeps its key even when it has no value, so readers can look up the same
 * keys for every task.
 */
#include "domain/entities/download_task.h"

#include "domain/path_record.h"

#include <QUuid>

namespace korvane {
namespace {

// Null marks an absent value and stays distinct from a text that is present but empty.
JsonMap optional_text(const std::optional<QString>& value)
{
    return value ? JsonMap(value->toStdString()) : JsonMap(nullptr);
}

} // namespace

// Runs as the default initialiser of a task's id, so a new task gets a fresh one while a copy
// keeps its original's.
QString DownloadTask::new_download_task_id() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

JsonMap to_task_map(const DownloadTask& task)
{
    JsonMap map = JsonMap::object();
    map["id"] = task.id.toStdString();
    map["title"] = task.title.toStdString();
    map["url"] = task.url.toStdString();
    map["platform"] = task.platform.toStdString();
    map["media_type"] = to_text(task.media_type).toStdString();
    map["format_id"] = optional_text(task.format_id);
    map["output_folder"] = path_record(task.output_folder);
    map["thumbnail_url"] = task.thumbnail_url.toStdString();
    map["status"] = to_text(task.status).toStdString();
    map["progress"] = task.progress;
    map["downloaded_bytes"] = task.downloaded_bytes;
    map["total_bytes"] = task.total_bytes;
    map["speed"] = task.speed.toStdString();
    map["eta"] = task.eta.toStdString();
    map["error_message"] = optional_text(task.error_message);
    map["retry_count"] = task.retry_count;
    map["playlist_id"] = optional_text(task.playlist_id);
    map["playlist_title"] = optional_text(task.playlist_title);
    // The path is dereferenced only when present; otherwise the key holds null.
    map["filepath"] = task.filepath ? JsonMap(path_record(*task.filepath)) : JsonMap();
    map["quality_label"] = task.quality_label.toStdString();
    return map;
}

} // namespace korvane
