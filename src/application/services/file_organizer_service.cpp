/*
 * Sorts files into one folder per category under a destination, either as a plan or for real. Both
 * paths walk the sources with the same extension filter and build targets with the same helper, so
 * a planned target is the path the real run asks for. The preview measures and tallies each file
 * as the walk meets it, while the real run finishes its walk first and then hands the whole list
 * to the batch mover.
 */
#include "application/services/file_organizer_service.h"

#include "infrastructure/filesystem/file_scanner.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace korvane {
namespace {

FileScanner scanner_for(const QStringList& excluded, const QVector<FileCategory>& categories)
{
    QSet<QString> extensions;
    for (FileCategory category : categories)
        extensions.unite(organizer_extensions_of(category));
    // No category chosen means nothing to sort, not every file: the scanner would read an
    // empty filter as "all".
    if (extensions.isEmpty())
        extensions.insert(QStringLiteral("."));
    return FileScanner(excluded, extensions);
}

QString target_in(const QString& destination, FileCategory category, const QString& file)
{
    // The source's own folder is dropped: a/b/pic.jpg under the label Photos becomes
    // destination/Photos/pic.jpg, so two files with the same name and category get the same target
    // here.
    return QDir::toNativeSeparators(
        QDir(destination).filePath(category_label(category) + QLatin1Char('/') + QFileInfo(file).fileName()));
}

} // namespace

FileOrganizerService::FileOrganizerService(QStringList excluded_folders)
    : _excluded_folders(std::move(excluded_folders))
{
}

FileOrganizePreview FileOrganizerService::preview(const QStringList& sources, const QString& destination,
                                                  const QVector<FileCategory>& categories,
                                                  const std::function<bool()>& cancel_check) const
{
    FileOrganizePreview plan;
    const auto visit = [&](const QString& file) {
        const std::optional<FileCategory> category = organizer_category_for(file, categories);
        if (!category)
            return;
        const QString skipped = organize_batch::skip_reason(file);
        // Skipped files are listed with their reason and leave before the counting below, so
        // totals, sizes and moves cover only files the plan would move.
        if (!skipped.isEmpty()) {
            plan.skipped.append(file + QStringLiteral(": ") + skipped);
            return;
        }
        std::int64_t size = 0;
        try {
            size = organize_batch::file_size(file);
        } catch (const std::runtime_error& error) {
            // Rethrown with the path in front, since the inner message alone need not say which
            // file stopped the preview.
            throw std::runtime_error(
                QString(QStringLiteral("Cannot read ") + file + QStringLiteral(": ") + QString::fromUtf8(error.what()))
                    .toStdString());
        }
        const QString label = category_label(*category);
        ++plan.total_files;
        plan.total_size += size;
        // A linear search keeps the categories in the order the walk first meets them, which a
        // hash would lose.
        auto counted = std::find_if(plan.categories.begin(), plan.categories.end(),
                                    [&label](const QPair<QString, int>& entry) { return entry.first == label; });
        if (counted == plan.categories.end())
            plan.categories.append({label, 1});
        else
            ++counted->second;
        plan.moves.append({file, target_in(destination, *category, file), label});
    };
    scanner_for(_excluded_folders, categories).scan(sources, visit, cancel_check);
    return plan;
}

OrganizeRunResult FileOrganizerService::organize(const QStringList& sources, const QString& destination,
                                                 const QVector<FileCategory>& categories, int resume_index,
                                                 const organize_batch::Progress& progress_callback,
                                                 const std::function<bool()>& cancel_check) const
{
    // Collected in full before anything moves, so the walk can't meet files this run has just
    // placed in a destination that lies inside a source.
    QStringList files;
    scanner_for(_excluded_folders, categories)
        .scan(
            sources,
            [&](const QString& file) {
                if (organizer_category_for(file, categories))
                    files.append(file);
            },
            cancel_check);
    const auto target_of = [&](const QString& file) {
        // Dereferenced unchecked because the list holds only files that got a category from this
        // same call above; loosening that filter would break this.
        return target_in(destination, *organizer_category_for(file, categories), file);
    };
    return organize_batch::move_all(files, target_of, resume_index, progress_callback, cancel_check);
}

} // namespace korvane
