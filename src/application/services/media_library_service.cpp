/*
 * Manages the media library: playlists and entries live in the store, missing files are fetched
 * through the download queue, and playback is resolved to a local file or a stream. A new entry is
 * stored first and then queued, with _pending_item_tasks linking the task's id to the entry's id.
 * When the queue reports that task completed, the file path is written into the entry and
 * item_updated is emitted. Offline entries are downloaded when their file is not on disk, online
 * ones are not. Whether the library may trash a file depends on file_made_here, which is set when
 * its own download completes.
 */
#include "application/services/media_library_service.h"

#include "application/services/download_queue_manager.h"
#include "application/services/download_service.h"
#include "domain/file_category.h"
#include "domain/path_record.h"
#include "domain/ports/i_media_library_repository.h"
#include "domain/ports/i_settings_repository.h"
#include "domain/user_error.h"
#include "domain/youtube_video_id.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/ffmpeg/media_tags.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/media/media_source_rules.h"
#include "infrastructure/media/thumbnail_cache.h"
#include "infrastructure/platform/platform.h"
#include "infrastructure/ytdlp/formats.h"
#include "infrastructure/ytdlp/ytdlp_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace korvane {
namespace {

const QString ITEM_NOT_FOUND = QStringLiteral("Item not found.");
const QString PLAYLIST_NOT_FOUND = QStringLiteral("Playlist not found for this section.");

// A path of nothing but spaces counts as no path at all, just like a missing one.
bool is_blank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

// The entry's file, normalized, when it exists as a regular file.
std::optional<QString> local_file_of(const MediaItem& item)
{
    if (is_blank(item.filepath))
        return std::nullopt;
    const media_source::LocalFile local = media_source::resolve_local_file(*item.filepath);
    if (!local.found)
        return std::nullopt;
    return local.path;
}

// The text is looked for in the whole URL, YouTube first, and the answer serves as the platform
// label of a download task.
QString platform_from_url(const QString& url)
{
    const QString lower = url.toLower();
    if (lower.contains(QLatin1String("youtube.com")) || lower.contains(QLatin1String("youtu.be")))
        return QStringLiteral("YouTube");
    if (lower.contains(QLatin1String("vimeo.com")))
        return QStringLiteral("Vimeo");
    return QStringLiteral("Web");
}

QString library_subfolder(const AppSettings& settings, const QString& name)
{
    const QString folder = QDir(app_paths::effective_download_folder(settings))
                               .filePath(QStringLiteral("Media Library") + QLatin1Char('/') + name);
    // Does nothing when the folder is already there, so it can run for each download and brings
    // back a folder deleted in between.
    QDir().mkpath(folder);
    return QDir::cleanPath(folder);
}

bool is_inside(const QString& path, const QString& folder)
{
    // Only `folder` is normalized here; the caller must pass `path` already normalized. The added
    // slash keeps "/cache/thumbs_old/a.jpg" from counting as inside "/cache/thumbs", and the test
    // for an empty root matters because "/" alone would match every absolute Unix path.
    const QString root = path_utils::normalize_path_for_storage(folder);
    return !root.isEmpty() && path.startsWith(root + QLatin1Char('/'));
}

} // namespace

// A null `analysis` is replaced by a DownloadService of its own, so the methods below call
// engine() without checking for null.
MediaLibraryService::MediaLibraryService(IMediaLibraryRepository& store, ISettingsRepository& settings,
                                         DownloadQueueManager& queue, std::shared_ptr<DownloadService> analysis,
                                         QObject* parent)
    : QObject(parent)
    , _store(store)
    , _settings(settings)
    , _queue(queue)
    , _analysis(analysis ? std::move(analysis) : std::make_shared<DownloadService>())
{
    // Registered under its full name so that the item can be carried by queued signal connections
    // between threads.
    qRegisterMetaType<MediaItem>("korvane::MediaItem");
    // The signal also comes for tasks that were not started here; handle_download_update sorts
    // those out by their id.
    connect(&_queue, &DownloadQueueManager::task_updated, this, &MediaLibraryService::on_task_updated);
}

