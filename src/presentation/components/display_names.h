#pragma once

#include "domain/media_download_type.h"
#include "domain/task_type.h"

#include <QString>

namespace korvane {

// The names the window shows for the values it stores as identifiers: a tool's name for
// its task type ("Duplicate Files"), a word for a status ("Cancelled"), "Video" or "Audio".
QString task_type_name(TaskType type);
QString task_status_name(TaskStatus status);
QString media_type_name(MediaDownloadType type);

} // namespace korvane
