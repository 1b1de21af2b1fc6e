#include "application/services/organize_batch.h"

#include "infrastructure/filesystem/file_mover.h"
#include "infrastructure/filesystem/native_path.h"

#include <QFileInfo>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace korvane::organize_batch {
namespace {

namespace fs = std::filesystem;

fs::path fs_path(const QString& path) { return native_path::of(path); }

QString reason(const std::error_code& error) { return native_path::reason(error); }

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

std::int64_t file_size(const QString& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(fs_path(path), error);
    if (error)
        throw std::runtime_error(reason(error).toStdString());
    return static_cast<std::int64_t>(size);
}

OrganizeRunResult move_all(const QStringList& files, const TargetOf& target_of, int resume_index,
                           const Progress& progress, const std::function<bool()>& cancel_check)
{
    OrganizeRunResult result;
    const auto total = static_cast<int>(files.size());
    for (int position = qMax(0, resume_index); position < total; ++position) {
        if (cancel_check && cancel_check())
            break;
        const QString& file = files.at(position);
        bool moved = false;
        try {
            const QString target = target_of(file);
            make_folder(QFileInfo(target).path());
            // Measured before the move: a move keeps the size, and a file that did move
            // must never be reported as one that could not.
            const std::int64_t size = file_size(file);
            file_mover::move_to_free_name(file, target);
            result.bytes_moved += size;
            ++result.processed;
            moved = true;
        } catch (const std::exception& error) {
            result.errors.append(file + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
        if (moved && progress)
            progress(position + 1, total, QFileInfo(file).fileName());
    }
    return result;
}

} // namespace korvane::organize_batch
