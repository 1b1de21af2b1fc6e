#pragma once

#include "application/runtime/base_worker.h"
#include "domain/entities/duplicate_group.h"

#include <QStringList>

namespace korvane {

// Moves the given paths to the recycle bin; finished_ok carries a DuplicateDeleteResult.
// Cannot be cancelled or paused once started.
class DuplicateDeleteWorker final : public BaseWorker {
    Q_OBJECT

public:
    explicit DuplicateDeleteWorker(QStringList paths, QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    QStringList _paths;
};

} // namespace korvane
