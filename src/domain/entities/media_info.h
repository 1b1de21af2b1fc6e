#pragma once

#include "domain/entities/media_quality_option.h"

#include <QMetaType>
#include <QString>
#include <QVector>

namespace korvane {

// What analysing one URL gives: one media item, or a playlist with its entries. Flat
// playlist entries carry no qualities; the playlist carries those of its first entry
// that could be analysed.
struct MediaInfo {
    QString url;
    QString title;
    QString platform;
    qint64 duration = 0;
    QString channel;
    QString thumbnail_url;
    QVector<MediaQualityOption> qualities;
    bool is_playlist = false;
    QString playlist_title;
    QVector<MediaInfo> entries;
    // Bytes; for a playlist, the sum over its entries.
    qint64 estimated_size = 0;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::MediaInfo)
