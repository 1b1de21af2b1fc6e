/*
 * Holds one task as plain data, with optionals for what may not be set, and works out from the
 * status and the token whether it can be resumed.
 */
#pragma once

#include "domain/json_map.h"
#include "domain/task_type.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace korvane {

struct Task {
    std::optional<std::int64_t> id;
    TaskType task_type = TaskType::DUPLICATE_FILES;
    TaskStatus status = TaskStatus::PENDING;
    QString title;
    JsonMap payload = empty_json_map();
    double progress = 0.0;
    JsonMap progress_data = empty_json_map();
    std::optional<QDateTime> created_at;
    std::optional<QDateTime> started_at;
    std::optional<QDateTime> completed_at;
    std::optional<QString> error_message;
    std::optional<QString> resume_token;

    // RUNNING counts as well as PAUSED, but either needs a token that is set and not empty.
    bool is_resumable() const
    {
        return (status == TaskStatus::PAUSED || status == TaskStatus::RUNNING) && resume_token.has_value()
               && !resume_token->isEmpty();
    }
};

} // namespace korvane
