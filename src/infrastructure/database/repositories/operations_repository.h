#pragma once

#include "domain/ports/i_operations_repository.h"

#include "domain/json_map.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

class DatabaseConnection;

// The log of operations run by the operation queue (operations table).
class OperationsRepository final : public IOperationsRepository {
public:
    explicit OperationsRepository(std::shared_ptr<DatabaseConnection> db);

    // Inserts a running operation started now; returns its id.
    std::int64_t start(const QString& operation_type, const JsonMap& payload = JsonMap(),
                       std::optional<std::int64_t> task_id = std::nullopt) override;
    void complete(std::int64_t operation_id, const JsonMap& result = JsonMap(), double elapsed = 0.0) override;
    // The result becomes {"error": error}.
    void fail(std::int64_t operation_id, const QString& error, double elapsed = 0.0) override;
    // Leaves the result as it was.
    void cancel(std::int64_t operation_id, double elapsed = 0.0) override;
    // Newest started_at first, one map per row.
    std::vector<JsonMap> list_recent(int limit = 50) const override;

private:
    void finish(std::int64_t operation_id, const char* status, const std::optional<JsonMap>& result, double elapsed);

    std::shared_ptr<DatabaseConnection> _db;
};

} // namespace korvane