MediaLibraryService::~MediaLibraryService() = default;

void MediaLibraryService::initialize()
{
    // Looked up by kind and not by name, so calling this at each start adds no second copy of
    // either playlist.
    if (!_store.get_playlist_by_kind(PlaylistKind::FAVORITES))
        _store.create_playlist(QStringLiteral("Favorites"), PlaylistKind::FAVORITES, MediaStorageMode::OFFLINE);
    if (!_store.get_playlist_by_kind(PlaylistKind::WATCH_LATER))
        _store.create_playlist(QStringLiteral("Watch Later"), PlaylistKind::WATCH_LATER, MediaStorageMode::OFFLINE);
}

std::vector<MediaPlaylist> MediaLibraryService::list_user_playlists(MediaStorageMode scope) const
{
    std::vector<MediaPlaylist> visible;
    // Names beginning with two underscores are kept out of the list. Such a playlist stays in the
    // store and can still be fetched by its id.
    for (MediaPlaylist& playlist : _store.list_playlists_by_scope(scope)) {
        if (!playlist.name.startsWith(QLatin1String("__")))
            visible.push_back(std::move(playlist));
    }
    return visible;
}

MediaPlaylist MediaLibraryService::create_playlist(const QString& name, MediaStorageMode scope)
{
    return _store.create_playlist(name.trimmed(), PlaylistKind::CUSTOM, scope);
}

void MediaLibraryService::rename_playlist(std::int64_t playlist_id, const QString& name)
{
    _store.rename_playlist(playlist_id, name);
}

void MediaLibraryService::delete_playlist(std::int64_t playlist_id) { _store.delete_playlist(playlist_id); }

std::optional<MediaPlaylist> MediaLibraryService::get_playlist(std::int64_t playlist_id) const
{
    return _store.get_playlist(playlist_id);
}

std::vector<MediaItem> MediaLibraryService::list_playlist_items(std::int64_t playlist_id, MediaStorageMode scope) const
{
    return _store.list_playlist_items_filtered(playlist_id, scope);
}

std::vector<MediaItem> MediaLibraryService::list_playable_items() const { return _store.list_playable_offline_items(); }

std::vector<MediaItem> MediaLibraryService::list_online_items() const
{
    // Goes through the visible playlists one after another, so entries of hidden playlists are
    // left out and a video held in two playlists appears twice.
    std::vector<MediaItem> items;
    for (const MediaPlaylist& playlist : list_user_playlists(MediaStorageMode::ONLINE)) {
        for (MediaItem& item : _store.list_playlist_items_filtered(playlist.id, MediaStorageMode::ONLINE))
            items.push_back(std::move(item));
    }
    return items;
}

void MediaLibraryService::reorder_playlist_items(std::int64_t playlist_id, const std::vector<std::int64_t>& item_ids)
{
    _store.reorder_items(playlist_id, item_ids);
}

std::vector<MediaItem> MediaLibraryService::search(const QString& query, std::optional<MediaStorageMode> scope) const
{
    // A blank query finds nothing, and the store is not asked.
    if (query.trimmed().isEmpty())
        return {};
    return _store.search_items(query, scope);
}

bool MediaLibraryService::is_item_downloading(std::int64_t item_id) const
{
    // The map leads from task to entry, so a question about an entry has to walk the queue. Being
    // in the map is not enough: a failed or cancelled task keeps its link, which is why the status
    // is checked as well.
    for (const DownloadTask& task : _queue.tasks()) {
        const auto mapped = _pending_item_tasks.constFind(task.id);
        if (mapped == _pending_item_tasks.constEnd() || *mapped != item_id)
            continue;
        if (task.status != DownloadStatus::FAILED && task.status != DownloadStatus::CANCELLED
            && task.status != DownloadStatus::COMPLETED)
            return true;
    }
    return false;
}

