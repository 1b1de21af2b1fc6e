/*
 * Abstract interface to a record of operations. start() returns the id that complete(), fail() or
 * cancel() takes to end that operation, so the caller must keep it until then. An operation can be
 * started without a task id.
 */
#pragma once

#include "domain/json_map.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvane {

class IOperationsRepository {
public:
    virtual ~IOperationsRepository() = default;
    virtual std::int64_t start(const QString& operation_type, const JsonMap& payload = JsonMap(),
                               std::optional<std::int64_t> task_id = std::nullopt) = 0;
    virtual void complete(std::int64_t operation_id, const JsonMap& result = JsonMap(), double elapsed = 0.0) = 0;
    virtual void fail(std::int64_t operation_id, const QString& error, double elapsed = 0.0) = 0;
    virtual void cancel(std::int64_t operation_id, double elapsed = 0.0) = 0;
    virtual std::vector<JsonMap> list_recent(int limit = 50) const = 0;
};

} // namespace korvane
