/*
 * Describes one recorded task run with its outcome figures. The id and creation time start unset,
 * so whoever builds an entry must supply the time.
 */
#pragma once

#include "domain/json_map.h"
#include "domain/task_type.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace korvane {

struct HistoryEntry {
    std::optional<std::int64_t> id;
    TaskType task_type = TaskType::DUPLICATE_FILES;
    QString title;
    QString summary;
    JsonMap details = empty_json_map();
    QDateTime created_at;
    double duration_seconds = 0.0;
    std::int64_t files_processed = 0;
    std::int64_t bytes_saved = 0;
};

} // namespace korvane
