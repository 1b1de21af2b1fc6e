#pragma once

#include <QString>

// Every engine format-selector expression the program uses.
namespace korvane::formats {

// H.264 with AAC first (both codec prefixes the engine reports), then any best pair of
// streams, then the best single file.
inline const QString DEFAULT_VIDEO_FORMAT =
    QStringLiteral("bestvideo[vcodec^=avc1]+bestaudio[acodec^=mp4a]/bestvideo[vcodec^=avc]+bestaudio[acodec^=mp4a]/"
                   "bestvideo+bestaudio/best");
inline const QString DEFAULT_AUDIO_FORMAT = QStringLiteral("bestaudio/best");
inline const QString MERGE_OUTPUT_FORMAT = QStringLiteral("mp4");
inline const QString AUDIO_LABEL = QStringLiteral("Audio Only");
// The video choice of media whose heights the engine cannot tell (a plain file link, a
// generic page): whatever video there is, at its best.
inline const QString BEST_VIDEO_LABEL = QStringLiteral("Best available");

// The selector for one height. Merging joins a separate video and audio stream and so
// needs FFmpeg; without it only single files holding both are chosen.
QString video_format_selector(int height, bool include_merge = true);
// The selector of the best video at any height: DEFAULT_VIDEO_FORMAT, or without merging
// the best single file that holds both streams (else the best file at all).
QString best_video_format_selector(bool include_merge = true);

} // namespace korvane::formats
