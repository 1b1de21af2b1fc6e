#include "application/services/image_organizer_service.h"

#include "infrastructure/filesystem/file_categories.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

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
    // lastModified() is in local time, the calendar the user sorts by.
    const QDateTime modified = info.lastModified();
    if (!info.exists() || !modified.isValid())
        throw std::runtime_error(std::make_error_code(std::errc::no_such_file_or_directory).message());
    const QDate day = modified.date();
    QString relative = QString::number(day.year()).rightJustified(4, QLatin1Char('0'));
    const QString period_folder = period_folder_name(period, day.month());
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
            try {
                const std::int64_t size = organize_batch::file_size(image);
                plan.moves.append({image, destination_for(image, destination, period), QString()});
                ++plan.total_files;
                plan.total_size += size;
            } catch (const std::runtime_error& error) {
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
    const QStringList images = _scanner.collect(sources, cancel_check);
    const auto target_of = [&](const QString& image) { return destination_for(image, destination, period); };
    return organize_batch::move_all(images, target_of, resume_index, progress_callback, cancel_check);
}

} // namespace korvane
