#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Extended M3U in UTF-8 (the .m3u8 form): "#EXTM3U", then per entry "#EXTINF:{seconds},
// {title}" and the location line. Our own "#EXTKORVANE-PAGE:" line keeps the page URL of
// an entry exported as its local file; other players skip it as a comment.
namespace korvane::m3u_playlist {

struct Entry {
    // As written: a web address, a "file:" URL, or an absolute or relative path.
    QString location;
    QString title;
    // -1 when unknown, as the format writes it.
    qint64 duration = -1;
    QString page_url;
};

QByteArray write(const std::vector<Entry>& entries);

// Tolerates a byte order mark, CRLF line ends, blank lines and unknown "#" lines; an
// #EXTINF or page line applies to the next location line only.
std::vector<Entry> parse(const QByteArray& content);

} // namespace korvane::m3u_playlist
