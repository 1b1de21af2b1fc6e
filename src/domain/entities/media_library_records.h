#pragma once

#include "domain/media_library_enums.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

namespace korvane {

struct MediaPlaylist {
    std::int64_t id = 0;
    // Stored trimmed.
    QString name;
    PlaylistKind kind = PlaylistKind::CUSTOM;
    QDateTime created_at;
    MediaStorageMode scope = MediaStorageMode::OFFLINE;

    bool is_system() const { return kind != PlaylistKind::CUSTOM; }
};

// Id rules every part of the library relies on: 0 is built but not stored yet; -1 is the
// transient entry of direct playback (playlist 0); -2 and below are copies the library
// page numbers itself. Only ids of 0 or more ever reach the store, are re-read before
// playback and get saved positions.
struct MediaItem {
    static constexpr std::int64_t NOT_STORED_ID = 0;
    static constexpr std::int64_t STREAMING_ID = -1;

    std::int64_t id = NOT_STORED_ID;
    std::int64_t playlist_id = 0;
    QString title;
    // The page URL as the extraction engine reports it, never a resolved stream address.
    QString url;
    // In the storage form of normalize_path_for_storage; absent while there is no file.
    std::optional<QString> filepath;
    QString thumbnail_url;
    // Whole seconds; 0 when unknown.
    std::int64_t duration = 0;
    MediaStorageMode storage_mode = MediaStorageMode::OFFLINE;
    MediaLibraryMode media_mode = MediaLibraryMode::LISTEN;
    std::int64_t sort_order = 0;
    QDateTime added_at;
    std::optional<QString> thumbnail_path;
    QString channel;
    // The library itself downloaded `filepath` for this entry. Only such a file goes to the
    // trash with its entry: a file the entry was given (an import, a Download Center file)
    // belongs to the user wherever it lies.
    bool file_made_here = false;

    bool is_online() const { return storage_mode == MediaStorageMode::ONLINE; }
    bool is_audio_only() const { return media_mode == MediaLibraryMode::LISTEN; }
    bool is_stored() const { return id >= 0; }
};

struct PlaybackPosition {
    std::int64_t item_id = 0;
    double position_seconds = 0.0;
    QDateTime updated_at;
};

} // namespace korvane

Q_DECLARE_METATYPE(korvane::MediaItem)
