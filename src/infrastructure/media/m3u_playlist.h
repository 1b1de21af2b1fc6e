#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Extended M3U: "#EXTM3U", then per entry "#EXTINF:{seconds},{title}" and the location
// line. Our own "#EXTKORVANE-PAGE:" line keeps the page URL of an entry exported as its
// local file; other players skip it as a comment.
namespace korvane::m3u_playlist {

// A playlist is a list of lines, not a file of any size: past these it is refused.
constexpr qint64 MAX_FILE_BYTES = qint64{16} * 1024 * 1024;
constexpr int MAX_LINE_BYTES = 8192;
constexpr int MAX_TITLE_CHARS = 1024;

struct Entry {
    // As written: a web address, a "file:" URL, or an absolute or relative path.
    QString location;
    QString title;
    // -1 when unknown, as the format writes it.
    qint64 duration = -1;
    QString page_url;
};

// How the lines are read: .m3u8 is UTF-8, a plain .m3u the system's 8-bit code page. A
// byte order mark means UTF-8 either way.
enum class Encoding { UTF8, LOCAL_8BIT };

struct Parsed {
    std::vector<Entry> entries;
    // "line {n}: {why}" for every line left out: binary data, text that is not in the
    // playlist's encoding, a line or title over the limits. An #EXTINF or page line
    // before a refused location is dropped with it.
    QStringList problems;
};

// Always UTF-8 with "\n" line ends.
QByteArray write(const std::vector<Entry>& entries);

// Tolerates a byte order mark, CRLF line ends, blank lines and unknown "#" lines; an
// #EXTINF or page line applies to the next location line only.
Parsed parse(const QByteArray& content, Encoding encoding = Encoding::UTF8);

} // namespace korvane::m3u_playlist
