/*
 * Exercises MediaLibraryRepository against a real SQLite database supplied by the shared fixture,
 * covering playlists, their entries, playback positions, searches and lookups by link. Each test
 * starts with a fresh repository on the fixture's connection, creates playlists first because an
 * entry needs an existing playlist id, and then checks what the repository reads back. Raw SQL
 * through exec, column and count goes to the same database, either to plant rows the repository
 * would not write itself or to look at stored text and row counts. Listings are compared as
 * ordered lists of titles or names, so a change in sort order fails a test just as a missing row
 * does.
 */
#include "database_fixture.h"
#include "infrastructure/database/repositories/media_library_repository.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/Exception.h>

#include <algorithm>

namespace korvane {
namespace {

// Adds a repository and small builders to the database fixture, so that a test states only the
// fields it cares about.
class MediaLibraryRepositoryTest : public test::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the repository is built on the _db it
        // prepares.
        DatabaseTest::SetUp();
        repo = std::make_unique<MediaLibraryRepository>(_db);
    }

    MediaItem entry(std::int64_t playlist_id, const QString& title, const QString& url = QString()) const
    {
        MediaItem item;
        item.playlist_id = playlist_id;
        item.title = title;
        item.url = url.isEmpty() ? QStringLiteral("https://media.example/") + title : url;
        // Entries built one after another may share the same instant, so a test that depends on
        // age sets added_at itself or relies on the id as tie-breaker.
        item.added_at = QDateTime::currentDateTime();
        return item;
    }

    // Keeps the order of the input, which lets one comparison check both membership and sorting.
    static QStringList titles(const std::vector<MediaItem>& items)
    {
        QStringList out;
        for (const MediaItem& item : items)
            out.append(item.title);
        return out;
    }

    static QStringList names(const std::vector<MediaPlaylist>& playlists)
    {
        QStringList out;
        for (const MediaPlaylist& playlist : playlists)
            out.append(playlist.name);
        return out;
    }

    std::unique_ptr<MediaLibraryRepository> repo;
};

// Nearly every field is given a value unlike its default, so a column left out of the insert, the
// update or the read shows up as a difference. The non-ASCII title and path also check that text
// survives the trip through the database.
TEST_F(MediaLibraryRepositoryTest, ItemKeepsEveryFieldThroughAddUpdateAndRead)
{
    const MediaPlaylist playlist = repo->create_playlist(QStringLiteral("Mix"));
    MediaItem item = entry(playlist.id, QStringLiteral("Şarkı — live"));
    item.filepath = QStringLiteral("/music/şarkı.mp3");
    item.thumbnail_url = QStringLiteral("https://img.example/t.jpg");
    item.thumbnail_path = QStringLiteral("/cache/t.jpg");
    item.duration = 215;
    item.storage_mode = MediaStorageMode::ONLINE;
    item.media_mode = MediaLibraryMode::WATCH;
    item.channel = QStringLiteral("Kanal");
    item.file_made_here = true;
    // The 345 milliseconds matter: a format that stops at seconds would lose them and the
    // comparison after reading would fail.
    item.added_at = QDateTime(QDate(2025, 5, 1), QTime(10, 11, 12, 345));

    const MediaItem stored = repo->add_item(item);
    ASSERT_GT(stored.id, 0);
    auto read = repo->get_item(stored.id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, item.title);
    EXPECT_EQ(read->filepath, item.filepath);
    EXPECT_EQ(read->thumbnail_path, item.thumbnail_path);
    EXPECT_EQ(read->duration, 215);
    EXPECT_EQ(read->storage_mode, MediaStorageMode::ONLINE);
    EXPECT_EQ(read->media_mode, MediaLibraryMode::WATCH);
    EXPECT_EQ(read->channel, QStringLiteral("Kanal"));
    EXPECT_TRUE(read->file_made_here);
    EXPECT_EQ(read->added_at, item.added_at);
    // Pins the stored text itself. Milliseconds are padded to six fractional digits, so 345 ms
    // becomes .345000.
    EXPECT_EQ(column("SELECT added_at FROM media_items"), std::vector<std::string>{"2025-05-01T10:11:12.345000"});

    // update_item writes everything but id and added_at.
    MediaItem changed = *read;
    changed.title = QStringLiteral("Renamed");
    // Resetting an optional path must clear the column. An update that skipped unset fields would
    // leave the old path in place.
    changed.filepath.reset();
    changed.thumbnail_path.reset();
    changed.file_made_here = false;
    // A deliberately different date, which shows below that the update leaves the stored added_at
    // alone.
    changed.added_at = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    repo->update_item(changed);
    read = repo->get_item(stored.id);
    EXPECT_EQ(read->title, QStringLiteral("Renamed"));
    EXPECT_FALSE(read->filepath);
    EXPECT_FALSE(read->thumbnail_path);
    EXPECT_FALSE(read->file_made_here);
    EXPECT_EQ(read->added_at, item.added_at);
    // Only one entry exists, so this id is unknown, and an unknown id gives an empty result
    // instead of an exception.
    EXPECT_FALSE(repo->get_item(stored.id + 100));
}

