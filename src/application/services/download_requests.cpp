/*
 * Turns a picked item, playlist or bare URL into download tasks in two stages. The plan_* methods
 * resolve the quality and target folder, leave out what the library already holds, and return a
 * DownloadPlan without touching the queue. queue() then passes the plan's tasks to the
 * DownloadQueueManager and returns the outcome. A refusal, a notice or a count of skipped videos
 * travels in that outcome, so a plan with no tasks is a normal result and not an error.
 */
#include "application/services/download_requests.h"

#include "application/services/activity_log_service.h"
#include "application/services/download_queue_manager.h"
#include "application/services/media_library_service.h"
#include "application/services/settings_service.h"
#include "domain/entities/download_task.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/filesystem/file_names.h"
#include "infrastructure/ytdlp/quality.h"

#include <QDir>

#include <vector>

namespace korvane {
namespace {

// Leaves the playlist fields unset; the planning methods fill them in where they apply. An item
// without a title shows its URL instead.
DownloadTask make_task(const MediaInfo& item, const MediaQualityOption& option, const QString& folder)
{
    DownloadTask task;
    task.title = item.title.isEmpty() ? item.url : item.title;
    task.url = item.url;
    task.platform = item.platform;
    task.thumbnail_url = item.thumbnail_url;
    task.media_type = option.media_type;
    task.format_id = option.format_selector;
    task.quality_label = option.label;
    task.output_folder = folder;
    return task;
}

} // namespace

DownloadRequests::DownloadRequests(DownloadQueueManager& queue, MediaLibraryService& library, SettingsService& settings,
                                   ActivityLogService& log)
    : _queue(queue), _library(library), _settings(settings), _log(log)
{
}

int DownloadRequests::default_quality(const QVector<MediaQualityOption>& offered)
{
    // Walks backwards so that the last video row wins: for video, video, audio it returns 1. An
    // empty list also gives 0, so the caller must check for rows before using the result as an
    // index.
    for (int row = static_cast<int>(offered.size()) - 1; row >= 0; --row) {
        if (offered.at(row).media_type == MediaDownloadType::VIDEO)
            return row;
    }
    return 0;
}

std::optional<MediaQualityOption> DownloadRequests::find_quality(const QVector<MediaQualityOption>& offered,
                                                                 const QString& label)
{
    for (const MediaQualityOption& option : offered) {
        // Only the wanted label is trimmed: " 720P " finds an offered "720p". With duplicate
        // labels the first one is returned.
        if (option.label.compare(label.trimmed(), Qt::CaseInsensitive) == 0)
            return option;
    }
    return std::nullopt;
}

QString DownloadRequests::folder_for(const QString& folder) const
{
    // A relative folder is made absolute against the process's current directory.
    return folder.isEmpty() ? app_paths::effective_download_folder(_settings.get()) : QDir(folder).absolutePath();
}

// Returns nullopt exactly when it has set `outcome.refusal`, so callers can stop on an empty
// result and return the plan as it is. A fallback still returns an option, with its message both
// logged and added to the notices.
std::optional<MediaQualityOption> DownloadRequests::resolve(const MediaQualityOption& quality,
                                                            const QVector<MediaQualityOption>& offered,
                                                            DownloadRequestOutcome& outcome)
{
    const bool ffmpeg = app_paths::is_ffmpeg_available();
    const auto [option, message] = quality::resolve_quality_for_download(quality, offered, ffmpeg);
    if (!option) {
        outcome.refusal = quality.media_type == MediaDownloadType::AUDIO
                              ? app_paths::ffmpeg_error_message()
                              : app_paths::ffmpeg_error_message()
                                    + QStringLiteral("\n\n%1 is not available without FFmpeg.").arg(quality.label);
        return std::nullopt;
    }
    if (message) {
        _log.info(QStringLiteral("Quality fallback applied"), JsonMap{{"message", message->toStdString()}});
        outcome.notices.append(*message);
    }
    return option;
}

bool DownloadRequests::already_in_library(const QString& url) const
{
    const auto existing = _library.find_existing_by_video_id(url);
    // A library record without a file path does not count, so such a video can still be
    // downloaded.
    return existing && existing->filepath && !existing->filepath->isEmpty();
}

DownloadPlan DownloadRequests::plan_single(const DownloadRequest& request)
{
    DownloadPlan plan;
    DownloadRequestOutcome& outcome = plan.outcome;
    outcome.folder = folder_for(request.output_folder);
    const auto option = resolve(request.quality, request.item.qualities, outcome);
    // The quality is settled before the library lookup, so a refusal is reported even for a video
    // already held.
    if (!option)
        return plan;
    if (already_in_library(request.item.url)) {
        outcome.already_in_library = 1;
        return plan;
    }
    DownloadTask task = make_task(request.item, *option, outcome.folder);
    task.playlist_id = request.playlist_id;
    task.playlist_title = request.playlist_title;
    plan.tasks.push_back(std::move(task));
    return plan;
}

DownloadPlan DownloadRequests::plan_playlist(const MediaInfo& playlist, const QVector<bool>& ticked,
                                             const MediaQualityOption& quality, const QString& folder)
{
    DownloadPlan plan;
    DownloadRequestOutcome& outcome = plan.outcome;
    // Resolved once for the whole playlist: each entry gets the same option, and a fallback adds
    // one notice, not one per entry.
    const auto option = resolve(quality, playlist.qualities, outcome);
    if (!option)
        return plan;
    // The substitute name serves the folder only; the tasks keep the playlist's own title, even
    // when empty.
    const QString title = playlist.playlist_title.isEmpty() ? QStringLiteral("Playlist") : playlist.playlist_title;
    outcome.folder = QDir(folder_for(folder)).filePath(file_names::sanitize_folder_name(title));

    for (int row = 0; row < playlist.entries.size(); ++row) {
        // Rows beyond the end of `ticked` count as unticked: with five entries and ticks true,
        // false, true, only rows 0 and 2 go on.
        if (row >= ticked.size() || !ticked.at(row))
            continue;
        const MediaInfo& entry = playlist.entries.at(row);
        // Such an entry is logged and passed over; the outcome does not count it.
        if (entry.url.isEmpty()) {
            _log.error(QStringLiteral("Playlist entry missing URL"), JsonMap{{"title", entry.title.toStdString()}});
            continue;
        }
        if (already_in_library(entry.url)) {
            ++outcome.already_in_library;
            continue;
        }
        DownloadTask task = make_task(entry, *option, outcome.folder);
        if (task.platform.isEmpty())
            task.platform = playlist.platform;
        task.playlist_id = playlist.url;
        task.playlist_title = playlist.playlist_title;
        plan.tasks.push_back(std::move(task));
    }
    return plan;
}

DownloadPlan DownloadRequests::plan_url(const QString& url, MediaDownloadType type, const QString& folder)
{
    DownloadPlan plan;
    DownloadRequestOutcome& outcome = plan.outcome;
    outcome.folder = folder_for(folder);
    // There is no list of qualities to fall back on here, so audio without FFmpeg is refused
    // outright.
    if (type == MediaDownloadType::AUDIO && !app_paths::is_ffmpeg_available()) {
        outcome.refusal = app_paths::ffmpeg_error_message();
        return plan;
    }
    if (already_in_library(url)) {
        outcome.already_in_library = 1;
        return plan;
    }
    DownloadTask task;
    task.title = url;
    task.url = url;
    task.media_type = type;
    task.output_folder = outcome.folder;
    // No selector: the engine's own default for the kind, which is what "Best available"
    // and "Audio Only" select.
    task.quality_label =
        type == MediaDownloadType::AUDIO ? QStringLiteral("Audio Only") : QStringLiteral("Best available");
    plan.tasks.push_back(std::move(task));
    return plan;
}

DownloadRequestOutcome DownloadRequests::queue(DownloadPlan plan)
{
    // The ids must be collected before the tasks are moved into the queue below, which gives up
    // the plan's vector. They let the caller match the queue's later signals to this request.
    for (const DownloadTask& task : plan.tasks)
        plan.outcome.task_ids.append(task.id);
    // A refused plan, or one whose videos are all in the library, creates no folder and leaves the
    // queue alone.
    if (!plan.tasks.empty()) {
        QDir().mkpath(plan.outcome.folder);
        _queue.add_tasks(std::move(plan.tasks));
    }
    return plan.outcome;
}

} // namespace korvane
