/*
 * Moves a list of files one by one, asking a callback where each belongs, and sorts every outcome
 * into moved, in place, skipped or failed. Each file goes through the link test, the target
 * lookup, folder creation, a once-per-folder sweep of leftovers and then the move. Exceptions from
 * the steps after the link test are caught per file, so the loop carries on.
 */
#include "application/services/organize_batch.h"

#include "infrastructure/filesystem/file_mover.h"
#include "infrastructure/filesystem/native_path.h"

#include <QFileInfo>
#include <QSet>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace korvane::organize_batch {
namespace {

namespace fs = std::filesystem;

fs::path fs_path(const QString& path) { return native_path::of(path); }

QString reason(const std::error_code& error) { return native_path::reason(error); }

// An existing folder is no error, and missing parents are created too.
void make_folder(const QString& folder)
{
    std::error_code error;
    fs::create_directories(fs_path(folder), error);
    if (error)
        throw std::runtime_error(
            QString(QStringLiteral("Cannot create folder ") + folder + QStringLiteral(": ") + reason(error))
                .toStdString());
}

} // namespace

std::int64_t file_size(const QString& path) { return file_mover::entry_size(path); }

QString skip_reason(const QString& path)
{
    const fs::path native = fs_path(path);
    std::error_code error;
    // symlink_status looks at the link itself, while status below follows it. A plain path that
    // does not exist is therefore not skipped here; its failure shows up later.
    if (!fs::is_symlink(fs::symlink_status(native, error)))
        return QString();
    const fs::file_status target = fs::status(native, error);
    if (target.type() == fs::file_type::not_found)
        return QStringLiteral("link to a missing file");
    return QString();
}

OrganizeRunResult move_all(const QStringList& files, const TargetOf& target_of, int resume_index,
                           const Progress& progress, const std::function<bool()>& cancel_check)
{
    OrganizeRunResult result;
    QSet<QString> cleaned_folders;
    const auto total = static_cast<int>(files.size());
    // A negative resume index counts as 0. Resuming at 3 of 10 starts with the fourth file, which
    // is reported as 4 of 10 once moved.
    for (int position = qMax(0, resume_index); position < total; ++position) {
        if (cancel_check && cancel_check())
            break;
        const QString& file = files.at(position);
        const QString skipped = skip_reason(file);
        if (!skipped.isEmpty()) {
            result.skipped.append(file + QStringLiteral(": ") + skipped);
            continue;
        }
        bool moved = false;
        try {
            const QString target = target_of(file);
            const QString folder = QFileInfo(target).path();
            make_folder(folder);
            // Many files often share a folder, so the set limits the sweep to one per folder and
            // run.
            if (!cleaned_folders.contains(folder)) {
                cleaned_folders.insert(folder);
                file_mover::remove_stale_partials(folder);
            }
            // Measured before the move: a move keeps the size, and a file that did move
            // must never be reported as one that could not.
            const std::int64_t size = file_size(file);
            // Getting the source path back means the file already lay at its target.
            if (file_mover::move_to_free_name(file, target) == file) {
                ++result.in_place;
            } else {
                result.bytes_moved += size;
                ++result.processed;
                moved = true;
            }
        } catch (const std::exception& error) {
            result.errors.append(file + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
        // Outside the try block, so an exception from the callback ends the run instead of being
        // listed as a failure of a file that did move.
        if (moved && progress)
            progress(position + 1, total, QFileInfo(file).fileName());
    }
    return result;
}

} // namespace korvane::organize_batch
