#pragma once

#include "domain/entities/duplicate_group.h"
#include "workers/trashing_worker.h"

#include <QStringList>

namespace korvane {

// Moves the given paths to the recycle bin; finished_ok carries a DuplicateDeleteResult.
// Cancelling stops it between files.
class DuplicateDeleteWorker final : public TrashingWorker {
    Q_OBJECT

public:
    explicit DuplicateDeleteWorker(QStringList paths, QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    QStringList _paths;
};

} // namespace korvane
