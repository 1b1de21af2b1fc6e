/*
 * Names the two kinds of media download and declares their text conversions.
 */
#pragma once

#include <QString>

namespace korvane {

enum class MediaDownloadType { VIDEO, AUDIO };

QString to_text(MediaDownloadType type);
MediaDownloadType media_download_type_from_text(const QString& text);

} // namespace korvane
