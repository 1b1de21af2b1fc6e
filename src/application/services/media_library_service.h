#pragma once

#include "domain/entities/download_records.h"
#include "domain/entities/media_library_records.h"
#include "domain/json_map.h"
#include "infrastructure/media/media_source_rules.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace korvane {

class DownloadQueueManager;
class DownloadService;
class IMediaLibraryRepository;
class ISettingsRepository;

// The media library: playlists and their entries, online (streamed from the page URL at
// every playback) or offline (the audio downloaded through the download queue and
// attached to the entry when it finishes), the duplicate rule, removal with the files
// the library made, the playback-source decision and resumable positions.
//
// Threads: everything runs on the GUI thread except the calls marked otherwise.
// create_streaming_item, resolve_playback and the blocking add_playlist_url and
// download_watch_url go to the network and never run on the GUI thread; get_item may
// run anywhere. A front end with a GUI fetches metadata with create_streaming_item on a
// worker, then hands the entry to add_item_to_playlist or download_watch_item.
class MediaLibraryService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaLibraryService)

public:
    static inline const QString PLAYLIST_DUPLICATE_MESSAGE = QStringLiteral("This video is already in this playlist.");
    static inline const QString WATCH_BUCKET_NAME = QStringLiteral("__WatchBucket__");

    // An entry as stored, and the id of the download queued for it, if one was.
    struct AddResult {
        MediaItem item;
        std::optional<QString> task_id;
    };

    // `analysis` answers metadata and stream questions; the service makes its own when
    // none is given.
    MediaLibraryService(IMediaLibraryRepository& store, ISettingsRepository& settings, DownloadQueueManager& queue,
                        std::shared_ptr<DownloadService> analysis = nullptr, QObject* parent = nullptr);
    ~MediaLibraryService() override;

    // Creates Favorites and Watch Later when missing.
    void initialize();

    // Custom playlists of the scope by name, without the hidden ones ("__" names).
    std::vector<MediaPlaylist> list_user_playlists(MediaStorageMode scope) const;
    MediaPlaylist create_playlist(const QString& name, MediaStorageMode scope);
    void rename_playlist(std::int64_t playlist_id, const QString& name);
    void delete_playlist(std::int64_t playlist_id);
    std::optional<MediaPlaylist> get_playlist(std::int64_t playlist_id) const;

    std::vector<MediaItem> list_playlist_items(std::int64_t playlist_id, MediaStorageMode scope) const;
    // Offline entries that have a file, newest first.
    std::vector<MediaItem> list_playable_items() const;
    // The online entries of every user playlist, playlist by playlist.
    std::vector<MediaItem> list_online_items() const;
    void reorder_playlist_items(std::int64_t playlist_id, const std::vector<std::int64_t>& item_ids);
    // A blank query gives nothing without reading the store.
    std::vector<MediaItem> search(const QString& query, std::optional<MediaStorageMode> scope = std::nullopt) const;
    // Its download is queued, running, paused or waiting for a retry.
    bool is_item_downloading(std::int64_t item_id) const;
    // Any thread.
    std::optional<MediaItem> get_item(std::int64_t item_id) const;
    // An entry of the same YouTube video that has a file path (the file is not looked at).
    std::optional<MediaItem> find_existing_by_video_id(const QString& url) const;

    // Worker thread: may resolve a stream through the engine. Expected failures come back
    // as (false, message, ""); `cancel_check` lets a closing program end the engine early.
    media_source::PlaybackSource resolve_playback(const MediaItem& item, bool audio_only, bool force_local = false,
                                                  const FlagCheck& cancel_check = {}) const;
    // Worker thread: analyses the URL and caches its thumbnail; the entry is not stored
    // (id -1, playlist 0, online, watch). Throws "Invalid URL" or the engine's error.
    MediaItem create_streaming_item(const QString& url, const FlagCheck& cancel_check = {}) const;

    // From metadata already fetched. An offline entry without a local file gets its audio
    // download queued. Throws "Playlist not found for this section." or the duplicate text.
    AddResult add_item_to_playlist(const MediaItem& source, std::int64_t playlist_id, MediaStorageMode scope);
    // Many at once, stored in one transaction; every entry passes the same tests as
    // add_item_to_playlist and the first refusal throws before anything is stored.
    std::vector<AddResult> add_items_to_playlist(const std::vector<MediaItem>& sources, std::int64_t playlist_id,
                                                 MediaStorageMode scope);
    // Blocking: analyses the URL on the calling thread, then adds as above. For front ends
    // without a GUI thread to protect (the command line). A local file (a path or a
    // "file:" URL) is added as it is, see local_file_item.
    AddResult add_playlist_url(const QString& url, std::int64_t playlist_id, MediaStorageMode scope);

    // Whether the text names a local file rather than a web page: a "file:" URL, or a path
    // that exists.
    static bool is_local_location(const QString& text);
    // Any thread (FFprobe, no store): an entry for a local audio or video file, with the
    // title, artist and length its tags give (the file name when it has no title). The
    // file stays where it is and is never the library's to remove. Throws when the text
    // names no regular file, or one that is not audio or video by its extension and its
    // content.
    MediaItem local_file_item(const QString& location) const;
    // Entries made by local_file_item into an offline playlist; local files are not
    // streamed from a page, so an online playlist refuses them.
    std::vector<AddResult> add_local_items(const std::vector<MediaItem>& items, std::int64_t playlist_id,
                                           MediaStorageMode scope);
    MediaItem copy_item_to_playlist(std::int64_t item_id, std::int64_t playlist_id, MediaStorageMode scope);
    // Blocking: analyses the URL, then download_watch_item.
    AddResult download_watch_url(const QString& url);
    // The video of an analysed entry into the hidden Watch bucket; an entry of the same
    // video that already has a file is returned instead, with no task.
    AddResult download_watch_item(const MediaItem& analysed);

    // A task map of the download queue; attaches the file of a finished download of ours
    // to its entry and to every entry of the same URL without a file. The service sees
    // every update of its queue itself and announces changed entries with item_updated;
    // calling this again for the same task does nothing.
    std::optional<MediaItem> handle_download_update(const JsonMap& task_data);

    // The entry and its position; files and thumbnails stay.
    void remove_online_playlist_item(std::int64_t item_id);
    // Also its downloaded file, to the trash, when no other entry holds that file and the
    // library made it (it lies in the application's data folder or the library's download
    // folders); a file the user brought in from elsewhere is never touched. Then the
    // thumbnail no other entry uses. Throws "Could not delete file: {error}" and changes
    // nothing when the trash refuses the file.
    void remove_offline_playlist_item(std::int64_t item_id);
    void delete_item(std::int64_t item_id);
    void rename_item(std::int64_t item_id, const QString& title);
    void move_item(std::int64_t item_id, std::int64_t playlist_id, MediaStorageMode scope);

    double get_playback_position(std::int64_t item_id) const;
    // The player's volume in percent (0-100), kept between runs.
    int player_volume() const;
    void save_player_volume(int percent);
    // Ignored for 0 or less, for transient entries and for entries no longer stored.
    void save_playback_position(std::int64_t item_id, double position_seconds);
    // A track played to its end starts from the beginning the next time.
    void forget_playback_position(std::int64_t item_id);

    // Where offline audio and watch videos are downloaded; created when asked for.
    QString library_folder() const;
    QString watch_folder() const;

Q_SIGNALS:
    // A stored entry changed outside the caller's hands (a download attached its file).
    void item_updated(const korvane::MediaItem& item);

private:
    void require_playlist(std::int64_t playlist_id, MediaStorageMode scope) const;
    void refuse_duplicate(std::int64_t playlist_id, const QString& url) const;
    bool needs_download(const MediaItem& entry) const;
    QString queue_audio_download(const MediaItem& entry, const QString& platform);
    MediaItem analyse(const QString& url, const FlagCheck& cancel_check) const;
    void cleanup_unused_thumbnail(const MediaItem& entry);
    void on_task_updated(const JsonMap& task_data);

    IMediaLibraryRepository& _store;
    ISettingsRepository& _settings;
    DownloadQueueManager& _queue;
    std::shared_ptr<DownloadService> _analysis;
    // Download task id to entry id; GUI thread only, never persisted.
    QHash<QString, std::int64_t> _pending_item_tasks;
};

} // namespace korvane
