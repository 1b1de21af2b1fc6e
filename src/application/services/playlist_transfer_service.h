#pragma once

#include "application/services/media_library_service.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace korvane {

// Playlists to and from extended M3U files (UTF-8, .m3u8), so that they can be kept,
// shared and opened by other players. GUI thread, like the library it works on; nothing
// here touches the network.
class PlaylistTransferService final {
public:
    struct ImportResult {
        std::vector<MediaLibraryService::AddResult> added;
        // "{location}: {error}" per entry that was not added; the rest go on.
        QStringList failures;
    };

    explicit PlaylistTransferService(MediaLibraryService& library);

    // Writes the playlist's entries in playlist order, replacing the file only once the
    // whole of it is written. An entry with an existing file is written as that file,
    // relative to the playlist file's folder, with its page URL beside it; any other as
    // its page URL. Returns the number of entries written.
    int export_playlist(std::int64_t playlist_id, const QString& file_path) const;

    // Adds the file's entries to the playlist as the library adds metadata it already
    // holds (an offline playlist queues the downloads it needs). Relative paths are read
    // against the file's folder; a local entry must name an existing regular file.
    ImportResult import_playlist(std::int64_t playlist_id, const QString& file_path);

private:
    MediaLibraryService& _library;
};

} // namespace korvane
