#pragma once

#include "domain/json_map.h"

#include <QString>

namespace korvane {

class ILogRepository;

// The application log as the pages may write it: what the user did and what went wrong,
// in the levels the log store keeps. GUI thread only.
class ActivityLogService final {
public:
    explicit ActivityLogService(ILogRepository& log_repo);

    void info(const QString& message, const JsonMap& context = JsonMap());
    void error(const QString& message, const JsonMap& context = JsonMap());

private:
    ILogRepository& _log_repo;
};

} // namespace korvane
