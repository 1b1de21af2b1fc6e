/*
 * Stores the media library: playlists, their items, and the playback position of each item. Reads
 * start from playlist_select or item_select, which produce a fixed column order even on a file
 * lacking the later columns, and read_playlist and read_item turn the rows into objects by
 * position. Writes name the later columns directly and so need the migrated schema. Work that
 * spans several statements runs in an immediate transaction, which takes the write lock at the
 * start. Lookups by video id narrow the rows in SQL first and compare the extracted ids in C++.
 */
#include "infrastructure/database/repositories/media_library_repository.h"

#include "domain/path_record.h"
#include "domain/youtube_video_id.h"
#include "infrastructure/database/database_connection.h"
#include "infrastructure/database/db_time.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <stdexcept>
#include <string>

namespace korvane {
namespace {

// Columns of schema version 5; a file made before it still reads, with the defaults the
// later columns would have had.
bool has_column(SQLite::Database& db, const char* table, const char* column)
{
    SQLite::Statement query(db, std::string("PRAGMA table_info(") + table + ")");
    while (query.executeStep()) {
        if (query.getColumn(1).getString() == column)
            return true;
    }
    return false;
}

// The start of a playlist query, to which callers append WHERE or ORDER BY using the alias p. The
// five columns must stay in the order read_playlist expects. Without a scope column the literal
// 'offline' takes its place, the same value migration 5 gives to existing rows.
std::string playlist_select(SQLite::Database& db)
{
    const bool scope = has_column(db, "media_playlists", "scope");
    return std::string("SELECT p.id, p.name, p.kind, p.created_at, ") + (scope ? "p.scope" : "'offline'")
           + " FROM media_playlists p ";
}

// The start of an item query with the alias i. Its fourteen columns match the indexes 0 to 13 in
// read_item. A missing column is replaced by a constant instead of being left out, so the ones
// after it keep their index: without channel, position 12 is '' and file_owned is still at 13.
std::string item_select(SQLite::Database& db)
{
    const bool thumbnail_path = has_column(db, "media_items", "thumbnail_path");
    const bool channel = has_column(db, "media_items", "channel");
    const bool file_owned = has_column(db, "media_items", "file_owned");
    return std::string("SELECT i.id, i.playlist_id, i.title, i.url, i.filepath, i.thumbnail_url, i.duration, "
                       "i.storage_mode, i.media_mode, i.sort_order, i.added_at, ")
           + (thumbnail_path ? "i.thumbnail_path" : "NULL") + ", " + (channel ? "i.channel" : "''") + ", "
           + (file_owned ? "i.file_owned" : "0") + " FROM media_items i ";
}

QString text_at(const SQLite::Statement& row, int index)
{
    // Straight from SQLite's buffer: a long playlist reads a dozen texts per row.
    const SQLite::Column column = row.getColumn(index);
    return QString::fromUtf8(column.getText(), column.getBytes());
}

// Keeps null apart from empty text, a difference text_at loses.
std::optional<QString> optional_text_at(const SQLite::Statement& row, int index)
{
    if (row.isColumnNull(index))
        return std::nullopt;
    return text_at(row, index);
}

// File paths are kept as the bytes that name the file, which need not be UTF-8.
std::optional<QString> optional_path_at(const SQLite::Statement& row, int index)
{
    if (row.isColumnNull(index))
        return std::nullopt;
    const SQLite::Column column = row.getColumn(index);
    return path_from_record(std::string(column.getText(), static_cast<std::size_t>(column.getBytes())));
}

// Throws where the history repositories skip the row, so one unreadable stamp makes the whole
// listing or lookup fail. The message carries the stored text to help find the row.
QDateTime time_at(const SQLite::Statement& row, int index)
{
    const auto time = parse_db_time(text_at(row, index));
    if (!time)
        throw std::invalid_argument("unreadable media library time stamp: " + row.getColumn(index).getString());
    return *time;
}

// Expects the column order of playlist_select. An exception from the time stamp passes through
// read_playlists to the caller, and the playlists read so far are lost with it.
MediaPlaylist read_playlist(const SQLite::Statement& row)
{
    MediaPlaylist playlist;
    playlist.id = row.getColumn(0).getInt64();
    playlist.name = text_at(row, 1);
    playlist.kind = playlist_kind_from_text(text_at(row, 2));
    playlist.created_at = time_at(row, 3);
    playlist.scope = media_storage_mode_from_text(text_at(row, 4));
    return playlist;
}

// Null thumbnail_url reads as empty text, null duration and sort_order as 0 (getInt64 of
// a null is 0).
MediaItem read_item(const SQLite::Statement& row)
{
    MediaItem item;
    item.id = row.getColumn(0).getInt64();
    item.playlist_id = row.getColumn(1).getInt64();
    item.title = text_at(row, 2);
    item.url = text_at(row, 3);
    item.filepath = optional_path_at(row, 4);
    item.thumbnail_url = text_at(row, 5);
    item.duration = row.getColumn(6).getInt64();
    item.storage_mode = media_storage_mode_from_text(text_at(row, 7));
    item.media_mode = media_library_mode_from_text(text_at(row, 8));
    item.sort_order = row.getColumn(9).getInt64();
    item.added_at = time_at(row, 10);
    item.thumbnail_path = optional_text_at(row, 11);
    item.channel = text_at(row, 12);
    item.file_made_here = row.getColumn(13).getInt() != 0;
    return item;
}

std::vector<MediaPlaylist> read_playlists(SQLite::Statement& query)
{
    std::vector<MediaPlaylist> playlists;
    while (query.executeStep())
        playlists.push_back(read_playlist(query));
    return playlists;
}

std::vector<MediaItem> read_items(SQLite::Statement& query)
{
    std::vector<MediaItem> items;
    while (query.executeStep())
        items.push_back(read_item(query));
    return items;
}

std::optional<MediaItem> read_first_item(SQLite::Statement& query)
{
    if (!query.executeStep())
        return std::nullopt;
    return read_item(query);
}

// The std::string is a temporary that is gone after this call, which works because SQLiteCpp's
// bind copies the text; bindNoCopy would leave a dangling pointer.
void bind_text(SQLite::Statement& statement, int index, const QString& text)
{
    statement.bind(index, text.toStdString());
}

// Calling bind with the index alone stores null, so a missing value stays distinct from an empty
// one when it is read back.
void bind_optional_text(SQLite::Statement& statement, int index, const std::optional<QString>& text)
{
    if (text)
        bind_text(statement, index, *text);
    else
        statement.bind(index);
}

// Paths go through path_record on writing and on comparing alike. Binding one with bind_text
// instead could give different bytes, and then the filepath lookup would miss the row.
void bind_path(SQLite::Statement& statement, int index, const QString& path)
{
    statement.bind(index, path_record(path));
}

void bind_optional_path(SQLite::Statement& statement, int index, const std::optional<QString>& path)
{
    if (path)
        bind_path(statement, index, *path);
    else
        statement.bind(index);
}

// True for no value, for empty text and for text of white space alone.
bool is_blank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

// Runs the prepared INSERT_ITEM once and returns the item with its new id. The statement may have
// been used before, as in add_items, so it is first reset, which SQLite requires before a new run,
// and cleared so that no value of the previous item can linger.
MediaItem insert_item(SQLite::Database& db, SQLite::Statement& insert, MediaItem item)
{
    insert.reset();
    insert.clearBindings();
    insert.bind(1, item.playlist_id);
    bind_text(insert, 2, item.title);
    bind_text(insert, 3, item.url);
    bind_optional_path(insert, 4, item.filepath);
    bind_text(insert, 5, item.thumbnail_url);
    insert.bind(6, item.duration);
    bind_text(insert, 7, to_text(item.storage_mode));
    bind_text(insert, 8, to_text(item.media_mode));
    insert.bind(9, item.sort_order);
    // An item without a valid added_at is stamped with the current time. An invalid QDateTime
    // would format to unusable text, and time_at would then throw on each later read of that row.
    bind_text(insert, 10, to_db_time(item.added_at.isValid() ? item.added_at : QDateTime::currentDateTime()));
    bind_optional_text(insert, 11, item.thumbnail_path);
    bind_text(insert, 12, item.channel);
    insert.bind(13, item.file_made_here ? 1 : 0);
    insert.exec();
    item.id = db.getLastInsertRowid();
    return item;
}

// The thirteen question marks are filled by number in insert_item, so a column added here needs a
// mark, a bind there, and usually a place in update_item and item_select too.
constexpr const char* INSERT_ITEM =
    "INSERT INTO media_items (playlist_id, title, url, filepath, thumbnail_url, duration, storage_mode, "
    "media_mode, sort_order, added_at, thumbnail_path, channel, file_owned) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?)";

} // namespace

MediaLibraryRepository::MediaLibraryRepository(std::shared_ptr<DatabaseConnection> db) : _db(std::move(db)) {}

std::vector<MediaPlaylist> MediaLibraryRepository::list_playlists() const
{
    // Favorites sort first (0), Watch Later second (1) and the rest (2) by name; the id settles
    // equal names, so the order is the same on each call.
    SQLite::Database& db = _db->connection();
    SQLite::Statement query(db, playlist_select(db)
                                    + "ORDER BY CASE p.kind WHEN 'favorites' THEN 0 WHEN 'watch_later' THEN 1 "
                                      "ELSE 2 END, p.name, p.id");
    return read_playlists(query);
}

std::vector<MediaPlaylist> MediaLibraryRepository::list_playlists_by_scope(MediaStorageMode scope) const
{
    SQLite::Database& db = _db->connection();
    // Without the column the condition becomes 'offline' = ?, so asking for the offline scope
    // returns all custom playlists and asking for another scope returns none. Built-in playlists
    // are left out in either case.
    const bool has_scope = has_column(db, "media_playlists", "scope");
    SQLite::Statement query(db, playlist_select(db) + "WHERE p.kind = 'custom' AND "
                                    + (has_scope ? "p.scope" : "'offline'") + " = ? ORDER BY p.name, p.id");
    bind_text(query, 1, to_text(scope));
    return read_playlists(query);
}

std::optional<MediaPlaylist> MediaLibraryRepository::get_playlist(std::int64_t playlist_id) const
{
    SQLite::Database& db = _db->connection();
    SQLite::Statement query(db, playlist_select(db) + "WHERE p.id = ?");
    query.bind(1, playlist_id);
    if (!query.executeStep())
        return std::nullopt;
    return read_playlist(query);
}

std::optional<MediaPlaylist> MediaLibraryRepository::get_playlist_by_kind(PlaylistKind kind) const
{
    SQLite::Database& db = _db->connection();
    SQLite::Statement query(db, playlist_select(db) + "WHERE p.kind = ? LIMIT 1");
    bind_text(query, 1, to_text(kind));
    if (!query.executeStep())
        return std::nullopt;
    return read_playlist(query);
}

MediaPlaylist MediaLibraryRepository::create_playlist(const QString& name, PlaylistKind kind, MediaStorageMode scope)
{
    MediaPlaylist playlist;
    playlist.name = name.trimmed();
    playlist.kind = kind;
    playlist.created_at = QDateTime::currentDateTime();
    playlist.scope = scope;
    SQLite::Database& db = _db->connection();
    // Favorites and Watch Later exist once. Two processes starting together both find them
    // missing, so the check is repeated under the write lock and the later one gets the
    // playlist the earlier one made.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    if (kind != PlaylistKind::CUSTOM) {
        // Returning here leaves the transaction uncommitted, and its destructor rolls it back;
        // nothing had been written. The caller gets the existing playlist with its stored name and
        // scope, not the ones passed in.
        if (std::optional<MediaPlaylist> existing = get_playlist_by_kind(kind))
            return *existing;
    }
    SQLite::Statement insert(db, "INSERT INTO media_playlists (name, kind, created_at, scope) VALUES (?, ?, ?, ?)");
    bind_text(insert, 1, playlist.name);
    bind_text(insert, 2, to_text(kind));
    bind_text(insert, 3, to_db_time(playlist.created_at));
    bind_text(insert, 4, to_text(scope));
    insert.exec();
    playlist.id = db.getLastInsertRowid();
    transaction.commit();
    return playlist;
}

