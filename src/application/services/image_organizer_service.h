#pragma once

#include "application/services/organize_batch.h"
#include "domain/entities/organizer_records.h"
#include "domain/organize_period.h"
#include "infrastructure/filesystem/file_scanner.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace korvane {

// Sorts images into destination/year/period/ by their last-modification time in local
// time. Runs on the calling thread.
class ImageOrganizerService final {
public:
    explicit ImageOrganizerService(const QStringList& excluded_folders = {});

    // Where an image belongs; throws std::runtime_error when the file cannot be examined.
    static QString destination_for(const QString& image, const QString& destination, OrganizePeriod period);

    // The plan in walk order, nothing moved. A file that vanishes before its size is read
    // ends the preview with an exception.
    OrganizePreview preview(const QStringList& sources, const QString& destination, OrganizePeriod period,
                            const std::function<bool()>& cancel_check = {}) const;

    // `duration` of the result is left at 0 for the caller to fill.
    OrganizeRunResult organize(const QStringList& sources, const QString& destination, OrganizePeriod period,
                               int resume_index = 0, const organize_batch::Progress& progress_callback = {},
                               const std::function<bool()>& cancel_check = {}) const;

private:
    FileScanner _scanner;
};

} // namespace korvane
