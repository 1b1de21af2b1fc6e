#pragma once

#include "domain/json_map.h"

#include <QDateTime>

#include <cstdint>
#include <optional>

namespace korvane {

// One resume checkpoint of a task.
struct TaskProgress {
    std::int64_t task_id = 0;
    std::int64_t last_index = 0;
    std::int64_t total_items = 0;
    JsonMap checkpoint_data = empty_json_map();
    std::optional<QDateTime> updated_at;
};

} // namespace korvane
