/*
 * Sorts image files by the pixel size in their headers, then moves chosen ones into one folder.
 * The scan yields entries, and the move takes such entries and records in each where its file
 * went. Both loops start at a resume index, ask for cancellation before each item and report
 * progress on the calling thread. The service holds nothing but the excluded folders, so a resumed
 * run depends on what the caller passes back in.
 */
#include "application/services/small_images_service.h"

#include "domain/user_error.h"
#include "infrastructure/filesystem/file_categories.h"
#include "infrastructure/filesystem/file_mover.h"
#include "infrastructure/filesystem/file_scanner.h"
#include "infrastructure/images/image_header_reader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace korvane {

SmallImagesService::SmallImagesService(QStringList excluded_folders) : _excluded_folders(std::move(excluded_folders)) {}

// Both limits are inclusive and both must hold. With limits of 500 by 400, a 500 x 400 image is
// small, but a 400 x 500 one is not, because its height exceeds 400.
bool SmallImagesService::is_small(int width, int height, int max_width, int max_height)
{
    return width <= max_width && height <= max_height;
}

std::pair<SmallImageScanResult, int> SmallImagesService::scan(const QStringList& sources, int max_width, int max_height,
                                                              const QString& destination, int resume_index,
                                                              const ProgressCallback& progress_callback,
                                                              const std::function<bool()>& cancel_check) const
{
    const FileScanner scanner(_excluded_folders, image_extensions());
    const QStringList files = scanner.collect(sources, cancel_check);
    const int total = static_cast<int>(files.size());
    SmallImageScanResult result;
    // A negative index starts at the first file, and one at or past the end scans nothing. The
    // index counts positions in the list collected just above, so resuming lines up only if the
    // walk gives the same files in the same order. The result holds finds from this run alone.
    for (int index = std::max(resume_index, 0); index < total; ++index) {
        if (cancel_check && cancel_check())
            break;
        const QString& path = files.at(index);
        const QFileInfo info(path);
        const auto [width, height] = read_image_header_size(path);
        // A size that cannot be read says nothing about the picture: it may as well be a
        // large photo with a damaged header, so it is listed apart and never moved.
        const bool unreadable = width <= 0 || height <= 0;
        // One temporary file gone between the walk and its turn is no reason to end a
        // scan of a whole disk: it is simply not there to list.
        if ((unreadable || is_small(width, height, max_width, max_height)) && info.isFile()) {
            SmallImageEntry entry;
            entry.path = path;
            entry.size = info.size();
            entry.source_folder = QDir::toNativeSeparators(info.absolutePath());
            if (unreadable) {
                result.unreadable.append(entry);
            } else {
                entry.width = width;
                entry.height = height;
                // This is the planned place only. The move looks for a free name and overwrites it
                // with the real one.
                if (!destination.isEmpty())
                    entry.destination = QDir::toNativeSeparators(QDir(destination).filePath(info.fileName()));
                result.entries.append(entry);
                ++result.total_found;
            }
        }
        if (progress_callback) {
            ProgressRecord record;
            record["current_index"] = index + 1;
            record["total_files"] = total;
            record["percent"] = static_cast<double>(index + 1) / total * 100.0;
            record["current_file_name"] = info.fileName().toStdString();
            record["files_found"] = result.total_found;
            record["status"] = "Scanning";
            progress_callback(record);
        }
    }
    // The second value is the number of files collected, even when the loop was cancelled early.
    return {result, total};
}

SmallImageMoveResult SmallImagesService::move_images(QVector<SmallImageEntry>& entries, const QString& destination,
                                                     int resume_index, const ProgressCallback& progress_callback,
                                                     const std::function<bool()>& cancel_check) const
{
    // mkpath also succeeds when the folder already exists, so only a real failure ends the move
    // here, before any file is touched.
    if (!QDir().mkpath(destination))
        throw UserError(QStringLiteral("Cannot create destination folder: ") + destination);
    file_mover::remove_stale_partials(destination);
    QElapsedTimer clock;
    clock.start();
    SmallImageMoveResult result;
    const int total = static_cast<int>(entries.size());
    for (int index = std::max(resume_index, 0); index < total; ++index) {
        if (cancel_check && cancel_check())
            break;
        SmallImageEntry& entry = entries[index];
        const QFileInfo info(entry.path);
        // Skipping here also skips the progress record, so current_index can jump from one report
        // to the next.
        if (!file_mover::path_exists(entry.path))
            continue;
        try {
            const QString target = QDir(destination).filePath(info.fileName());
            const QString placed = file_mover::move_to_free_name(entry.path, target);
            // Set from the path actually used, which may differ from the target when that name was
            // taken.
            entry.destination = QDir::toNativeSeparators(placed);
            // One already in the destination stays, and was not moved.
            if (placed != entry.path)
                ++result.moved;
        } catch (const std::exception& error) {
            // A failed move is noted and the loop goes on. The entry keeps the destination it had
            // before.
            result.errors.append(entry.path + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
        if (progress_callback) {
            ProgressRecord record;
            record["current_index"] = index + 1;
            record["total_files"] = total;
            // Moving on to the next entry counts as progress even after a failure: the first of
            // four entries gives 25 percent. The total cannot be zero inside the loop.
            record["percent"] = static_cast<double>(index + 1) / total * 100.0;
            record["current_file_name"] = info.fileName().toStdString();
            record["files_found"] = total;
            record["files_moved"] = result.moved;
            record["current_folder"] = entry.source_folder.toStdString();
            record["destination_folder"] = QDir::toNativeSeparators(destination).toStdString();
            record["elapsed_seconds"] = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            record["status"] = "Moving";
            progress_callback(record);
        }
    }
    return result;
}

} // namespace korvane
