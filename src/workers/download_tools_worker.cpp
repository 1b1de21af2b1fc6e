/*
 * Runs the tools report and passes on only its size, as an int.
 */
#include "workers/download_tools_worker.h"

#include "infrastructure/tools/download_tools.h"

namespace korvane {

QVariant DownloadToolsWorker::execute() { return static_cast<int>(download_tools::report().size()); }

} // namespace korvane
