/*
 * Decides by a search of one fixed list whether a task type counts as savings, and zeroes the
 * amount otherwise.
 */
#include "domain/savings.h"

#include <algorithm>

namespace korvane {

bool counts_towards_savings(TaskType type)
{
    return std::find(SAVINGS_TASK_TYPES.begin(), SAVINGS_TASK_TYPES.end(), type) != SAVINGS_TASK_TYPES.end();
}

std::int64_t savings_bytes(TaskType type, std::int64_t amount) { return counts_towards_savings(type) ? amount : 0; }

} // namespace korvane