void MediaLibraryRepository::rename_playlist(std::int64_t playlist_id, const QString& name)
{
    // The kind test protects the built-in playlists. For one of those, or for an unknown id, no
    // row matches and the call ends without an error.
    SQLite::Statement update(_db->connection(), "UPDATE media_playlists SET name = ? WHERE id = ? AND kind = 'custom'");
    bind_text(update, 1, name.trimmed());
    update.bind(2, playlist_id);
    update.exec();
}

void MediaLibraryRepository::delete_playlist(std::int64_t playlist_id)
{
    // Built-in playlists are left alone, as in rename_playlist. The items are not deleted here but
    // by the cascade declared on media_items, which needs foreign keys to be on.
    SQLite::Statement remove(_db->connection(), "DELETE FROM media_playlists WHERE id = ? AND kind = 'custom'");
    remove.bind(1, playlist_id);
    remove.exec();
}

std::vector<MediaItem> MediaLibraryRepository::list_items(std::int64_t playlist_id) const
{
    SQLite::Database& db = _db->connection();
    // Items sharing a sort_order, such as those left at the default 0, fall back to the order in
    // which they were inserted.
    SQLite::Statement query(db, item_select(db) + "WHERE i.playlist_id = ? ORDER BY i.sort_order, i.id");
    query.bind(1, playlist_id);
    return read_items(query);
}

