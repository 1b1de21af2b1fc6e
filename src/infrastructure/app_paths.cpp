/*
 * Locates the program's folders and its outside tools, FFmpeg and yt-dlp. Folder lookups prefer a
 * registered or overridden path and otherwise use the executable's folder. FFmpeg lookup builds
 * candidate pairs, run-tests them in order, and remembers the first that passes for the two path
 * getters. The availability, location and error functions skip that memory and test again on each
 * call. One mutex guards the shared state and is held only for short reads and writes.
 */
#include "infrastructure/app_paths.h"

#include "infrastructure/platform/platform.h"
#include "infrastructure/process/child_process.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <stdexcept>

namespace korvane::app_paths {
namespace {

// Guards the three variables below. It is not recursive, so no function here may call another that
// locks it while holding it.
std::mutex state_mutex;
std::optional<QString> registered_base_dir;
std::optional<FfmpegPair> cached_pair;
QString resource_dir_override;

QString absolute_resolved(const QString& path)
{
    // canonicalFilePath follows symbolic links but is empty for a path that does not exist; the
    // plain absolute path then stands in.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QString make_folder(const QString& path)
{
    // mkpath also succeeds when the folder is already there, so repeated calls are harmless.
    if (!QDir().mkpath(path))
        throw std::runtime_error("Cannot create folder: " + path.toStdString());
    return path;
}

std::optional<FfmpegPair> path_pair()
{
    const QString ffmpeg = find_on_path(platform::executable_file_name(QStringLiteral("ffmpeg")));
    const QString ffprobe = find_on_path(platform::executable_file_name(QStringLiteral("ffprobe")));
    // A lone ffmpeg or ffprobe does not count: callers get both or nothing.
    if (ffmpeg.isEmpty() || ffprobe.isEmpty())
        return std::nullopt;
    return FfmpegPair{absolute_resolved(ffmpeg), absolute_resolved(ffprobe)};
}

FfmpegPair resolved_pair()
{
    {
        const std::lock_guard<std::mutex> lock(state_mutex);
        if (cached_pair)
            return *cached_pair;
    }
    // Discovery runs without the lock, because it reaches resource_dir, which takes the same mutex
    // and would deadlock. Two threads may therefore both run the tests, and the later one stores
    // its result.
    if (const auto found = discover_ffmpeg()) {
        const std::lock_guard<std::mutex> lock(state_mutex);
        cached_pair = found;
        return *found;
    }
    // A failed search is not cached, so tools installed while the program runs are found by a
    // later call. Until then the local paths are returned, even if no files exist there.
    return local_ffmpeg_pair();
}

} // namespace

void set_base_dir(const QString& path)
{
    const QString resolved = absolute_resolved(path);
    const std::lock_guard<std::mutex> lock(state_mutex);
    registered_base_dir = resolved;
    // Forgetting the pair makes the next path request run discovery again.
    cached_pair.reset();
}

bool is_base_dir_set()
{
    const std::lock_guard<std::mutex> lock(state_mutex);
    return registered_base_dir.has_value();
}

QString get_base_dir()
{
    {
        const std::lock_guard<std::mutex> lock(state_mutex);
        if (registered_base_dir)
            return *registered_base_dir;
    }
    return platform::executable_dir();
}

QString resource_dir()
{
    {
        const std::lock_guard<std::mutex> lock(state_mutex);
        if (!resource_dir_override.isEmpty())
            return resource_dir_override;
    }
    return platform::executable_dir();
}

QString resource_path(const QStringList& parts)
{
    QString path = resource_dir();
    for (const QString& part : parts)
        path = QDir(path).filePath(part);
    return path;
}

void override_resource_dir(const QString& path)
{
    const std::lock_guard<std::mutex> lock(state_mutex);
    // Stored as an absolute path, so a later change of working directory does not move the folder.
    resource_dir_override = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

FfmpegPair local_ffmpeg_pair()
{
    return FfmpegPair{
        resource_path({QStringLiteral("ffmpeg"), platform::executable_file_name(QStringLiteral("ffmpeg"))}),
        resource_path({QStringLiteral("ffmpeg"), platform::executable_file_name(QStringLiteral("ffprobe"))}),
    };
}

QVector<FfmpegPair> ffmpeg_candidates()
{
    // The local pair is listed without checking that its files exist; the run test in
    // discover_ffmpeg decides.
    QVector<FfmpegPair> candidates{local_ffmpeg_pair()};
    if (const auto on_path = path_pair())
        candidates.append(*on_path);
    return candidates;
}

std::optional<FfmpegPair> discover_ffmpeg()
{
    for (const FfmpegPair& candidate : ffmpeg_candidates()) {
        if (pair_passes_run_test(candidate))
            return candidate;
    }
    return std::nullopt;
}

// Neither getter reports a missing FFmpeg; use require_ffmpeg or is_ffmpeg_available to learn
// that.
QString get_ffmpeg_path() { return resolved_pair().ffmpeg; }
QString get_ffprobe_path() { return resolved_pair().ffprobe; }
bool is_ffmpeg_available() { return discover_ffmpeg().has_value(); }

std::optional<QString> get_ffmpeg_location()
{
    if (const auto found = discover_ffmpeg())
        return QFileInfo(found->ffmpeg).absolutePath();
    return std::nullopt;
}

QString ffmpeg_error_message()
{
    const FfmpegPair local = local_ffmpeg_pair();
    // The file check comes first, so the run tests are skipped when there is no local ffmpeg.
    const bool broken = QFileInfo::exists(local.ffmpeg) && !is_ffmpeg_available();
    const QString hint =
        broken ? QStringLiteral(
            "FFmpeg files were found but could not be executed. Replace them with a complete Windows build.")
               : QStringLiteral("Install FFmpeg and add it to your system PATH, or place bundled binaries here:");
    return QStringList{
        QStringLiteral("FFmpeg was not found or is not working."),
        QString(),
        hint,
        QStringLiteral("  ") + local.ffmpeg,
        QStringLiteral("  ") + local.ffprobe,
        QString(),
        QStringLiteral(
            "Both ffmpeg and ffprobe are required for audio extraction, video merging, thumbnails, and compression."),
    }
        .join(QLatin1Char('\n'));
}

QString require_ffmpeg()
{
    if (const auto location = get_ffmpeg_location())
        return *location;
    throw std::runtime_error(ffmpeg_error_message().toStdString());
}

QString get_app_data_folder()
{
    const QDir home(QDir::homePath());
    const QString documents = home.filePath(QStringLiteral("Documents"));
    // Without a Documents folder the application folder goes straight into the home folder.
    const QString parent = QFileInfo(documents).isDir() ? documents : home.absolutePath();
    return make_folder(QDir(parent).filePath(QStringLiteral("Korvane Toolkit")));
}

QString get_default_download_folder()
{
    return make_folder(QDir(get_app_data_folder()).filePath(QStringLiteral("Downloads")));
}

std::optional<QString> get_ytdlp_module_path()
{
    const QString path =
        QDir(get_base_dir())
            .filePath(QStringLiteral("yt-dlp/") + platform::executable_file_name(QStringLiteral("yt-dlp")));
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

std::optional<QString> find_ytdlp_executable()
{
    // A local file that exists but is not executable is passed over in favour of the one on PATH.
    if (auto local = get_ytdlp_module_path(); local && QFileInfo(*local).isExecutable())
        return local;
    const QString on_path = find_on_path(platform::executable_file_name(QStringLiteral("yt-dlp")));
    if (!on_path.isEmpty())
        return on_path;
    return std::nullopt;
}

bool is_ytdlp_available() { return find_ytdlp_executable().has_value(); }

// The settings are not consulted: the result is the application folder, created if needed.
QString effective_output_folder(const AppSettings&) { return get_app_data_folder(); }

QString effective_download_folder(const AppSettings& settings)
{
    // A configured folder is returned as it stands, neither checked nor created; only the default
    // is created.
    if (!settings.default_download_folder.isEmpty())
        return settings.default_download_folder;
    return get_default_download_folder();
}

} // namespace korvane::app_paths
