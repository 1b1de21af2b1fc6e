#include "application/services/image_compression_service.h"

#include "domain/user_error.h"
#include "infrastructure/concurrency/ordered_parallel_map.h"
#include "infrastructure/filesystem/file_mover.h"
#include "infrastructure/filesystem/file_scanner.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/images/image_encoder.h"
#include "infrastructure/platform/platform.h"
#include "infrastructure/platform/working_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane {
namespace {

// Each encoding thread runs one picture at a time with libvips' own threads switched
// off (see ensure_vips_initialised); more threads than this buy nothing on the machines
// the program runs on and only add decoded pictures to memory.
constexpr int MAX_ENCODING_THREADS = 4;
// Enough look-ahead to keep every encoding thread busy while this thread reports.
constexpr int FILES_AHEAD_PER_THREAD = 2;

// Paths compared the way Windows compares them, so that the plan holds there too.
QString path_key(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toLower(); }

// Folder paths compared as text: cleaned, absolute, with a closing separator so that
// "out" is not taken for a part of "outdoor".
QString folder_prefix(const QString& folder)
{
    QString path = QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(folder).absoluteFilePath()));
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// The files of the walk less those inside the output folder, when the output folder lies
// within a source: they are this tool's own outputs, which a later run would otherwise
// compress again under new names. An output folder that is itself a source root is the
// same-folder case, where the sources are compressed in place, and is walked.
QStringList without_output_folder(const QStringList& files, const QStringList& roots, const QString& output_folder)
{
    // Windows compares names without regard to case.
    const Qt::CaseSensitivity sensitivity = platform::is_windows() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QStringList outputs = {folder_prefix(output_folder)};
    const QString canonical = QFileInfo(output_folder).canonicalFilePath();
    if (!canonical.isEmpty() && !outputs.contains(folder_prefix(canonical)))
        outputs.append(folder_prefix(canonical));
    for (const QString& root : roots) {
        const QString canonical_root = QFileInfo(root).canonicalFilePath();
        if (outputs.contains(folder_prefix(root), sensitivity)
            || (!canonical_root.isEmpty() && outputs.contains(folder_prefix(canonical_root), sensitivity)))
            return files;
    }
    QStringList kept;
    kept.reserve(files.size());
    for (const QString& file : files) {
        const QString folder = folder_prefix(QFileInfo(file).absolutePath());
        const bool inside = std::any_of(outputs.begin(), outputs.end(),
                                        [&](const QString& prefix) { return folder.startsWith(prefix, sensitivity); });
        if (!inside)
            kept.append(file);
    }
    return kept;
}

// Working files of this tool that a killed run left in the output folder, and that no
// live run is still writing, are removed; they are never anybody's pictures.
void remove_stale_working_files(const QString& output_folder)
{
    const QDir folder(output_folder);
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (path_utils::is_temp_output_name(name))
            platform::remove_unclaimed_working_file(folder.filePath(name));
    }
}

struct FileOutcome {
    bool ok = false;
    std::int64_t original_size = 0;
    std::int64_t new_size = 0;
    QString error;
};

ImageEncodeOptions encode_options(const AppSettings& settings)
{
    ImageEncodeOptions options;
    options.quality = settings.image_quality;
    options.png_compression = settings.image_png_compression;
    options.resize_enabled = settings.image_resize_enabled;
    options.max_width = settings.image_resize_max_width;
    options.max_height = settings.image_resize_max_height;
    options.convert_to_jpeg = settings.image_convert_png_to_jpg;
    options.keep_metadata = settings.image_keep_metadata;
    return options;
}

FileOutcome compress_one(const QString& source, const QString& target, const ImageEncodeOptions& options)
{
    FileOutcome outcome;
    const QFileInfo info(source);
    if (!info.isFile()) {
        outcome.error = source + QStringLiteral(": the file no longer exists");
        return outcome;
    }
    outcome.original_size = info.size();
    outcome.new_size = outcome.original_size;
    try {
        outcome.new_size = encode_image(source, target, options);
        outcome.ok = true;
    } catch (const std::exception& error) {
        outcome.error = source + QStringLiteral(": ") + QString::fromUtf8(error.what());
    }
    return outcome;
}

} // namespace

ImageCompressionService::ImageCompressionService(QStringList excluded_folders,
                                                 const std::optional<AppSettings>& settings)
    : _excluded_folders(std::move(excluded_folders)), _settings(settings.value_or(AppSettings()))
{
}

const QSet<QString>& ImageCompressionService::supported_extensions()
{
    static const QSet<QString> extensions = {
        QStringLiteral(".bmp"),  QStringLiteral(".gif"),  QStringLiteral(".jpg"),
        QStringLiteral(".jpeg"), QStringLiteral(".png"),  QStringLiteral(".tif"),
        QStringLiteral(".tiff"), QStringLiteral(".heic"), QStringLiteral(".webp"),
    };
    return extensions;
}

