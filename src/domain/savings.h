#pragma once

#include "domain/task_type.h"

#include <array>
#include <cstdint>

namespace korvane {

// Only these operations free space in the sense of the dashboard's "Total Space Saved".
inline constexpr std::array<TaskType, 3> SAVINGS_TASK_TYPES{TaskType::VIDEO_COMPRESS, TaskType::IMAGE_COMPRESS,
                                                            TaskType::DUPLICATE_FILES};

bool counts_towards_savings(TaskType type);
std::int64_t savings_bytes(TaskType type, std::int64_t amount);

} // namespace korvane
