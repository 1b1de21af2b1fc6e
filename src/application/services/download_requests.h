#pragma once

#include "domain/entities/download_request.h"
#include "domain/entities/download_task.h"
#include "domain/media_download_type.h"

#include <QString>
#include <QVector>

#include <optional>
#include <vector>

namespace korvane {

class ActivityLogService;
class DownloadQueueManager;
class MediaLibraryService;
class SettingsService;

// What to offer, what to queue and where: the one set of download rules under every
// Download Center tab and the command line. A picked quality is resolved against FFmpeg as
// it is at that moment (a merge without FFmpeg falls back to the tallest single file), a
// video the media library already holds a file of is not downloaded again, and the tasks
// go to the download queue. Nothing here shows anything: the outcome says what happened.
// GUI thread only (the queue's thread).
// The tasks a request comes to, before they are queued, and what to tell about them.
struct DownloadPlan {
    std::vector<DownloadTask> tasks;
    DownloadRequestOutcome outcome;
};

class DownloadRequests final {
public:
    DownloadRequests(DownloadQueueManager& queue, MediaLibraryService& library, SettingsService& settings,
                     ActivityLogService& log);

    // The row a list of qualities starts on: the last video choice (the tallest height, or
    // "Best available" when the engine cannot tell heights), else the first.
    static int default_quality(const QVector<MediaQualityOption>& offered);
    // The offered quality with this label, in any letter case.
    static std::optional<MediaQualityOption> find_quality(const QVector<MediaQualityOption>& offered,
                                                          const QString& label);

    // One item at the quality picked among `request.item.qualities`.
    DownloadPlan plan_single(const DownloadRequest& request);
    // The ticked entries of a playlist (`ticked` runs parallel to its entries), each at the
    // quality picked, into a folder named after the playlist below `folder` (empty: the
    // stored download folder).
    DownloadPlan plan_playlist(const MediaInfo& playlist, const QVector<bool>& ticked,
                               const MediaQualityOption& quality, const QString& folder = QString());
    // A URL without an analysis: the engine's best video (made an H.264/AAC MP4) or its
    // audio as MP3.
    DownloadPlan plan_url(const QString& url, MediaDownloadType type, const QString& folder = QString());
    // Hands the plan's tasks to the download queue (making a playlist's folder first) and
    // gives its outcome. Callers that watch the queue plan first, then queue.
    DownloadRequestOutcome queue(DownloadPlan plan);

    DownloadRequestOutcome queue_single(const DownloadRequest& request) { return queue(plan_single(request)); }
    DownloadRequestOutcome queue_playlist(const MediaInfo& playlist, const QVector<bool>& ticked,
                                          const MediaQualityOption& quality, const QString& folder = QString())
    {
        return queue(plan_playlist(playlist, ticked, quality, folder));
    }

    // The stored download folder, or `folder` when one is given.
    QString folder_for(const QString& folder) const;

private:
    // The quality to download with, or the refusal and notice to report.
    std::optional<MediaQualityOption> resolve(const MediaQualityOption& quality,
                                              const QVector<MediaQualityOption>& offered,
                                              DownloadRequestOutcome& outcome);
    bool already_in_library(const QString& url) const;

    DownloadQueueManager& _queue;
    MediaLibraryService& _library;
    SettingsService& _settings;
    ActivityLogService& _log;
};

} // namespace korvane
