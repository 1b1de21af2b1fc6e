/*
 * Asks the client once for the latest version and pairs the answer with the current one.
 */
#include "workers/update_check_worker.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace korvane {

UpdateCheckWorker::UpdateCheckWorker(UpdateApiClient client, QString current_version, QObject* parent)
    : BaseWorker(parent), _client(std::move(client)), _current_version(std::move(current_version))
{
}

QVariant UpdateCheckWorker::execute()
{
    QString why;
    const std::optional<LatestUpdateInfo> latest = _client.fetch_latest(cancel_check(), &why);
    // A missing answer becomes an exception, with a fallback text so that the error is not empty.
    if (!latest)
        throw std::runtime_error(why.isEmpty() ? std::string("no answer") : why.toStdString());
    return QVariant::fromValue(UpdateCheckResult{_current_version, latest->version, latest->update_file});
}

} // namespace korvane
