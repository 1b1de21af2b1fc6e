#pragma once

#include "domain/ports/i_log_repository.h"

#include "domain/json_map.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace korvane {

class DatabaseConnection;

// The application log (logs table). Levels written by the program are "INFO",
// "WARNING" and "ERROR".
class LogRepository final : public ILogRepository {
public:
    explicit LogRepository(std::shared_ptr<DatabaseConnection> db);

    void log(const QString& level, const QString& message, const JsonMap& context = JsonMap()) override;
    // INFO with the context {"event": "task_completed", "task_type", "elapsed_seconds",
    // "bytes_saved", "files_processed", then the extra members}.
    void log_task_completed(const QString& task_type, const QString& message, double elapsed_seconds = 0,
                            std::int64_t bytes_saved = 0, std::int64_t files_processed = 0,
                            const JsonMap& extra = JsonMap()) override;
    // WARNING with the context {"event": "task_cancelled", "task_type", then the extra members}.
    void log_task_cancelled(const QString& task_type, const QString& message,
                            const JsonMap& extra = JsonMap()) override;
    // ERROR with the context {"event": "error", then the context members}.
    void log_error(const QString& message, const JsonMap& context = JsonMap()) override;
    // Newest created_at first, one map per row.
    std::vector<JsonMap> list_recent(int limit = 200) const override;

private:
    std::shared_ptr<DatabaseConnection> _db;
};

} // namespace korvane
