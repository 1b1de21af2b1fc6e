#pragma once

#include "domain/entities/small_image_records.h"
#include "domain/progress_record.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <utility>

namespace korvane {

// Finds images whose pixel size lies within a threshold and moves them into one folder.
// Runs on the calling thread (a worker's).
class SmallImagesService final {
public:
    using ProgressCallback = std::function<void(const ProgressRecord&)>;

    explicit SmallImagesService(QStringList excluded_folders = {});

    // Small: width within `max_width` AND height within `max_height`.
    static bool is_small(int width, int height, int max_width, int max_height);

    // The small images among the files of the sources, and the number of files walked.
    // Images whose size cannot be read are listed apart as unreadable, never as small. A
    // file that vanishes before its turn is passed over.
    std::pair<SmallImageScanResult, int> scan(const QStringList& sources, int max_width = 500, int max_height = 400,
                                              const QString& destination = QString(), int resume_index = 0,
                                              const ProgressCallback& progress_callback = {},
                                              const std::function<bool()>& cancel_check = {}) const;

    // Moves each entry's file into `destination` under the first free name, and sets the
    // entry's `destination` to where it went. A file already in the destination stays
    // where it is and counts as moved; a vanished file is passed over silently. Throws
    // UserError when the destination folder cannot be made.
    SmallImageMoveResult move_images(QVector<SmallImageEntry>& entries, const QString& destination,
                                     int resume_index = 0, const ProgressCallback& progress_callback = {},
                                     const std::function<bool()>& cancel_check = {}) const;

private:
    QStringList _excluded_folders;
};

} // namespace korvane
