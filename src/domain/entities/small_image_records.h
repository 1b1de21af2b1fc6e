#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace korvane {

// One image within the size threshold.
struct SmallImageEntry {
    QString path;
    int width = 0;
    int height = 0;
    std::int64_t size = 0;
    QString source_folder;
    // Empty, the planned path after a scan with a destination, or the new path after a move.
    QString destination;
};

struct SmallImageScanResult {
    QVector<SmallImageEntry> entries;
    int total_found = 0;
    // Images whose pixel size cannot be read (a damaged header, or not an image at all
    // under an image name): listed apart, with 0 x 0, and never moved.
    QVector<SmallImageEntry> unreadable;
};

// What a move hands back: the files moved and one "{path}: {error}" text per failure.
struct SmallImageMoveResult {
    int moved = 0;
    QStringList errors;
};

// What the small-images worker hands back: the entries (destinations filled in after a
// move), the unreadable images (never moved), the number found, the number moved (0
// without a move), the move's error texts and the run's length in seconds.
struct SmallImagesRunResult {
    QVector<SmallImageEntry> entries;
    QVector<SmallImageEntry> unreadable;
    int files_found = 0;
    int files_moved = 0;
    QStringList errors;
    double duration = 0.0;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::SmallImagesRunResult)
