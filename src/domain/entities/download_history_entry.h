/*
 * Holds the record of one finished download as plain data. The time defaults to the moment the
 * entry is constructed, and the id starts absent.
 */
#pragma once

#include "domain/media_download_type.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace korvane {

// One completed download.
struct DownloadHistoryEntry {
    QString title;
    QString url;
    QString platform;
    QString output_folder;
    std::int64_t file_size = 0;
    MediaDownloadType media_type = MediaDownloadType::VIDEO;
    QDateTime downloaded_at = QDateTime::currentDateTime();
    std::optional<std::int64_t> id;
};

} // namespace korvane
