#include "workers/update_check_worker.h"

#include <stdexcept>
#include <utility>

namespace korvane {

UpdateCheckWorker::UpdateCheckWorker(UpdateApiClient client, QString current_version, QObject* parent)
    : BaseWorker(parent), _client(std::move(client)), _current_version(std::move(current_version))
{
}

QVariant UpdateCheckWorker::execute()
{
    const std::optional<LatestUpdateInfo> latest = _client.fetch_latest(cancel_check());
    if (!latest)
        throw std::runtime_error("The update check failed.");
    return QVariant::fromValue(UpdateCheckResult{_current_version, latest->version, latest->update_file});
}

} // namespace korvane
