#include "domain/youtube_video_id.h"

#include <QByteArray>

namespace korvane {
namespace {

const QLatin1String WATCH_MARKER("watch?v=");
const QLatin1String SHORT_LINK_MARKER("youtu.be/");

} // namespace

QString extract_youtube_video_id(const QString& url)
{
    // The id ends where the next part of the URL begins. A short link's id is the path
    // right after the host, so a "/" later in its query cannot stand in for it.
    const auto id_from = [&url](int start, const char* terminators) {
        int end = start;
        while (end < url.size() && !QByteArray(terminators).contains(url.at(end).toLatin1()))
            ++end;
        return url.mid(start, end - start);
    };
    const int watch = url.indexOf(WATCH_MARKER);
    if (watch >= 0)
        return id_from(watch + WATCH_MARKER.size(), "&#");
    const int short_link = url.indexOf(SHORT_LINK_MARKER);
    if (short_link >= 0)
        return id_from(short_link + SHORT_LINK_MARKER.size(), "?#/");
    return QString();
}

} // namespace korvane