std::vector<MediaItem> MediaLibraryRepository::list_playlist_items_filtered(std::int64_t playlist_id,
                                                                            MediaStorageMode storage_mode) const
{
    SQLite::Database& db = _db->connection();
    SQLite::Statement query(db, item_select(db)
                                    + "WHERE i.playlist_id = ? AND i.storage_mode = ? ORDER BY i.sort_order, i.id");
    query.bind(1, playlist_id);
    bind_text(query, 2, to_text(storage_mode));
    return read_items(query);
}

std::vector<MediaItem> MediaLibraryRepository::list_playable_offline_items() const
{
    SQLite::Database& db = _db->connection();
    // No column of p is read; the inner join serves to drop items whose playlist row does not
    // exist. The conditions look at the stored path alone, not at whether the file is still on
    // disk.
    SQLite::Statement query(db, item_select(db)
                                    + "JOIN media_playlists p ON p.id = i.playlist_id WHERE i.storage_mode = 'offline' "
                                      "AND i.filepath IS NOT NULL AND i.filepath != '' ORDER BY i.added_at DESC, "
                                      "i.id DESC");
    return read_items(query);
}

// Numbers the items by their place in the list: ids 7, 3, 9 get sort_order 0, 1, 2. An id from
// another playlist changes no row but still uses up a number, so if 3 lived elsewhere, 7 and 9
// would get 0 and 2. Items of the playlist that are not in the list keep their old number.
void MediaLibraryRepository::reorder_items(std::int64_t playlist_id, const std::vector<std::int64_t>& item_ids)
{
    SQLite::Database& db = _db->connection();
    // One transaction for the whole list, so an error halfway leaves the previous order and not a
    // mix of both.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement update(db, "UPDATE media_items SET sort_order = ? WHERE id = ? AND playlist_id = ?");
    std::int64_t order = 0;
    for (const std::int64_t id : item_ids) {
        // A statement that has run to its end must be reset before it can be bound and run again.
        update.reset();
        update.bind(1, order++);
        update.bind(2, id);
        update.bind(3, playlist_id);
        update.exec();
    }
    transaction.commit();
}