std::optional<MediaItem> MediaLibraryService::get_item(std::int64_t item_id) const { return _store.get_item(item_id); }

std::optional<MediaItem> MediaLibraryService::find_existing_by_video_id(const QString& url) const
{
    // Compared by video id and not by URL text, so differently written links to one video can
    // match. A URL without such an id finds nothing.
    const QString video_id = extract_youtube_video_id(url);
    if (video_id.isEmpty())
        return std::nullopt;
    return _store.find_item_with_filepath_by_video_id(video_id);
}

media_source::PlaybackSource MediaLibraryService::resolve_playback(const MediaItem& item, bool audio_only,
                                                                   bool force_local,
                                                                   const FlagCheck& cancel_check) const
{
    const std::optional<QString> local = local_file_of(item);
    bool prefer_local = false;
    if (force_local) {
        // With force_local a missing file is reported as a failure; there is no fallback to
        // streaming.
        if (!local)
            return {false, QStringLiteral("Local file is not ready yet."), QString()};
        prefer_local = true;
    } else {
        // An online entry is streamed even when it has a file on disk, unless the caller forces
        // the local one.
        prefer_local = !item.is_online() && local.has_value();
    }
    // Holds cancel_check by reference, so the resolver must not be kept beyond this call.
    const auto resolver = [this, &cancel_check](const QString& page_url, bool audio) {
        return _analysis->engine().get_playable_url(page_url, audio, cancel_check);
    };
    return media_source::resolve_playback_source(item.url, item.filepath.value_or(QString()), audio_only, prefer_local,
                                                 resolver);
}

// Builds an entry from what the engine reports and stores nothing. The id, playlist and modes are
// left for the callers to set.
MediaItem MediaLibraryService::analyse(const QString& url, const FlagCheck& cancel_check) const
{
    const MediaInfo info = _analysis->engine().analyze(url.trimmed(), false, cancel_check);
    MediaItem item;
    item.title = info.title;
    // The address reported by the engine is preferred, as it may differ from the one typed in; the
    // trimmed input is used when none is given.
    item.url = info.url.isEmpty() ? url.trimmed() : info.url;
    item.thumbnail_url = info.thumbnail_url;
    item.duration = info.duration;
    item.channel = info.channel;
    if (!info.thumbnail_url.isEmpty())
        item.thumbnail_path = thumbnail_cache::cache_thumbnail(info.thumbnail_url);
    item.added_at = QDateTime::currentDateTime();
    return item;
}

MediaItem MediaLibraryService::create_streaming_item(const QString& url, const FlagCheck& cancel_check) const
{
    if (!media_source::is_plausible_media_url(url))
        throw UserError(QStringLiteral("Invalid URL"));
    MediaItem item = analyse(url, cancel_check);
    // The entry exists in memory only and gets a reserved id instead of one from the store.
    // Without a path and in online mode, it is played from its URL.
    item.id = MediaItem::STREAMING_ID;
    item.playlist_id = 0;
    item.filepath.reset();
    item.storage_mode = MediaStorageMode::ONLINE;
    item.media_mode = MediaLibraryMode::WATCH;
    item.sort_order = 0;
    return item;
}

void MediaLibraryService::require_playlist(std::int64_t playlist_id, MediaStorageMode scope) const
{
    const std::optional<MediaPlaylist> playlist = _store.get_playlist(playlist_id);
    // A playlist of the other scope is refused with the same message as a missing one, so an
    // offline entry cannot be added under an online playlist's id.
    if (!playlist || playlist->scope != scope)
        throw UserError(PLAYLIST_NOT_FOUND);
}

void MediaLibraryService::refuse_duplicate(std::int64_t playlist_id, const QString& url) const
{
    // Only URLs that yield a YouTube id are compared; other addresses can be added to the same
    // playlist more than once.
    const QString video_id = extract_youtube_video_id(url);
    if (!video_id.isEmpty() && _store.find_item_in_playlist_by_video_id(playlist_id, video_id))
        throw UserError(PLAYLIST_DUPLICATE_MESSAGE);
}

