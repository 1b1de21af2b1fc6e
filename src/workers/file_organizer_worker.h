#pragma once

#include "application/runtime/base_worker.h"
#include "domain/file_category.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace korvane {

// Previews or runs the file organizer. finished_ok carries a FileOrganizePreview in
// preview mode, otherwise an OrganizeRunResult with the run's duration (also after a
// cancel, with the counts reached). Progress: current, total, name, percent.
class FileOrganizerWorker final : public BaseWorker {
    Q_OBJECT

public:
    FileOrganizerWorker(QStringList sources, QString destination, QVector<FileCategory> categories,
                        QStringList excluded, int resume_index = 0, bool preview_only = false,
                        QObject* parent = nullptr);

protected:
    QVariant execute() override;

private:
    QStringList _sources;
    QString _destination;
    QVector<FileCategory> _categories;
    QStringList _excluded;
    int _resume_index;
    bool _preview_only;
};

} // namespace korvane
