#pragma once

#include "application/runtime/base_worker.h"

namespace korvane {

// Asks the download programs for their versions off the GUI thread (see
// download_tools::report, which keeps the answer for the rest of the run).
class DownloadToolsWorker final : public BaseWorker {
    Q_OBJECT

public:
    using BaseWorker::BaseWorker;

protected:
    QVariant execute() override;
};

} // namespace korvane
