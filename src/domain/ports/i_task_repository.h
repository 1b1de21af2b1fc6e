/*
 * Abstract interface to stored tasks. create() takes its Task by value, so the caller's copy stays
 * unchanged and the returned one is the record to go on with.
 */
#pragma once

#include "domain/entities/task.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace korvane {

class ITaskRepository {
public:
    virtual ~ITaskRepository() = default;
    virtual Task create(Task task) = 0;
    virtual void update(const Task& task) = 0;
    virtual std::optional<Task> get_by_id(std::int64_t task_id) const = 0;
    virtual std::vector<Task> list_all(std::optional<TaskStatus> status = std::nullopt) const = 0;
    virtual std::vector<Task> list_resumable() const = 0;
    virtual void remove(std::int64_t task_id) = 0;
};

} // namespace korvane
