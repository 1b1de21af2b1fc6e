#pragma once

#include "domain/entities/duplicate_group.h"
#include "workers/trashing_worker.h"

#include <QStringList>
#include <QVector>

namespace korvane {

// Moves every copy that the keep rule does not keep to the recycle bin: of exact groups
// always, of look-alike groups only with `include_lookalikes`; finished_ok carries a
// DuplicateDeleteResult. Cancelling stops it between files.
class DuplicateDeleteAllWorker final : public TrashingWorker {
    Q_OBJECT

public:
    DuplicateDeleteAllWorker(QVector<DuplicateGroup> groups, DuplicateKeepStrategy strategy, bool include_lookalikes,
                             QStringList source_roots, QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    QVector<DuplicateGroup> _groups;
    DuplicateKeepStrategy _strategy;
    bool _include_lookalikes;
    QStringList _source_roots;
};

} // namespace korvane