// Also true when a path is stored but the file behind it is gone, so such an entry is downloaded
// when it is added.
bool MediaLibraryService::needs_download(const MediaItem& entry) const
{
    // An online entry is never downloaded, even without a file.
    return entry.storage_mode == MediaStorageMode::OFFLINE && !local_file_of(entry);
}

QString MediaLibraryService::queue_audio_download(const MediaItem& entry, const QString& platform)
{
    const std::optional<MediaPlaylist> playlist = _store.get_playlist(entry.playlist_id);
    DownloadTask task;
    task.title = entry.title;
    task.url = entry.url;
    task.platform = platform;
    task.media_type = MediaDownloadType::AUDIO;
    task.output_folder = library_folder();
    task.format_id = formats::DEFAULT_AUDIO_FORMAT;
    task.thumbnail_url = entry.thumbnail_url;
    // Built from the playlist's id, so tasks for entries of playlist 12 all carry "library-12",
    // apart from the "watch-" ids used for watched videos.
    task.playlist_id = QStringLiteral("library-%1").arg(entry.playlist_id);
    task.playlist_title = playlist ? playlist->name : QString();
    // Linked before the task is queued: an update sent from within add_task would otherwise be
    // ignored as unknown. The id is also copied first, because the task is moved away on the next
    // step.
    _pending_item_tasks.insert(task.id, entry.id);
    QString task_id = task.id;
    _queue.add_task(std::move(task));
    return task_id;
}

MediaLibraryService::AddResult
MediaLibraryService::add_item_to_playlist(const MediaItem& source, std::int64_t playlist_id, MediaStorageMode scope)
{
    // A batch of one gives exactly one result or throws, so front() has something to return.
    return add_items_to_playlist({source}, playlist_id, scope).front();
}

std::vector<MediaLibraryService::AddResult>
MediaLibraryService::add_items_to_playlist(const std::vector<MediaItem>& sources, std::int64_t playlist_id,
                                           MediaStorageMode scope)
{
    require_playlist(playlist_id, scope);
    // One pass over the library's YouTube entries serves the whole batch: asking the
    // store per entry would read the library once per entry.
    std::unordered_set<std::string> videos_in_playlist;
    std::unordered_map<std::string, QString> file_of_video;
    bool any_youtube = false;
    // Without a YouTube source there is nothing to compare, and reading the library's entries is
    // skipped.
    for (const MediaItem& source : sources)
        any_youtube = any_youtube || !extract_youtube_video_id(source.url).isEmpty();
    if (any_youtube) {
        for (const MediaItem& known : _store.list_youtube_items()) {
            const std::string video_id = extract_youtube_video_id(known.url).toStdString();
            if (video_id.empty())
                continue;
            if (known.playlist_id == playlist_id)
                videos_in_playlist.insert(video_id);
            // The first entry with a path wins for each video. Whether that file still exists is
            // checked later, and only for the videos that need it.
            if (!is_blank(known.filepath) && file_of_video.count(video_id) == 0)
                file_of_video.emplace(video_id, *known.filepath);
        }
    }
    std::vector<MediaItem> entries;
    entries.reserve(sources.size());
    for (const MediaItem& source : sources) {
        const std::string video_id = extract_youtube_video_id(source.url).toStdString();
        // One insert makes two checks: it fails for a video already in the playlist and for one
        // that comes twice in the batch. With sources A, B, A the third insert fails and throws.
        // Nothing has been stored by then, so a batch with a duplicate adds no entry at all.
        if (!video_id.empty() && !videos_in_playlist.insert(video_id).second)
            throw UserError(PLAYLIST_DUPLICATE_MESSAGE);
        MediaItem entry = source;
        entry.id = MediaItem::NOT_STORED_ID;
        // Only the library's own download of the entry makes its file the library's.
        entry.file_made_here = false;
        entry.playlist_id = playlist_id;
        entry.storage_mode = scope;
        entry.media_mode = MediaLibraryMode::LISTEN;
        entry.sort_order = 0;
        entry.added_at = QDateTime::currentDateTime();
        // A video already downloaded for another playlist lends its file, provided it is still on
        // disk; otherwise the path stays empty and an offline entry is queued below. Because
        // file_made_here stays false, the borrowed file is not counted as this entry's own
        // download.
        if (is_blank(entry.filepath) && !video_id.empty()) {
            const auto known = file_of_video.find(video_id);
            MediaItem holder;
            if (known != file_of_video.end())
                holder.filepath = known->second;
            entry.filepath = local_file_of(holder);
        }
        entries.push_back(std::move(entry));
    }
    // Stored first, so that a download finishing at once finds its entry.
    entries = _store.add_items(std::move(entries));
    std::vector<AddResult> results;
    results.reserve(entries.size());
    for (MediaItem& entry : entries) {
        std::optional<QString> task_id;
        // Must come before the entry is moved into the result, as the task is built from its
        // fields.
        if (needs_download(entry))
            task_id = queue_audio_download(entry, platform_from_url(entry.url));
        results.push_back({std::move(entry), task_id});
    }
    return results;
}

