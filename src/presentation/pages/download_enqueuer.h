#pragma once

#include "domain/entities/media_info.h"
#include "domain/entities/media_quality_option.h"

#include <QString>
#include <QVector>

#include <optional>

class QWidget;

namespace korvane {

class AppContainer;

// Turns an analysed item and a picked quality into download tasks: checks FFmpeg for the
// quality, leaves out videos the media library already holds, and hands the tasks to the
// download queue. Message boxes open over `parent`. GUI thread only.
class DownloadEnqueuer final {
public:
    DownloadEnqueuer(AppContainer& container, QWidget* parent);

    DownloadEnqueuer(const DownloadEnqueuer&) = delete;
    DownloadEnqueuer& operator=(const DownloadEnqueuer&) = delete;

    // One task for `info` with the quality, unless FFmpeg or the library says otherwise.
    void queue_single(const MediaInfo& info, const MediaQualityOption& quality,
                      const QVector<MediaQualityOption>& available);
    // One task for each ticked entry (`ticked` runs parallel to the entries) into a
    // folder named after the playlist.
    void queue_playlist(const MediaInfo& playlist, const QVector<bool>& ticked, const MediaQualityOption& quality,
                        const QVector<MediaQualityOption>& available);

private:
    // The option to download with, after telling the user about FFmpeg or a fallback; none
    // when nothing can be downloaded.
    std::optional<MediaQualityOption> prepare(const MediaQualityOption& quality,
                                              const QVector<MediaQualityOption>& available);
    // True when the library holds a file of the same video, so the URL needs no download.
    bool already_in_library(const QString& url, bool with_notice);

    AppContainer& _container;
    QWidget* _parent;
};

} // namespace korvane
