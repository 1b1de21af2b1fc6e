#pragma once

#include "application/services/organize_batch.h"
#include "domain/entities/organizer_records.h"
#include "domain/file_category.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace korvane {

// Sorts files out of source folders into one destination, one folder per category label
// (Photos, Zip, Music ...), by extension. Runs on the calling thread.
class FileOrganizerService final {
public:
    explicit FileOrganizerService(QStringList excluded_folders = {});

    // The plan in walk order, nothing moved. A file that vanishes before its size is read
    // ends the preview with an exception.
    FileOrganizePreview preview(const QStringList& sources, const QString& destination,
                                const QVector<FileCategory>& categories,
                                const std::function<bool()>& cancel_check = {}) const;

    // Moves every file of a chosen category into destination/label/. `duration` of the
    // result is left at 0 for the caller to fill.
    OrganizeRunResult organize(const QStringList& sources, const QString& destination,
                               const QVector<FileCategory>& categories, int resume_index = 0,
                               const organize_batch::Progress& progress_callback = {},
                               const std::function<bool()>& cancel_check = {}) const;

private:
    QStringList _excluded_folders;
};

} // namespace korvane
