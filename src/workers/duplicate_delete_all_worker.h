#pragma once

#include "application/runtime/base_worker.h"
#include "domain/entities/duplicate_group.h"

#include <QVector>

namespace korvane {

// Moves every copy but the oldest of each group to the recycle bin; finished_ok carries a
// DuplicateDeleteResult.
class DuplicateDeleteAllWorker final : public BaseWorker {
    Q_OBJECT

public:
    explicit DuplicateDeleteAllWorker(QVector<DuplicateGroup> groups, QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    QVector<DuplicateGroup> _groups;
};

} // namespace korvane
