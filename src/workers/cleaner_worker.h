#pragma once

#include "application/runtime/base_worker.h"
#include "domain/entities/cleaner_records.h"

#include <QVector>

namespace korvane {

// Previews or cleans the system cleaner's targets. finished_ok carries a CleanPreview in
// preview mode, else a CleanRunResult. Does not pause; cancelling stops between entries.
class CleanerWorker final : public BaseWorker {
    Q_OBJECT

public:
    explicit CleanerWorker(QVector<CleanTarget> targets, bool preview_only = false, QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    QVector<CleanTarget> _targets;
    bool _preview_only;
};

} // namespace korvane