TEST_F(MediaLibraryRepositoryTest, PlaylistsOrderedSystemFirstThenByNameAndSystemOnesProtected)
{
    // The spaces around the name are trimmed on creation, as the listing below expects plain
    // "zeta".
    repo->create_playlist(QStringLiteral("  zeta  "), PlaylistKind::CUSTOM, MediaStorageMode::ONLINE);
    repo->create_playlist(QStringLiteral("alpha"));
    // Watch Later is created before Favorites but listed after it, so the order among system
    // playlists does not come from their ids.
    const MediaPlaylist later = repo->create_playlist(QStringLiteral("Watch Later"), PlaylistKind::WATCH_LATER);
    const MediaPlaylist favorites = repo->create_playlist(QStringLiteral("Favorites"), PlaylistKind::FAVORITES);

    EXPECT_EQ(names(repo->list_playlists()), (QStringList{QStringLiteral("Favorites"), QStringLiteral("Watch Later"),
                                                          QStringLiteral("alpha"), QStringLiteral("zeta")}));
    // Both system playlists were created without naming a scope, as alpha was, yet only alpha is
    // returned. Listing by scope therefore covers custom playlists alone.
    EXPECT_EQ(names(repo->list_playlists_by_scope(MediaStorageMode::OFFLINE)), QStringList{QStringLiteral("alpha")});
    EXPECT_EQ(names(repo->list_playlists_by_scope(MediaStorageMode::ONLINE)), QStringList{QStringLiteral("zeta")});
    EXPECT_TRUE(favorites.is_system());
    EXPECT_EQ(repo->get_playlist_by_kind(PlaylistKind::WATCH_LATER)->id, later.id);
    EXPECT_TRUE(repo->has_custom_playlists());
    EXPECT_TRUE(repo->has_custom_playlists(MediaStorageMode::ONLINE));

    // Renaming or deleting a system playlist is ignored silently: neither call may throw, and the
    // row must keep its name.
    repo->rename_playlist(favorites.id, QStringLiteral("Mine"));
    repo->delete_playlist(favorites.id);
    EXPECT_EQ(repo->get_playlist(favorites.id)->name, QStringLiteral("Favorites"));
}

// Two playlists with one entry and one position each, so the test sees both that the deleted side
// is cleared and that the other side is left untouched.
TEST_F(MediaLibraryRepositoryTest, DeletingACustomPlaylistTakesItsEntriesAndPositions)
{
    const MediaPlaylist doomed = repo->create_playlist(QStringLiteral("doomed"));
    const MediaPlaylist kept = repo->create_playlist(QStringLiteral("kept"));
    const MediaItem gone = repo->add_item(entry(doomed.id, QStringLiteral("a")));
    const MediaItem stays = repo->add_item(entry(kept.id, QStringLiteral("b")));
    repo->save_playback_position(gone.id, 12.5);
    repo->save_playback_position(stays.id, 3.0);

    repo->delete_playlist(doomed.id);
    EXPECT_FALSE(repo->get_item(gone.id));
    EXPECT_FALSE(repo->get_playback_position(gone.id));
    EXPECT_DOUBLE_EQ(repo->get_playback_position(stays.id)->position_seconds, 3.0);
    // The playlist that remains was created with the default offline scope, so asking for online
    // custom playlists finds none.
    EXPECT_FALSE(repo->has_custom_playlists(MediaStorageMode::ONLINE));
}

