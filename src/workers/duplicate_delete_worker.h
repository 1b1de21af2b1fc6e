#pragma once

#include "domain/entities/duplicate_group.h"
#include "workers/trashing_worker.h"

#include <QStringList>
#include <QVector>

namespace korvane {

// Moves the selected copies of the groups to the recycle bin, group by group once what
// each keeps is checked again (DuplicateDetectionService::delete_selected); finished_ok
// carries a DuplicateDeleteResult. Cancelling stops it between files.
class DuplicateDeleteWorker final : public TrashingWorker {
    Q_OBJECT

public:
    DuplicateDeleteWorker(QVector<DuplicateGroup> groups, QStringList selected, QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    QVector<DuplicateGroup> _groups;
    QStringList _selected;
};

} // namespace korvane
