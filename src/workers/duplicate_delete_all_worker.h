#pragma once

#include "domain/entities/duplicate_group.h"
#include "workers/trashing_worker.h"

#include <QVector>

namespace korvane {

// Moves every copy but the oldest of each group to the recycle bin; finished_ok carries a
// DuplicateDeleteResult. Cancelling stops it between files.
class DuplicateDeleteAllWorker final : public TrashingWorker {
    Q_OBJECT

public:
    explicit DuplicateDeleteAllWorker(QVector<DuplicateGroup> groups, QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    QVector<DuplicateGroup> _groups;
};

} // namespace korvane
