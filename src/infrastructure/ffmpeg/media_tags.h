#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace korvane {

// What a local audio or video file says of itself.
struct MediaTags {
    QString title;
    QString artist;
    std::int64_t duration_seconds = 0;
    bool has_audio = false;
    bool has_video = false;
};

// Read with FFprobe (a child process, so any thread; a few hundred milliseconds at most).
// Empty when FFprobe is missing or cannot read the file as media.
std::optional<MediaTags> read_media_tags(const QString& path);

} // namespace korvane
