#pragma once

#include <QString>

#include <functional>
#include <optional>

// Whether a text can be played, whether the local file or a resolved stream is used, which
// words the user sees when that fails, and the location libVLC is given. Plain functions
// without state: the stream-resolution thread calls them as well as the GUI thread.
namespace korvane::media_source {

// `message` is empty exactly on success; `source` is empty exactly on failure.
struct PlaybackSource {
    bool ok = false;
    QString message;
    QString source;
};

struct LocalFile {
    bool found = false;
    QString message;
    std::optional<QString> path;
};

// Page URL and audio-only flag to a direct stream address; throws on failure.
using StreamResolver = std::function<QString(const QString& page_url, bool audio_only)>;

bool is_plausible_media_url(const QString& text);

// Found only for an existing regular file; a folder or a missing path is "File not found".
LocalFile resolve_local_file(const QString& filepath);

PlaybackSource resolve_playback_source(const QString& url, const QString& filepath, bool audio_only, bool prefer_local,
                                       const StreamResolver& stream_resolver);

QString format_player_error(const QString& detail);

// Throws std::invalid_argument "Empty media source." for a blank source.
QString to_vlc_mrl(const QString& source);

// The local path a "file:" URL names, percent-decoded; with `windows`, "/C:/x" loses the
// slash that only the URL form needs. Empty when the text is not a file URL.
QString file_url_to_local_path(const QString& url, bool windows);

// The existing regular file a text names, as a "file:" URL or a plain path, in storage
// form; empty when it names none.
QString existing_local_file(const QString& text);

} // namespace korvane::media_source
