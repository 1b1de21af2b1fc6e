#pragma once

#include "application/runtime/base_worker.h"
#include "infrastructure/filesystem/file_categories.h"

#include <QStringList>
#include <QVector>

namespace korvane {

// Runs a duplicate scan; finished_ok carries a DuplicateScanResult (also after a cancel,
// with what was found so far). Does not pause.
class DuplicateScanWorker final : public BaseWorker {
    Q_OBJECT

public:
    DuplicateScanWorker(QStringList sources, QVector<DuplicateFileCategory> categories, QStringList excluded_folders,
                        bool use_perceptual = true, int resume_index = 0, QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    QStringList _sources;
    QVector<DuplicateFileCategory> _categories;
    QStringList _excluded_folders;
    bool _use_perceptual;
    int _resume_index;
};

} // namespace korvane
