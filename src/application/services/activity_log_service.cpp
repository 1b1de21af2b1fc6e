/*
 * Forwards each message and its context to the log repository under a fixed level; the repository
 * is held by reference and must outlive the service.
 */
#include "application/services/activity_log_service.h"

#include "domain/ports/i_log_repository.h"

namespace korvane {

ActivityLogService::ActivityLogService(ILogRepository& log_repo) : _log_repo(log_repo) {}

void ActivityLogService::info(const QString& message, const JsonMap& context)
{
    _log_repo.log(QStringLiteral("INFO"), message, context);
}

void ActivityLogService::error(const QString& message, const JsonMap& context)
{
    _log_repo.log(QStringLiteral("ERROR"), message, context);
}

} // namespace korvane