MediaLibraryService::AddResult MediaLibraryService::add_playlist_url(const QString& url, std::int64_t playlist_id,
                                                                     MediaStorageMode scope)
{
    // Files on disk are taken first and skip the online analysis, which has nothing to look up for
    // them.
    if (is_local_location(url))
        return add_local_items({local_file_item(url)}, playlist_id, scope).front();
    if (!media_source::is_plausible_media_url(url))
        throw UserError(QStringLiteral("Please enter a valid media URL."));
    require_playlist(playlist_id, scope);
    // Checked before the analysis to save a network lookup for a known duplicate. The add repeats
    // the check, since the analysed URL may differ from the one entered.
    refuse_duplicate(playlist_id, url);
    return add_item_to_playlist(analyse(url, {}), playlist_id, scope);
}

bool MediaLibraryService::is_local_location(const QString& text)
{
    const QString value = text.trimmed();
    // A "file:" link counts as local even if nothing is there, so a wrong one ends in "No such
    // file" and not in a complaint about the URL.
    if (value.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return true;
    // Plain text is local only if it names something that exists; a relative name is looked up
    // from the working directory. Text with "://" is left to be handled as a web address.
    return !value.contains(QLatin1String("://")) && !value.isEmpty() && QFileInfo::exists(value);
}

MediaItem MediaLibraryService::local_file_item(const QString& location) const
{
    const QString path = media_source::existing_local_file(location);
    if (path.isEmpty())
        throw UserError(QStringLiteral("No such file: ") + location.trimmed());
    // What a link leads to decides: a link named "song.mp3" to a system file is no song.
    const QFileInfo target(QFileInfo(path).canonicalFilePath());
    QSet<QString> media = organizer_extensions_of(FileCategory::MUSIC);
    media.unite(organizer_extensions_of(FileCategory::VIDEOS));
    // Lower-cased with its dot to match the set's entries, so "Song.MP3" is looked up as ".mp3".
    const QString extension = QLatin1Char('.') + target.suffix().toLower();
    // The extension and file type are tested first, so tags are read only from regular files with
    // a known media extension.
    const std::optional<MediaTags> tags =
        media.contains(extension) && target.isFile() ? read_media_tags(target.absoluteFilePath()) : std::nullopt;
    // The extension alone does not decide: a file in which neither an audio nor a video stream is
    // found is refused too.
    if (!tags || (!tags->has_audio && !tags->has_video))
        throw UserError(QStringLiteral("Not an audio or video file: ") + path);
    MediaItem item;
    item.id = MediaItem::NOT_STORED_ID;
    // Without a title tag the name under which the user gave the file is used, minus its last
    // extension: "live.2020.mp3" becomes "live.2020". For a link, that is the link's name and not
    // its target's.
    item.title = tags->title.isEmpty() ? QFileInfo(path).completeBaseName() : tags->title;
    item.channel = tags->artist;
    item.duration = tags->duration_seconds;
    // As the file exists, needs_download is false for this entry and adding it queues nothing.
    item.filepath = path;
    item.url = path;
    item.storage_mode = MediaStorageMode::OFFLINE;
    return item;
}

std::vector<MediaLibraryService::AddResult> MediaLibraryService::add_local_items(const std::vector<MediaItem>& items,
                                                                                 std::int64_t playlist_id,
                                                                                 MediaStorageMode scope)
{
    // Online entries are played from their URL, which for a local file is only a path on disk.
    if (scope != MediaStorageMode::OFFLINE)
        throw UserError(QStringLiteral("Local files go into an offline playlist."));
    return add_items_to_playlist(items, playlist_id, scope);
}

MediaItem MediaLibraryService::copy_item_to_playlist(std::int64_t item_id, std::int64_t playlist_id,
                                                     MediaStorageMode scope)
{
    const std::optional<MediaItem> source = _store.get_item(item_id);
    if (!source)
        throw UserError(ITEM_NOT_FOUND);
    require_playlist(playlist_id, scope);
    refuse_duplicate(playlist_id, source->url);
    // An offline copy without a path takes the full route, which looks for the video's file
    // elsewhere in the library and otherwise queues a download.
    if (scope == MediaStorageMode::OFFLINE && is_blank(source->filepath))
        return add_item_to_playlist(*source, playlist_id, scope).item;
    // The path and file_made_here are copied as they are, so both entries refer to one file. If
    // two offline entries share a downloaded file, removing the first finds one other user and
    // keeps it; removing the second finds none and moves it to the trash.
    MediaItem copy = *source;
    copy.id = MediaItem::NOT_STORED_ID;
    copy.playlist_id = playlist_id;
    copy.storage_mode = scope;
    copy.media_mode = MediaLibraryMode::LISTEN;
    copy.sort_order = 0;
    copy.added_at = QDateTime::currentDateTime();
    return _store.add_item(copy);
}

MediaLibraryService::AddResult MediaLibraryService::download_watch_url(const QString& url)
{
    if (!media_source::is_plausible_media_url(url))
        throw UserError(QStringLiteral("Invalid URL"));
    // Saves the analysis when the video is already in the library. A result without a task id
    // tells the caller that no download was started.
    if (std::optional<MediaItem> existing = find_existing_by_video_id(url); existing && !is_blank(existing->filepath))
        return {*existing, std::nullopt};
    return download_watch_item(analyse(url, {}));
}

MediaLibraryService::AddResult MediaLibraryService::download_watch_item(const MediaItem& analysed)
{
    // Repeated here because an analysed item can also be passed in directly, and because the
    // analysed URL may yield an id that the entered one did not.
    if (std::optional<MediaItem> existing = find_existing_by_video_id(analysed.url);
        existing && !is_blank(existing->filepath))
        return {*existing, std::nullopt};
    std::optional<MediaPlaylist> bucket;
    // The playlist that holds watched videos is found by name and created with the first download
    // that needs it.
    for (MediaPlaylist& playlist : _store.list_playlists_by_scope(MediaStorageMode::OFFLINE)) {
        if (playlist.name == WATCH_BUCKET_NAME) {
            bucket = std::move(playlist);
            break;
        }
    }
    if (!bucket)
        bucket = _store.create_playlist(WATCH_BUCKET_NAME, PlaylistKind::CUSTOM, MediaStorageMode::OFFLINE);

    MediaItem entry = analysed;
    entry.id = MediaItem::NOT_STORED_ID;
    entry.playlist_id = bucket->id;
    // Starts without a path, so the entry is not taken for a finished download before the queue
    // reports completion.
    entry.filepath.reset();
    entry.storage_mode = MediaStorageMode::OFFLINE;
    entry.media_mode = MediaLibraryMode::WATCH;
    entry.sort_order = 0;
    entry.added_at = QDateTime::currentDateTime();
    // Stored before the task is built, because the link below needs the id assigned by the store.
    entry = _store.add_item(entry);

    DownloadTask task;
    task.title = entry.title;
    task.url = entry.url;
    task.platform = platform_from_url(entry.url);
    task.media_type = MediaDownloadType::VIDEO;
    task.output_folder = watch_folder();
    task.format_id = formats::DEFAULT_VIDEO_FORMAT;
    task.thumbnail_url = entry.thumbnail_url;
    task.playlist_id = QStringLiteral("watch-%1").arg(bucket->id);
    task.playlist_title = QStringLiteral("Watch");
    // As with audio, the link has to exist before the queue sees the task.
    _pending_item_tasks.insert(task.id, entry.id);
    const QString task_id = task.id;
    _queue.add_task(std::move(task));
    return {entry, task_id};
}

std::optional<MediaItem> MediaLibraryService::handle_download_update(const JsonMap& task_data)
{
    // A missing field or one that is not a string reads as empty text, so an incomplete update is
    // passed over without an exception.
    const auto text_of = [&task_data](const char* key) {
        const auto found = task_data.find(key);
        if (found == task_data.end() || !found->is_string())
            return QString();
        return QString::fromStdString(found->get<std::string>());
    };
    const QString task_id = text_of("id");
    // Failed and cancelled updates leave the link in place, so a later completion under the same
    // task id still finds its entry.
    if (!_pending_item_tasks.contains(task_id) || text_of("status") != QLatin1String("completed"))
        return std::nullopt;
    // Taking the link out makes this happen once per task: a repeated "completed" update is
    // ignored.
    const std::int64_t item_id = _pending_item_tasks.take(task_id);
    std::optional<MediaItem> item = _store.get_item(item_id);
    // The entry may have been removed while its download ran; the link is gone by now, and there
    // is nothing to update.
    if (!item)
        return std::nullopt;
    const QString filepath = path_in(task_data, "filepath");
    // A completed task without a path leaves the entry unchanged, yet the entry is still returned
    // and so reported as updated.
    if (!filepath.isEmpty()) {
        const QString path = path_utils::normalize_path_for_storage(filepath);
        item->filepath = path;
        // Downloaded by the library for this entry: removing the entry may take it along.
        item->file_made_here = true;
        if (task_data.contains("title") && task_data["title"].is_string())
            item->title = text_of("title");
        _store.update_item(*item);
        _store.sync_filepath_for_url(item->url, path, item->title);
    }
    return item;
}

void MediaLibraryService::on_task_updated(const JsonMap& task_data)
{
    if (const std::optional<MediaItem> item = handle_download_update(task_data))
        Q_EMIT item_updated(*item);
}

void MediaLibraryService::remove_online_playlist_item(std::int64_t item_id)
{
    // Removes just the stored entry; a file or thumbnail it refers to stays on disk.
    if (!_store.get_item(item_id))
        throw UserError(ITEM_NOT_FOUND);
    _store.delete_item(item_id);
}

void MediaLibraryService::remove_offline_playlist_item(std::int64_t item_id)
{
    const std::optional<MediaItem> item = _store.get_item(item_id);
    if (!item)
        throw UserError(ITEM_NOT_FOUND);
    if (const std::optional<QString> file = local_file_of(*item)) {
        // Other entries may hold the path as stored here or in its normalized form, so both
        // spellings are counted, the second only when it differs. The entry's own id is passed
        // along to keep it out of the count.
        const bool shared = _store.count_items_with_filepath(*item->filepath, item_id) > 0
                            || (*file != *item->filepath && _store.count_items_with_filepath(*file, item_id) > 0);
        // Both conditions are needed: a file added from the user's disk is kept even when no other
        // entry uses it, and a downloaded one is kept while another entry does.
        if (!shared && item->file_made_here) {
            // Done before the entry is deleted: if the trash refuses the file, the exception
            // leaves the entry in the store and the removal can be tried again.
            const QString error = platform::move_to_trash(*file);
            if (!error.isEmpty())
                throw UserError(QStringLiteral("Could not delete file ") + *file + QStringLiteral(": ") + error);
        }
    }
    cleanup_unused_thumbnail(*item);
    _store.delete_item(item_id);
}

void MediaLibraryService::cleanup_unused_thumbnail(const MediaItem& entry)
{
    // Entries with the same thumbnail URL share one cached image, so it stays until the last of
    // them is removed. The entry is still stored at this point, hence its id in the call.
    const bool shared = _store.count_items_with_thumbnail_url(entry.thumbnail_url, entry.id) > 0;
    if (shared)
        return;
    // Only a file in the thumbnail cache is ours to remove; a stored path elsewhere is
    // left alone.
    if (!is_blank(entry.thumbnail_path) && QFileInfo(*entry.thumbnail_path).isFile()
        && is_inside(path_utils::normalize_path_for_storage(*entry.thumbnail_path),
                     thumbnail_cache::get_thumbnail_cache_dir()))
        QFile::remove(*entry.thumbnail_path);
    if (!entry.thumbnail_url.isEmpty())
        thumbnail_cache::release_cached_thumbnail(entry.thumbnail_url);
}

void MediaLibraryService::delete_item(std::int64_t item_id) { _store.delete_item(item_id); }

void MediaLibraryService::rename_item(std::int64_t item_id, const QString& title)
{
    std::optional<MediaItem> item = _store.get_item(item_id);
    // A missing entry is ignored here, unlike in the two playlist removals, which throw.
    if (!item)
        return;
    item->title = title.trimmed();
    _store.update_item(*item);
}

void MediaLibraryService::move_item(std::int64_t item_id, std::int64_t playlist_id, MediaStorageMode scope)
{
    std::optional<MediaItem> item = _store.get_item(item_id);
    const std::optional<MediaPlaylist> playlist = _store.get_playlist(playlist_id);
    // The scope must be that of the target playlist, otherwise the entry quietly stays where it
    // is. On success only its playlist changes; the storage mode and sort order are kept.
    if (!item || !playlist || playlist->scope != scope)
        return;
    item->playlist_id = playlist_id;
    _store.update_item(*item);
}

double MediaLibraryService::get_playback_position(std::int64_t item_id) const
{
    const std::optional<PlaybackPosition> position = _store.get_playback_position(item_id);
    // An entry without a saved position starts from the beginning.
    return position ? position->position_seconds : 0.0;
}

// Limited on reading as well as on saving, so a stored value of 150 still gives the player 100.
int MediaLibraryService::player_volume() const { return std::clamp(_settings.get().player_volume, 0, 100); }

void MediaLibraryService::save_player_volume(int percent)
{
    // Starts from the current settings and changes one field, so saving the volume keeps the rest.
    AppSettings settings = _settings.get();
    settings.player_volume = std::clamp(percent, 0, 100);
    _settings.save(settings);
}

// A position of zero or less is not saved and so does not overwrite an earlier one; clearing it
// takes forget_playback_position.
void MediaLibraryService::save_playback_position(std::int64_t item_id, double position_seconds)
{
    // A position saved by the timer just after its entry was removed must not raise.
    if (position_seconds <= 0 || item_id < 0 || !_store.get_item(item_id))
        return;
    _store.save_playback_position(item_id, position_seconds);
}

void MediaLibraryService::forget_playback_position(std::int64_t item_id)
{
    if (item_id >= 0)
        _store.forget_playback_position(item_id);
}

// The settings are read on each call, so a changed download folder applies from the next download
// on, while finished files stay where they are.
QString MediaLibraryService::library_folder() const
{
    return library_subfolder(_settings.get(), QStringLiteral("Offline Playlist"));
}

QString MediaLibraryService::watch_folder() const
{
    return library_subfolder(_settings.get(), QStringLiteral("Watch"));
}

} // namespace korvane
