#pragma once

#include "application/runtime/base_worker.h"
#include "domain/entities/cleaner_records.h"

#include <QStringList>
#include <QVector>

namespace korvane {

// Previews or cleans the system cleaner's targets. finished_ok carries a CleanPreview in
// preview mode, else a CleanRunResult. Does not pause; cancelling stops between entries.
class CleanerWorker final : public BaseWorker {
    Q_OBJECT

public:
    // `program_folders`: where the program keeps its own files, which no target may reach.
    CleanerWorker(QVector<CleanTarget> targets, QStringList program_folders, bool preview_only = false,
                  QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    QVector<CleanTarget> _targets;
    QStringList _program_folders;
    bool _preview_only;
};

} // namespace korvane