std::vector<MediaItem> MediaLibraryRepository::list_items_for_mode(MediaLibraryMode mode) const
{
    SQLite::Database& db = _db->connection();
    SQLite::Statement query(db, item_select(db) + "WHERE i.media_mode = ? ORDER BY i.added_at DESC, i.id DESC");
    bind_text(query, 1, to_text(mode));
    return read_items(query);
}

std::vector<MediaItem> MediaLibraryRepository::search_items(const QString& query_text,
                                                            std::optional<MediaStorageMode> scope) const
{
    SQLite::Database& db = _db->connection();
    const bool has_channel = has_column(db, "media_items", "channel");
    // The numbered ?1 lets a single bound value serve each LIKE. The parentheses matter: without
    // them the scope condition added below would apply to the last OR branch alone, and title
    // matches from other scopes would come through.
    std::string sql = item_select(db) + "JOIN media_playlists p ON p.id = i.playlist_id WHERE (i.title LIKE ?1 "
                      + "OR p.name LIKE ?1" + (has_channel ? " OR i.channel LIKE ?1" : "") + ")";
    if (scope)
        sql += " AND i.storage_mode = ?2";
    sql += " ORDER BY i.added_at DESC, i.id DESC";
    SQLite::Statement query(db, sql);
    // Empty or blank search text becomes "%%", which matches any title, so the search then lists
    // the items of the chosen scope. LIKE in SQLite ignores case for ASCII letters by default.
    bind_text(query, 1, QLatin1Char('%') + query_text.trimmed() + QLatin1Char('%'));
    // Bound only when ?2 is part of the SQL, because binding an index the statement lacks is an
    // error.
    if (scope)
        bind_text(query, 2, to_text(*scope));
    return read_items(query);
}

MediaItem MediaLibraryRepository::add_item(MediaItem item)
{
    SQLite::Database& db = _db->connection();
    SQLite::Statement insert(db, INSERT_ITEM);
    return insert_item(db, insert, std::move(item));
}

