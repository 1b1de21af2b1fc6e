#pragma once

#include <QString>

namespace korvane {

// Watch entries come from direct playback and video downloads; every entry added to a
// playlist listens. PLAYLIST is a library-wide value that no entry is created with.
enum class MediaLibraryMode { WATCH, LISTEN, PLAYLIST };

// FAVORITES and WATCH_LATER are the two system playlists; everything the user makes
// (and the hidden Watch bucket) is CUSTOM.
enum class PlaylistKind { CUSTOM, FAVORITES, WATCH_LATER };

// OFFLINE plays the downloaded file and falls back on the page URL; ONLINE always streams.
enum class MediaStorageMode { OFFLINE, ONLINE };

QString to_text(MediaLibraryMode mode);
MediaLibraryMode media_library_mode_from_text(const QString& text);
QString to_text(PlaylistKind kind);
PlaylistKind playlist_kind_from_text(const QString& text);
QString to_text(MediaStorageMode mode);
MediaStorageMode media_storage_mode_from_text(const QString& text);

} // namespace korvane
