#pragma once

#include "application/runtime/base_worker.h"
#include "infrastructure/filesystem/delete_service.h"

namespace korvane {

// What the duplicate tool's deleting workers share: a move to the trash that reports each
// file as it goes and stops between files when cancelled. A file already handed to the
// trash finishes its move; the ones after it stay where they are.
class TrashingWorker : public BaseWorker {
    Q_OBJECT

public:
    using BaseWorker::BaseWorker;

protected:
    // The step to hand to the deleting service.
    RecycleStep trash_step();
};

} // namespace korvane