// Stores all items or none, and returns them in the given order with their ids filled in. Sharing
// one transaction and one prepared statement avoids a separate commit for each item of a long
// playlist.
std::vector<MediaItem> MediaLibraryRepository::add_items(std::vector<MediaItem> items)
{
    SQLite::Database& db = _db->connection();
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement insert(db, INSERT_ITEM);
    for (MediaItem& item : items)
        item = insert_item(db, insert, std::move(item));
    transaction.commit();
    return items;
}

// Rewrites the stored fields of the row with item.id, except added_at, which is not in the SET
// list and keeps its first value. An id that is not in the table changes nothing and raises no
// error.
void MediaLibraryRepository::update_item(const MediaItem& item)
{
    SQLite::Database& db = _db->connection();
    SQLite::Statement update(db, "UPDATE media_items SET playlist_id = ?, title = ?, url = ?, filepath = ?, "
                                 "thumbnail_url = ?, duration = ?, storage_mode = ?, media_mode = ?, sort_order = ?, "
                                 "thumbnail_path = ?, channel = ?, file_owned = ? WHERE id = ?");
    update.bind(1, item.playlist_id);
    bind_text(update, 2, item.title);
    bind_text(update, 3, item.url);
    bind_optional_path(update, 4, item.filepath);
    bind_text(update, 5, item.thumbnail_url);
    update.bind(6, item.duration);
    bind_text(update, 7, to_text(item.storage_mode));
    bind_text(update, 8, to_text(item.media_mode));
    update.bind(9, item.sort_order);
    bind_optional_text(update, 10, item.thumbnail_path);
    bind_text(update, 11, item.channel);
    update.bind(12, item.file_made_here ? 1 : 0);
    update.bind(13, item.id);
    update.exec();
}

void MediaLibraryRepository::delete_item(std::int64_t item_id)
{
    // The cascade would remove the position too, but only while foreign keys are on; the
    // explicit delete keeps a connection without them consistent as well.
    SQLite::Database& db = _db->connection();
    // Both deletions take effect together, so a failure in the second one also brings the position
    // back.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement position(db, "DELETE FROM playback_positions WHERE item_id = ?");
    position.bind(1, item_id);
    position.exec();
    SQLite::Statement item(db, "DELETE FROM media_items WHERE id = ?");
    item.bind(1, item_id);
    item.exec();
    transaction.commit();
}

int MediaLibraryRepository::count_items_with_thumbnail_url(const QString& url, std::int64_t exclude_id) const
{
    // Items without a thumbnail share the empty text. Counting them would report unrelated items
    // as users of the same picture.
    if (url.isEmpty())
        return 0;
    // Leaves out exclude_id, so an item can ask whether others use the same URL: 0 means that no
    // other row does.
    SQLite::Statement query(_db->connection(), "SELECT COUNT(*) FROM media_items WHERE thumbnail_url = ? AND id != ?");
    bind_text(query, 1, url);
    query.bind(2, exclude_id);
    query.executeStep();
    return query.getColumn(0).getInt();
}

int MediaLibraryRepository::count_items_with_filepath(const QString& filepath, std::int64_t exclude_id) const
{
    if (filepath.isEmpty())
        return 0;
    SQLite::Statement query(_db->connection(), "SELECT COUNT(*) FROM media_items WHERE filepath = ? AND id != ?");
    // Bound in the stored form of a path, the same one insert_item and update_item write, since
    // the comparison is exact.
    bind_path(query, 1, filepath);
    query.bind(2, exclude_id);
    query.executeStep();
    return query.getColumn(0).getInt();
}

// Fills in the file for each item with exactly this URL, in whichever playlist it is, but only
// where none is recorded yet. The title is replaced in those same rows; an item that already has a
// file keeps both its path and its title.
void MediaLibraryRepository::sync_filepath_for_url(const QString& url, const QString& filepath, const QString& title)
{
    SQLite::Statement update(_db->connection(), "UPDATE media_items SET filepath = ?, title = ? WHERE url = ? AND "
                                                "(filepath IS NULL OR filepath = '')");
    bind_path(update, 1, filepath);
    bind_text(update, 2, title);
    bind_text(update, 3, url);
    update.exec();
}

std::optional<MediaItem> MediaLibraryRepository::get_item(std::int64_t item_id) const
{
    SQLite::Database& db = _db->connection();
    SQLite::Statement query(db, item_select(db) + "WHERE i.id = ?");
    query.bind(1, item_id);
    return read_first_item(query);
}

