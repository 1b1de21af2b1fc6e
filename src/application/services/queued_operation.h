#pragma once

#include "domain/entities/task.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>

namespace korvane {

class BaseWorker;

// One entry of the operation queue.
struct QueuedOperation {
    Task task;
    // Called once, when the operation starts; the manager owns what it returns.
    std::function<BaseWorker*()> worker_factory;
    std::function<void(const QVariant&)> on_finished;
    std::function<void(const QString&)> on_error;
    std::optional<std::int64_t> operation_id;
};

} // namespace korvane