TEST_F(MediaLibraryRepositoryTest, PositionsReplaceAndGoWithTheirEntryAndRefuseMissingEntries)
{
    const MediaPlaylist playlist = repo->create_playlist(QStringLiteral("p"));
    const MediaItem item = repo->add_item(entry(playlist.id, QStringLiteral("a")));
    repo->save_playback_position(item.id, 10.0);
    // A second save for the same entry overwrites the first: the count stays at 1 and the value
    // read is 42.25, not 10.
    repo->save_playback_position(item.id, 42.25);
    EXPECT_EQ(count("playback_positions"), 1);
    EXPECT_DOUBLE_EQ(repo->get_playback_position(item.id)->position_seconds, 42.25);

    repo->delete_item(item.id);
    EXPECT_EQ(count("playback_positions"), 0);
    // The entry is gone by now, so the foreign key on the position's item id rejects the row, and
    // the repository lets the SQLite exception reach the caller.
    EXPECT_THROW(repo->save_playback_position(item.id, 5.0), SQLite::Exception);
}

TEST_F(MediaLibraryRepositoryTest, InsertionOrderUntilReorderWhichSkipsOtherPlaylists)
{
    const MediaPlaylist playlist = repo->create_playlist(QStringLiteral("p"));
    const MediaPlaylist other = repo->create_playlist(QStringLiteral("o"));
    const MediaItem a = repo->add_item(entry(playlist.id, QStringLiteral("a")));
    const MediaItem b = repo->add_item(entry(playlist.id, QStringLiteral("b")));
    const MediaItem c = repo->add_item(entry(playlist.id, QStringLiteral("c")));
    MediaItem stranger = repo->add_item(entry(other.id, QStringLiteral("x")));
    // An arbitrary marker value. If the reorder below touched this entry, its sort_order would no
    // longer be 7.
    stranger.sort_order = 7;
    repo->update_item(stranger);
    EXPECT_EQ(titles(repo->list_items(playlist.id)),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    // The entry from the other playlist sits in the middle of the list on purpose. It must be
    // passed over without changing its position or its playlist, while the remaining ids still
    // take the order c, a, b.
    repo->reorder_items(playlist.id, {c.id, stranger.id, a.id, b.id});
    EXPECT_EQ(titles(repo->list_items(playlist.id)),
              (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(repo->get_item(stranger.id)->sort_order, 7);
    EXPECT_EQ(repo->get_item(stranger.id)->playlist_id, other.id);
}

// Four entries that each differ in one respect, so each listing has a clear reason to take or
// leave them.
TEST_F(MediaLibraryRepositoryTest, FilteredPlayableAndModeListings)
{
    const MediaPlaylist playlist = repo->create_playlist(QStringLiteral("p"));
    MediaItem online = entry(playlist.id, QStringLiteral("online"));
    online.storage_mode = MediaStorageMode::ONLINE;
    // The online entry has a file path as well, so its absence from the playable offline list can
    // only come from its storage mode.
    online.filepath = QStringLiteral("/x/online.mp3");
    MediaItem old_file = entry(playlist.id, QStringLiteral("old file"));
    old_file.filepath = QStringLiteral("/x/old.mp3");
    // Two days older than the new file, which makes the newest-first order below independent of
    // how quickly the test runs.
    old_file.added_at = QDateTime::currentDateTime().addDays(-2);
    MediaItem new_file = entry(playlist.id, QStringLiteral("new file"));
    new_file.filepath = QStringLiteral("/x/new.mp3");
    new_file.media_mode = MediaLibraryMode::WATCH;
    MediaItem empty_path = entry(playlist.id, QStringLiteral("empty path"));
    // A path that is set but empty, as opposed to one never set. It must not count as a playable
    // file.
    empty_path.filepath = QString();
    for (const MediaItem& item : {online, old_file, new_file, empty_path})
        repo->add_item(item);

    EXPECT_EQ(titles(repo->list_playlist_items_filtered(playlist.id, MediaStorageMode::ONLINE)),
              QStringList{QStringLiteral("online")});
    EXPECT_EQ(titles(repo->list_playable_offline_items()),
              (QStringList{QStringLiteral("new file"), QStringLiteral("old file")}));
    // The other three entries keep the default media mode, so this also relies on that default not
    // being WATCH.
    EXPECT_EQ(titles(repo->list_items_for_mode(MediaLibraryMode::WATCH)), QStringList{QStringLiteral("new file")});
}

TEST_F(MediaLibraryRepositoryTest, SearchMatchesTitlePlaylistOrChannelWithWildcardsAndScope)
{
    // The digits 42 are spread over a playlist name, a channel and a title, each belonging to a
    // different entry, so dropping one of the three searched columns loses exactly one result.
    const MediaPlaylist jazz = repo->create_playlist(QStringLiteral("Jazz 42"));
    const MediaPlaylist rock = repo->create_playlist(QStringLiteral("Rock"));
    MediaItem by_channel = entry(rock.id, QStringLiteral("untitled"));
    by_channel.channel = QStringLiteral("Studio 42");
    MediaItem by_title = entry(rock.id, QStringLiteral("Track 42 remix"));
    by_title.storage_mode = MediaStorageMode::ONLINE;
    // Placed a minute ahead so that this entry sorts first for certain. The others are created
    // almost together and may share an instant.
    by_title.added_at = QDateTime::currentDateTime().addSecs(60);
    repo->add_item(by_channel);
    repo->add_item(by_title);
    repo->add_item(entry(jazz.id, QStringLiteral("in jazz")));
    repo->add_item(entry(rock.id, QStringLiteral("no match")));
    // An entry whose playlist row is gone never matches.
    exec("PRAGMA foreign_keys = OFF");
    // The title contains 42, so only the missing playlist can keep this row out of the results.
    // The insert works because foreign key checks are switched off around it.
    exec("INSERT INTO media_items (playlist_id, title, url, added_at) VALUES (999, 'orphan 42', 'u', ?)",
         {"2025-01-01T00:00:00"});
    exec("PRAGMA foreign_keys = ON");

    // "42%": the user's percent sign acts as a wildcard. Newest first, the later id first
    // among entries added in the same instant.
    EXPECT_EQ(titles(repo->search_items(QStringLiteral(" 42% "))),
              (QStringList{QStringLiteral("Track 42 remix"), QStringLiteral("in jazz"), QStringLiteral("untitled")}));
    // The channel and playlist matches are stored offline, so the scope leaves only the title
    // match.
    EXPECT_EQ(titles(repo->search_items(QStringLiteral("42"), MediaStorageMode::ONLINE)),
              QStringList{QStringLiteral("Track 42 remix")});
    // Matching ignores case, at least for ASCII letters: "TRACK" finds "Track".
    EXPECT_EQ(titles(repo->search_items(QStringLiteral("TRACK"))), QStringList{QStringLiteral("Track 42 remix")});
    // A query of spaces only is treated as no filter and returns the four regular entries. The
    // orphan is still left out, otherwise the size would be 5.
    EXPECT_EQ(repo->search_items(QStringLiteral("   ")).size(), 4U);
}

TEST_F(MediaLibraryRepositoryTest, YoutubeLookupsMatchWatchAndShortLinksAndSkipBlankPaths)
{
    const MediaPlaylist first = repo->create_playlist(QStringLiteral("first"));
    const MediaPlaylist second = repo->create_playlist(QStringLiteral("second"));
    MediaItem blank =
        entry(first.id, QStringLiteral("blank"), QStringLiteral("https://www.youtube.com/watch?v=abcDEF12345"));
    // Spaces only, so the path is neither unset nor empty. The lookup for an entry with a file has
    // to treat it as no file.
    blank.filepath = QStringLiteral("   ");
    // Stored before the other entries, without a path and with a query string after the id. It
    // must match by playlist but not when a file is required.
    const MediaItem short_link =
        repo->add_item(entry(second.id, QStringLiteral("short"), QStringLiteral("https://youtu.be/abcDEF12345?t=3")));
    repo->add_item(blank);
    // The host is in capitals, lacks the www prefix and has a further parameter after the id, and
    // the link must match all the same.
    MediaItem with_file =
        entry(second.id, QStringLiteral("file"), QStringLiteral("https://YOUTUBE.com/watch?v=abcDEF12345&list=x"));
    with_file.filepath = QStringLiteral("/m/a.mp3");
    repo->add_item(with_file);
    repo->add_item(entry(first.id, QStringLiteral("other site"), QStringLiteral("https://media.example/abcDEF12345")));

    // Three entries carry this video id, but only this one has a path that is not blank.
    EXPECT_EQ(repo->find_item_with_filepath_by_video_id(QStringLiteral("abcDEF12345"))->title, QStringLiteral("file"));
    EXPECT_EQ(repo->find_item_in_playlist_by_video_id(first.id, QStringLiteral("abcDEF12345"))->title,
              QStringLiteral("blank"));
    // Both entries of the second playlist match the id. The one added first is returned.
    EXPECT_EQ(repo->find_item_in_playlist_by_video_id(second.id, QStringLiteral("abcDEF12345"))->id, short_link.id);
    EXPECT_FALSE(repo->find_item_in_playlist_by_video_id(first.id, QString()));
    EXPECT_FALSE(repo->find_item_with_filepath_by_video_id(QString()));
    EXPECT_FALSE(repo->find_item_with_filepath_by_video_id(QStringLiteral("zzzzzzzzzzz")));
}

// Three entries share one url but differ in their path: a has none, b has a real one and c has an
// empty string.
TEST_F(MediaLibraryRepositoryTest, ThumbnailAndFileCountsAndSyncOnlyFillEmptyPaths)
{
    const MediaPlaylist playlist = repo->create_playlist(QStringLiteral("p"));
    const QString url = QStringLiteral("https://media.example/song");
    MediaItem a = entry(playlist.id, QStringLiteral("a"), url);
    a.thumbnail_url = QStringLiteral("https://img.example/1.jpg");
    // The returned copy replaces the local one because it carries the id that the later calls
    // need.
    a = repo->add_item(a);
    MediaItem b = entry(playlist.id, QStringLiteral("b"), url);
    b.filepath = QStringLiteral("/kept.mp3");
    b = repo->add_item(b);
    MediaItem c = entry(playlist.id, QStringLiteral("c"), url);
    c.filepath = QString();
    c = repo->add_item(c);

    // Entries b and c have no thumbnail url, yet an empty url counts as zero instead of matching
    // them.
    EXPECT_EQ(repo->count_items_with_thumbnail_url(QString()), 0);
    EXPECT_EQ(repo->count_items_with_thumbnail_url(a.thumbnail_url), 1);
    // The second argument leaves one entry out of the count. Entry a is the only one with this
    // url, so 1 drops to 0.
    EXPECT_EQ(repo->count_items_with_thumbnail_url(a.thumbnail_url, a.id), 0);

    // Entries a and c receive the new path, and a also takes the new title. Entry b already has a
    // path, so both its path and its title stay as they were.
    repo->sync_filepath_for_url(url, QStringLiteral("/new.mp3"), QStringLiteral("Downloaded"));
    EXPECT_EQ(repo->get_item(a.id)->filepath, QStringLiteral("/new.mp3"));
    EXPECT_EQ(repo->get_item(a.id)->title, QStringLiteral("Downloaded"));
    EXPECT_EQ(repo->get_item(b.id)->filepath, QStringLiteral("/kept.mp3"));
    EXPECT_EQ(repo->get_item(b.id)->title, QStringLiteral("b"));
    EXPECT_EQ(repo->get_item(c.id)->filepath, QStringLiteral("/new.mp3"));
    // Entries a and c now hold this path. Leaving out a gives 1.
    EXPECT_EQ(repo->count_items_with_filepath(QStringLiteral("/new.mp3"), a.id), 1);
}

TEST_F(MediaLibraryRepositoryTest, BatchAddIsAllOrNothing)
{
    const MediaPlaylist playlist = repo->create_playlist(QStringLiteral("p"));
    std::vector<MediaItem> batch{entry(playlist.id, QStringLiteral("a")), entry(playlist.id, QStringLiteral("b"))};
    const auto stored = repo->add_items(batch);
    ASSERT_EQ(stored.size(), 2U);
    // Results come back in input order with rising ids.
    EXPECT_LT(stored[0].id, stored[1].id);

    // The invalid entry comes last, so the two valid ones before it have already been handled when
    // the insert fails.
    batch.push_back(entry(9999, QStringLiteral("no such playlist")));
    EXPECT_THROW(repo->add_items(batch), SQLite::Exception);
    // Still the two rows of the first call. Had the failed batch kept its valid entries, the count
    // would be 4.
    EXPECT_EQ(count("media_items"), 2);
}

TEST_F(MediaLibraryRepositoryTest, RowsOfAFileWithoutTheLaterColumnsReadWithTheirDefaults)
{
    // The first row of a new table gets id 1, which the item insert below uses as its playlist id.
    exec("INSERT INTO media_playlists (name, kind, created_at) VALUES ('old', 'custom', '2024-01-01T00:00:00')");
    exec("INSERT INTO media_items (playlist_id, title, url, thumbnail_url, added_at) VALUES (1, 't', 'u', NULL, "
         "'2024-01-01T00:00:00')");
    // The columns are dropped after the rows are written, which leaves the tables as a file
    // without these columns would have them. The repository has to cope without naming them in its
    // SQL.
    exec("ALTER TABLE media_playlists DROP COLUMN scope");
    exec("ALTER TABLE media_items DROP COLUMN channel");
    exec("ALTER TABLE media_items DROP COLUMN thumbnail_path");

    const auto playlists = repo->list_playlists_by_scope(MediaStorageMode::OFFLINE);
    ASSERT_EQ(playlists.size(), 1U);
    EXPECT_EQ(playlists.front().scope, MediaStorageMode::OFFLINE);
    const auto items = repo->list_items(playlists.front().id);
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items.front().channel, QString());
    // A NULL thumbnail url reads as empty text, whereas the absent thumbnail path reads as an
    // unset optional.
    EXPECT_EQ(items.front().thumbnail_url, QString());
    EXPECT_FALSE(items.front().thumbnail_path);
    // Search normally looks at the channel too, so it must still run when that column does not
    // exist.
    EXPECT_EQ(repo->search_items(QStringLiteral("t")).size(), 1U);
}

// Text outside the known set is reported as std::invalid_argument when a row is read, not replaced
// by a default.
TEST_F(MediaLibraryRepositoryTest, UnknownKindOrModeTextRaisesOnRead)
{
    exec("INSERT INTO media_playlists (name, kind, created_at) VALUES ('odd', 'hologram', '2024-01-01T00:00:00')");
    EXPECT_THROW(repo->list_playlists(), std::invalid_argument);
    // Makes the playlist row valid again, so that the second check can fail only because of the
    // item's media mode.
    exec("UPDATE media_playlists SET kind = 'custom'");
    exec("INSERT INTO media_items (playlist_id, title, url, media_mode, added_at) VALUES (1, 't', 'u', 'dance', "
         "'2024-01-01T00:00:00')");
    EXPECT_THROW(repo->list_items(1), std::invalid_argument);
}

} // namespace
} // namespace korvane
