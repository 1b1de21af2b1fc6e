/*
 * Keys a track by its id, 0 included, and by its URL when the id is negative.
 */
#include "presentation/media/playback_key.h"

namespace korvane {

QString playback_key(const MediaItem& item)
{
    if (item.id >= 0)
        return QStringLiteral("db:%1").arg(item.id);
    return QStringLiteral("stream:") + item.url;
}

} // namespace korvane
