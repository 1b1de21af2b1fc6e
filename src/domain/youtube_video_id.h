#pragma once

#include <QString>

namespace korvane {

// The video id of a YouTube watch URL or short link; empty for anything else. The media
// library compares entries by it, the download resolver looks for files by it.
QString extract_youtube_video_id(const QString& url);

} // namespace korvane