std::vector<MediaItem> MediaLibraryRepository::list_youtube_items() const
{
    SQLite::Database& db = _db->connection();
    // A deliberately wide filter that can also catch URLs merely containing these words.
    // youtube_items_with_video_id makes the exact comparison afterwards.
    SQLite::Statement query(db, item_select(db) + "WHERE i.url LIKE '%youtube%' OR i.url LIKE '%youtu.be%'");
    return read_items(query);
}

// The id is not a column of its own, so it is extracted from the URL of each candidate. Different
// URL forms of one video can match this way, which comparing URL text could not do.
std::vector<MediaItem> MediaLibraryRepository::youtube_items_with_video_id(const QString& video_id) const
{
    std::vector<MediaItem> matches;
    for (MediaItem& item : list_youtube_items()) {
        if (extract_youtube_video_id(item.url) == video_id)
            matches.push_back(std::move(item));
    }
    return matches;
}

// Finds an item of this video, in any playlist, that has a file path recorded. The path is not
// checked on disk. The underlying query sets no order, so callers should not count on which of
// several matches they get.
std::optional<MediaItem> MediaLibraryRepository::find_item_with_filepath_by_video_id(const QString& video_id) const
{
    if (video_id.isEmpty())
        return std::nullopt;
    for (MediaItem& item : youtube_items_with_video_id(video_id)) {
        // item is a reference into the temporary vector, so a plain return would copy it;
        // std::move hands its contents over before the vector goes away.
        if (!is_blank(item.filepath))
            return std::move(item);
    }
    return std::nullopt;
}

// Compares video ids and not URLs, so a video already in the playlist is found even when it was
// added under another form of its address.
std::optional<MediaItem> MediaLibraryRepository::find_item_in_playlist_by_video_id(std::int64_t playlist_id,
                                                                                   const QString& video_id) const
{
    if (video_id.isEmpty())
        return std::nullopt;
    for (MediaItem& item : youtube_items_with_video_id(video_id)) {
        if (item.playlist_id == playlist_id)
            return std::move(item);
    }
    return std::nullopt;
}

std::optional<PlaybackPosition> MediaLibraryRepository::get_playback_position(std::int64_t item_id) const
{
    SQLite::Statement query(_db->connection(),
                            "SELECT item_id, position_seconds, updated_at FROM playback_positions WHERE item_id = ?");
    query.bind(1, item_id);
    // No row means no position has been saved, which stays distinct from a saved position of 0
    // seconds.
    if (!query.executeStep())
        return std::nullopt;
    PlaybackPosition position;
    position.item_id = query.getColumn(0).getInt64();
    position.position_seconds = query.getColumn(1).getDouble();
    position.updated_at = time_at(query, 2);
    return position;
}

void MediaLibraryRepository::save_playback_position(std::int64_t item_id, double position_seconds)
{
    // item_id is the primary key, so saving again replaces the earlier row, time stamp included.
    // With foreign keys on, the item must exist, otherwise the insert throws.
    SQLite::Statement upsert(_db->connection(), "INSERT OR REPLACE INTO playback_positions (item_id, "
                                                "position_seconds, updated_at) VALUES (?, ?, ?)");
    upsert.bind(1, item_id);
    upsert.bind(2, position_seconds);
    bind_text(upsert, 3, db_now());
    upsert.exec();
}

void MediaLibraryRepository::forget_playback_position(std::int64_t item_id)
{
    SQLite::Statement remove(_db->connection(), "DELETE FROM playback_positions WHERE item_id = ?");
    remove.bind(1, item_id);
    remove.exec();
}

// Answers whether there is at least one custom playlist, in the given scope or, without one, in
// any. EXISTS can stop at the first match and yields one row holding 0 or 1, so the step result
// needs no check.
bool MediaLibraryRepository::has_custom_playlists(std::optional<MediaStorageMode> scope) const
{
    SQLite::Database& db = _db->connection();
    const bool has_scope = has_column(db, "media_playlists", "scope");
    std::string sql = "SELECT EXISTS (SELECT 1 FROM media_playlists WHERE kind = 'custom'";
    // Both variants contain one question mark, so the bind below fits either. On a file without
    // the column, the offline scope makes the condition true for each custom playlist and another
    // scope makes it false.
    if (scope)
        sql += has_scope ? " AND scope = ?" : " AND 'offline' = ?";
    sql += ")";
    SQLite::Statement query(db, sql);
    if (scope)
        bind_text(query, 1, to_text(*scope));
    query.executeStep();
    return query.getColumn(0).getInt() != 0;
}

} // namespace korvane
