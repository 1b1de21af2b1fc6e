/*
 * Decides what gets queued and in which quality. Both entry points start with prepare(), which
 * settles the option to download with and has already told the user why when it returns none.
 * Videos the library has a file for are then left out, and the rest become tasks through
 * make_task(). A single video is added at once, while a playlist is gathered first and handed over
 * in one add_tasks() call.
 */
#include "presentation/pages/download_enqueuer.h"

#include "app/container.h"
#include "application/services/activity_log_service.h"
#include "application/services/download_queue_manager.h"
#include "application/services/media_library_service.h"
#include "domain/entities/download_task.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/filesystem/file_names.h"
#include "infrastructure/ytdlp/quality.h"

#include <QDir>
#include <QMessageBox>

#include <vector>

namespace korvane {
namespace {

// Takes format and media type from the resolved option, which after a fallback differs from the
// user's pick. The playlist fields stay at their defaults for queue_playlist() to fill.
DownloadTask make_task(const MediaInfo& info, const MediaQualityOption& option, const QString& folder)
{
    DownloadTask task;
    task.title = info.title;
    task.url = info.url;
    task.platform = info.platform;
    task.thumbnail_url = info.thumbnail_url;
    task.media_type = option.media_type;
    task.format_id = option.format_selector;
    task.output_folder = folder;
    return task;
}

} // namespace

DownloadEnqueuer::DownloadEnqueuer(AppContainer& container, QWidget* parent) : _container(container), _parent(parent) {}

std::optional<MediaQualityOption> DownloadEnqueuer::prepare(const MediaQualityOption& quality,
                                                            const QVector<MediaQualityOption>& available)
{
    // Read once, so both checks below judge the same state. Audio without FFmpeg is refused before
    // a fallback is sought.
    const bool ffmpeg = app_paths::is_ffmpeg_available();
    if (quality.media_type == MediaDownloadType::AUDIO && !ffmpeg) {
        QMessageBox::critical(_parent, QStringLiteral("FFmpeg Required"), app_paths::ffmpeg_error_message());
        return std::nullopt;
    }
    // No option ends the download. An option with a message is a substitute, which is announced
    // but not put to the user as a question; an option alone goes through silently.
    const auto [option, message] = quality::resolve_quality_for_download(quality, available, ffmpeg);
    if (!option) {
        QMessageBox::critical(_parent, QStringLiteral("FFmpeg Required"),
                              app_paths::ffmpeg_error_message()
                                  + QStringLiteral("\n\n%1 is not available without FFmpeg.").arg(quality.label));
        return std::nullopt;
    }
    if (message) {
        _container.activity_log().info(QStringLiteral("Quality fallback applied"),
                                       JsonMap{{"message", message->toStdString()}});
        QMessageBox::information(_parent, QStringLiteral("Quality Adjusted"), *message);
    }
    return option;
}

bool DownloadEnqueuer::already_in_library(const QString& url, bool with_notice)
{
    // A library record without a file path does not count, so that video is still downloaded.
    const auto existing = _container.media_library_service().find_existing_by_video_id(url);
    if (!existing || !existing->filepath || existing->filepath->isEmpty())
        return false;
    if (with_notice) {
        QMessageBox::information(_parent, QStringLiteral("Already in Media Library"),
                                 QStringLiteral("This video is already available in Media Library.\n"
                                                "The existing file will be used instead of downloading again."));
    }
    return true;
}

void DownloadEnqueuer::queue_single(const MediaInfo& info, const MediaQualityOption& quality,
                                    const QVector<MediaQualityOption>& available)
{
    // Without a usable option the library is not searched. As prepare() goes first, a fallback
    // notice can appear for a video that then turns out to be in the library.
    const auto option = prepare(quality, available);
    if (!option || already_in_library(info.url, true))
        return;
    _container.download_queue_manager().add_task(
        make_task(info, *option, app_paths::effective_download_folder(_container.settings())));
}

void DownloadEnqueuer::queue_playlist(const MediaInfo& playlist, const QVector<bool>& ticked,
                                      const MediaQualityOption& quality, const QVector<MediaQualityOption>& available)
{
    const auto option = prepare(quality, available);
    if (!option)
        return;
    // The fallback names only the folder, so untitled playlists share one, while playlist_title in
    // their tasks stays empty. The name is sanitized because a slash in it would otherwise lead
    // into a subfolder.
    const QString title = playlist.playlist_title.isEmpty() ? QStringLiteral("Playlist") : playlist.playlist_title;
    const QString folder = QDir(app_paths::effective_download_folder(_container.settings()))
                               .filePath(file_names::sanitize_folder_name(title));
    QDir().mkpath(folder);

    std::vector<DownloadTask> tasks;
    for (int row = 0; row < playlist.entries.size(); ++row) {
        // A missing tick counts as unticked: with five entries and ticks {true, false, true}, rows
        // 0 and 2 go on, and rows 3 and 4 are skipped rather than read past the end.
        if (row >= ticked.size() || !ticked.at(row))
            continue;
        const MediaInfo& entry = playlist.entries.at(row);
        if (entry.url.isEmpty()) {
            _container.activity_log().error(QStringLiteral("Playlist entry missing URL"),
                                            JsonMap{{"title", entry.title.toStdString()}});
            continue;
        }
        if (already_in_library(entry.url, false))
            continue;
        DownloadTask task = make_task(entry, *option, folder);
        // An entry without a platform takes the playlist's. The playlist's URL serves as the id
        // its tasks share.
        if (task.platform.isEmpty())
            task.platform = playlist.platform;
        task.playlist_id = playlist.url;
        task.playlist_title = playlist.playlist_title;
        tasks.push_back(std::move(task));
    }
    if (tasks.empty()) {
        QMessageBox::information(_parent, QStringLiteral("Download Skipped"),
                                 QStringLiteral("Selected video(s) are already available in Media Library."));
        return;
    }
    // Taken before the move, after which the vector's size can't be relied on.
    const auto count = tasks.size();
    _container.download_queue_manager().add_tasks(std::move(tasks));
    QMessageBox::information(
        _parent, QStringLiteral("Queue Updated"),
        QStringLiteral("Added %1 video(s) to the download queue.\nFolder: %2").arg(count).arg(folder));
}

} // namespace korvane
