/*
 * Abstract interface to the media library: playlists, the items in them and the playback position
 * of each item. Playlists and items are addressed by their 64-bit ids. Lookups of a single record
 * return an optional, so callers must handle its absence, while lists come back as vectors that
 * the caller owns.
 */
#pragma once

#include "domain/entities/media_library_records.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvane {

class IMediaLibraryRepository {
public:
    virtual ~IMediaLibraryRepository() = default;

    virtual std::vector<MediaPlaylist> list_playlists() const = 0;
    virtual std::vector<MediaPlaylist> list_playlists_by_scope(MediaStorageMode scope) const = 0;
    virtual std::optional<MediaPlaylist> get_playlist(std::int64_t playlist_id) const = 0;
    virtual std::optional<MediaPlaylist> get_playlist_by_kind(PlaylistKind kind) const = 0;
    // A playlist created by name alone is CUSTOM and OFFLINE.
    virtual MediaPlaylist create_playlist(const QString& name, PlaylistKind kind = PlaylistKind::CUSTOM,
                                          MediaStorageMode scope = MediaStorageMode::OFFLINE) = 0;
    virtual void rename_playlist(std::int64_t playlist_id, const QString& name) = 0;
    virtual void delete_playlist(std::int64_t playlist_id) = 0;

    virtual std::vector<MediaItem> list_items(std::int64_t playlist_id) const = 0;
    virtual std::vector<MediaItem> list_playlist_items_filtered(std::int64_t playlist_id,
                                                                MediaStorageMode storage_mode) const = 0;
    virtual std::vector<MediaItem> list_playable_offline_items() const = 0;
    virtual void reorder_items(std::int64_t playlist_id, const std::vector<std::int64_t>& item_ids) = 0;
    virtual std::vector<MediaItem> list_items_for_mode(MediaLibraryMode mode) const = 0;
    // Unlike create_playlist(), leaving out the scope passes nullopt, not OFFLINE.
    virtual std::vector<MediaItem> search_items(const QString& query,
                                                std::optional<MediaStorageMode> scope = std::nullopt) const = 0;
    // The item is taken by value, so the caller's own copy does not change; whatever the store
    // fills in is found in the returned item.
    virtual MediaItem add_item(MediaItem item) = 0;
    // All of them or none, in one transaction.
    virtual std::vector<MediaItem> add_items(std::vector<MediaItem> items) = 0;
    virtual void update_item(const MediaItem& item) = 0;
    virtual void delete_item(std::int64_t item_id) = 0;
    // This count and the next take the id of an item to leave out, so a caller can ask whether
    // another item uses the same thumbnail or file.
    virtual int count_items_with_thumbnail_url(const QString& url, std::int64_t exclude_id = 0) const = 0;
    virtual int count_items_with_filepath(const QString& filepath, std::int64_t exclude_id = 0) const = 0;
    // Addressed by URL instead of item id and returns nothing, so a caller holding MediaItem
    // copies must read them again to see a change.
    virtual void sync_filepath_for_url(const QString& url, const QString& filepath, const QString& title) = 0;
    virtual std::optional<MediaItem> get_item(std::int64_t item_id) const = 0;
    // Entries whose URL names YouTube, in database order, for callers that compare many
    // video ids at once.
    virtual std::vector<MediaItem> list_youtube_items() const = 0;
    virtual std::optional<MediaItem> find_item_with_filepath_by_video_id(const QString& video_id) const = 0;
    virtual std::optional<MediaItem> find_item_in_playlist_by_video_id(std::int64_t playlist_id,
                                                                       const QString& video_id) const = 0;

    // The optional tells an item without a saved position from one saved at 0 seconds.
    virtual std::optional<PlaybackPosition> get_playback_position(std::int64_t item_id) const = 0;
    virtual void save_playback_position(std::int64_t item_id, double position_seconds) = 0;
    virtual void forget_playback_position(std::int64_t item_id) = 0;
    virtual bool has_custom_playlists(std::optional<MediaStorageMode> scope = std::nullopt) const = 0;
};

} // namespace korvane
