#pragma once

#include "domain/ports/i_media_library_repository.h"

#include <memory>

namespace korvane {

class DatabaseConnection;

// The media_playlists, media_items and playback_positions tables. Holds no state: every
// call runs its statements on the shared connection and every write has committed when
// it returns. Called on the GUI thread; get_item also on the stream-resolution thread.
// Database errors pass to the caller unchanged.
class MediaLibraryRepository final : public IMediaLibraryRepository {
public:
    explicit MediaLibraryRepository(std::shared_ptr<DatabaseConnection> db);

    // Favorites first, then Watch Later, then the rest; by name within each group.
    std::vector<MediaPlaylist> list_playlists() const override;
    // Custom playlists of the scope, by name.
    std::vector<MediaPlaylist> list_playlists_by_scope(MediaStorageMode scope) const override;
    std::optional<MediaPlaylist> get_playlist(std::int64_t playlist_id) const override;
    std::optional<MediaPlaylist> get_playlist_by_kind(PlaylistKind kind) const override;
    MediaPlaylist create_playlist(const QString& name, PlaylistKind kind = PlaylistKind::CUSTOM,
                                  MediaStorageMode scope = MediaStorageMode::OFFLINE) override;
    // Both leave system playlists alone without complaint.
    void rename_playlist(std::int64_t playlist_id, const QString& name) override;
    void delete_playlist(std::int64_t playlist_id) override;

    // By sort_order, then id: entries all created with sort_order 0 list in insertion order.
    std::vector<MediaItem> list_items(std::int64_t playlist_id) const override;
    std::vector<MediaItem> list_playlist_items_filtered(std::int64_t playlist_id,
                                                        MediaStorageMode storage_mode) const override;
    // Offline entries with a file whose playlist exists, newest first.
    std::vector<MediaItem> list_playable_offline_items() const override;
    // Ids of other playlists are skipped; one commit for the whole list.
    void reorder_items(std::int64_t playlist_id, const std::vector<std::int64_t>& item_ids) override;
    std::vector<MediaItem> list_items_for_mode(MediaLibraryMode mode) const override;
    // Title, playlist name or channel LIKE %query%; the user's % and _ stay wildcards.
    std::vector<MediaItem> search_items(const QString& query,
                                        std::optional<MediaStorageMode> scope = std::nullopt) const override;
    MediaItem add_item(MediaItem item) override;
    std::vector<MediaItem> add_items(std::vector<MediaItem> items) override;
    void update_item(const MediaItem& item) override;
    void delete_item(std::int64_t item_id) override;
    int count_items_with_thumbnail_url(const QString& url, std::int64_t exclude_id = 0) const override;
    int count_items_with_filepath(const QString& filepath, std::int64_t exclude_id = 0) const override;
    // Only entries without a file take the new one.
    void sync_filepath_for_url(const QString& url, const QString& filepath, const QString& title) override;
    std::optional<MediaItem> get_item(std::int64_t item_id) const override;
    std::vector<MediaItem> list_youtube_items() const override;
    std::optional<MediaItem> find_item_with_filepath_by_video_id(const QString& video_id) const override;
    std::optional<MediaItem> find_item_in_playlist_by_video_id(std::int64_t playlist_id,
                                                               const QString& video_id) const override;

    std::optional<PlaybackPosition> get_playback_position(std::int64_t item_id) const override;
    // Raises for an entry that does not exist (the foreign key).
    void save_playback_position(std::int64_t item_id, double position_seconds) override;
    void forget_playback_position(std::int64_t item_id) override;
    bool has_custom_playlists(std::optional<MediaStorageMode> scope = std::nullopt) const override;

private:
    std::vector<MediaItem> youtube_items_with_video_id(const QString& video_id) const;

    std::shared_ptr<DatabaseConnection> _db;
};

} // namespace korvane
