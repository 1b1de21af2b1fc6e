/*
 * Abstract interface for writing log records and reading them back as JSON maps, with separate
 * calls for completed tasks, cancelled tasks and errors.
 */
#pragma once

#include "domain/json_map.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace korvane {

class ILogRepository {
public:
    virtual ~ILogRepository() = default;
    // The default JsonMap() is JSON null, not the empty object of empty_json_map(), so an
    // implementation must accept null here.
    virtual void log(const QString& level, const QString& message, const JsonMap& context = JsonMap()) = 0;
    virtual void log_task_completed(const QString& task_type, const QString& message, double elapsed_seconds = 0,
                                    std::int64_t bytes_saved = 0, std::int64_t files_processed = 0,
                                    const JsonMap& extra = JsonMap()) = 0;
    virtual void log_task_cancelled(const QString& task_type, const QString& message,
                                    const JsonMap& extra = JsonMap()) = 0;
    virtual void log_error(const QString& message, const JsonMap& context = JsonMap()) = 0;
    virtual std::vector<JsonMap> list_recent(int limit = 200) const = 0;
};

} // namespace korvane
