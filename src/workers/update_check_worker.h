#pragma once

#include "application/runtime/base_worker.h"
#include "infrastructure/updates/update_api_client.h"

#include <QString>

namespace korvane {

// One update check off the GUI thread. finished_ok carries an UpdateCheckResult;
// finished_error means the check failed (the reason is only in the debug log).
class UpdateCheckWorker final : public BaseWorker {
    Q_OBJECT

public:
    UpdateCheckWorker(UpdateApiClient client, QString current_version, QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    UpdateApiClient _client;
    QString _current_version;
};

} // namespace korvane
