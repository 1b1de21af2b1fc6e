/*
 * Sorts images into year and period folders under a destination, going by modification time. The
 * preview and the real run both take their target paths from destination_for, so what the plan
 * shows and what the run aims at follow one rule. The preview walks the sources and gathers moves,
 * skips and totals without moving a file, while the run collects its list first and hands it to
 * organize_batch together with that rule.
 */
#include "application/services/image_organizer_service.h"

#include "infrastructure/filesystem/file_categories.h"
#include "infrastructure/platform/file_status.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace korvane {

ImageOrganizerService::ImageOrganizerService(const QStringList& excluded_folders)
    : _scanner(excluded_folders, image_extensions())
{
}

QString ImageOrganizerService::destination_for(const QString& image, const QString& destination, OrganizePeriod period)
{
    const QFileInfo info(image);
    // Read from the system, not through QFileInfo, which takes a time of exactly the epoch
    // (1970-01-01 00:00:00 UTC) for "unknown". Shown in local time, the calendar the user
    // sorts by.
    const std::optional<platform::FileStatus> status = platform::file_status(image);
    if (!status)
        throw std::runtime_error(std::make_error_code(std::errc::no_such_file_or_directory).message());
    // Rounded down rather than toward zero, which matters before 1970: -0.0005 s is -0.5 ms and
    // becomes -1, still in 1969 in UTC, where a plain cast would give 0 and move the file into
    // 1970.
    const auto milliseconds = static_cast<qint64>(std::floor(status->modified * 1000.0));
    const QDate day = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::LocalTime).date();
    // Padded to four digits so that folder names sort by year; the year 987 becomes "0987".
    QString relative = QString::number(day.year()).rightJustified(4, QLatin1Char('0'));
    const QString period_folder = period_folder_name(period, day.month());
    // A period without a folder name puts the image straight into the year folder.
    if (!period_folder.isEmpty())
        relative += QLatin1Char('/') + period_folder;
    return QDir::toNativeSeparators(QDir(destination).filePath(relative + QLatin1Char('/') + info.fileName()));
}

OrganizePreview ImageOrganizerService::preview(const QStringList& sources, const QString& destination,
                                               OrganizePeriod period, const std::function<bool()>& cancel_check) const
{
    OrganizePreview plan;
    _scanner.scan(
        sources,
        [&](const QString& image) {
            // Asked before the size is read, so a skipped image adds nothing to the moves or
            // totals.
            const QString skipped = organize_batch::skip_reason(image);
            if (!skipped.isEmpty()) {
                plan.skipped.append(image + QStringLiteral(": ") + skipped);
                return;
            }
            try {
                const std::int64_t size = organize_batch::file_size(image);
                plan.moves.append({image, destination_for(image, destination, period), QString()});
                ++plan.total_files;
                plan.total_size += size;
            } catch (const std::runtime_error& error) {
                // The system's message does not name the file, so the path is put in front before
                // the error goes on.
                throw std::runtime_error(QString(QStringLiteral("Cannot read ") + image + QStringLiteral(": ")
                                                 + QString::fromUtf8(error.what()))
                                             .toStdString());
            }
        },
        cancel_check);
    return plan;
}

OrganizeRunResult ImageOrganizerService::organize(const QStringList& sources, const QString& destination,
                                                  OrganizePeriod period, int resume_index,
                                                  const organize_batch::Progress& progress_callback,
                                                  const std::function<bool()>& cancel_check) const
{
    // The list is complete before the first move, so images moved into a destination that lies
    // inside a source are not met again by the walk.
    const QStringList images = _scanner.collect(sources, cancel_check);
    const auto target_of = [&](const QString& image) { return destination_for(image, destination, period); };
    return organize_batch::move_all(images, target_of, resume_index, progress_callback, cancel_check);
}

} // namespace korvane