ImageCompressPreview ImageCompressionService::preview(const QStringList& sources, const QString& output_folder,
                                                      const std::function<bool()>& cancel_check) const
{
    ImageCompressPreview result;
    const FileScanner scanner(_excluded_folders, supported_extensions());
    const std::int64_t quality = _settings.image_quality;
    const QStringList files =
        output_folder.isEmpty() ? scanner.collect(sources, cancel_check)
                                : without_output_folder(scanner.collect(sources, cancel_check), sources, output_folder);
    for (const QString& path : files) {
        const std::int64_t size = QFileInfo(path).size();
        ++result.total_files;
        result.original_size += size;
        result.estimated_size += size * quality / 100;
    }
    result.estimated_saved = std::max<std::int64_t>(0, result.original_size - result.estimated_size);
    return result;
}

QStringList ImageCompressionService::plan_output_paths(const QStringList& files, const QString& output_folder,
                                                       bool convert_to_jpeg)
{
    QSet<QString> sources;
    for (const QString& file : files)
        sources.insert(path_key(file));
    QSet<QString> given;
    QStringList outputs;
    outputs.reserve(files.size());
    const QDir folder(output_folder);
    for (const QString& file : files) {
        const QString own = path_key(file);
        const QString wanted = folder.filePath(compressed_file_name(QFileInfo(file).fileName(), convert_to_jpeg));
        const QString chosen = file_mover::first_free_path(wanted, [&](const QString& candidate) {
            const QString key = path_key(candidate);
            return given.contains(key) || (key != own && sources.contains(key));
        });
        given.insert(path_key(chosen));
        outputs.append(chosen);
    }
    return outputs;
}

ImageCompressBatchResult ImageCompressionService::compress_batch(const QStringList& sources,
                                                                 const QString& output_folder, int resume_index,
                                                                 const ProgressCallback& progress_callback,
                                                                 const std::function<bool()>& cancel_check,
                                                                 const std::function<bool()>& hold) const
{
    QElapsedTimer clock;
    clock.start();
    const FileScanner scanner(_excluded_folders, supported_extensions());
    const QStringList files = without_output_folder(scanner.collect(sources, cancel_check), sources, output_folder);
    const int total = static_cast<int>(files.size());
    if (!QDir().mkpath(output_folder))
        throw UserError(QStringLiteral("Cannot create output folder: ") + output_folder);
    remove_stale_working_files(output_folder);
    const ImageEncodeOptions options = encode_options(_settings);
    const QStringList targets = plan_output_paths(files, output_folder, options.convert_to_jpeg);

    // Files are encoded on helper threads in walk order, a few files ahead of what was
    // reported, and their outcomes are handed on here in that same order.
    const int remaining = total - std::max(resume_index, 0);
    const int thread_count =
        std::clamp(std::min(QThread::idealThreadCount(), MAX_ENCODING_THREADS), 1, std::max(remaining, 1));
    const OrderedParallelMap<FileOutcome>::Options pool{thread_count, FILES_AHEAD_PER_THREAD * thread_count};

    ImageCompressBatchResult result;
    OrderedParallelMap<FileOutcome>::run(
        resume_index, total, pool, [&](int index) { return compress_one(files.at(index), targets.at(index), options); },
        [&](int index, FileOutcome&& outcome) {
            std::int64_t saved = 0;
            if (outcome.ok) {
                // What the output folder really gained against the source: negative for a
                // conversion or resize that came out larger, which is kept as asked.
                saved = outcome.original_size - outcome.new_size;
                result.bytes_saved += saved;
                ++result.processed;
            } else {
                result.errors.append(outcome.error);
            }
            if (progress_callback) {
                const QFileInfo info(files.at(index));
                ProgressRecord record;
                record["overall_percent"] = static_cast<double>(index + 1) / total * 100.0;
                record["current_file_percent"] = 100.0;
                record["current_file_name"] = info.fileName().toStdString();
                record["current_index"] = index + 1;
                record["total_files"] = total;
                record["original_size"] = outcome.original_size;
                record["new_size"] = outcome.new_size;
                record["saved_size"] = saved;
                record["total_saved"] = result.bytes_saved;
                record["elapsed_seconds"] = static_cast<double>(clock.nsecsElapsed()) / 1e9;
                record["current_folder"] = QDir::toNativeSeparators(info.absolutePath()).toStdString();
                record["status"] = "Compressing";
                progress_callback(record);
            }
        },
        [&] { return (hold && hold()) || (cancel_check && cancel_check()); }, [] { release_encoder_thread(); });
    return result;
}

} // namespace korvane
