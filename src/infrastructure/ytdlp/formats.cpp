/*
 * Builds yt-dlp format selectors, in which a slash separates alternatives tried from left to
 * right.
 */
#include "infrastructure/ytdlp/formats.h"

namespace korvane::formats {

QString video_format_selector(int height, bool include_merge)
{
    const QString h = QString::number(height);
    if (include_merge) {
        // For 720: a stream of exactly 720 first, then the best pair up to 720, then one file up
        // to 720.
        return QStringLiteral("bestvideo[height=") + h + QStringLiteral("]+bestaudio/bestvideo[height<=") + h
               + QStringLiteral("]+bestaudio/best[height<=") + h + QLatin1Char(']');
    }
    return QStringLiteral("best[height<=") + h + QStringLiteral("][vcodec!=none][acodec!=none]/best[height<=") + h
           + QLatin1Char(']');
}

QString best_video_format_selector(bool include_merge)
{
    return include_merge ? DEFAULT_VIDEO_FORMAT : QStringLiteral("best[vcodec!=none][acodec!=none]/best");
}

} // namespace korvane::formats
