/*
 * Exercises MediaLibraryService from adding an address or file to playback, removal, search and
 * playlist files. The fixture stacks the service on a download queue and on repositories that
 * share one database handle, and creates one offline and one online playlist for the tests to
 * fill. Tests act through the service and then check three places: the stored entry, the queue's
 * tasks and the files on disk or in the trash. A download finishes later than the call that starts
 * it, so such tests wait for the file before reading the entry again. The M3U tests put a
 * PlaylistTransferService on the same library and compare what went out with what came back.
 */
#include "app/container.h"
#include "application/runtime/worker_registry.h"
#include "application/services/download_queue_manager.h"
#include "application/services/media_library_service.h"
#include "application/services/playlist_transfer_service.h"
#include "fixtures/event_loop.h"
#include "fixtures/media_site.h"
#include "fixtures/playback_media.h"
#include "fixtures/test_environment.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/database/repositories/download_history_repository.h"
#include "infrastructure/database/repositories/log_repository.h"
#include "infrastructure/database/repositories/media_library_repository.h"
#include "infrastructure/database/repositories/settings_repository.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/media/m3u_playlist.h"
#include "infrastructure/media/thumbnail_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrl>

#include <memory>

namespace korvane {
namespace {

using test::MediaSite;
using test::wait_until;

// Upper limit for one download including its conversion to audio. Only wait_for_file uses it, and
// there reaching it means a failed wait.
constexpr int DOWNLOAD_TIMEOUT_MS = 90000;
// Two spellings of one video: the id abcDEF12345 sits in the v parameter here and in the path of
// the short form, which also carries a share parameter. Tests that treat them as equal pass only
// if the library compares the id and not the text of the address.
const QString YOUTUBE_WATCH = QStringLiteral("https://www.youtube.com/watch?v=abcDEF12345");
const QString YOUTUBE_SHORT = QStringLiteral("https://youtu.be/abcDEF12345?si=share");

// Turns a thrown std::exception into its message so a test can compare the exact text. Anything
// thrown that does not derive from std::exception passes through and fails the test.
QString error_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    // A visible marker instead of an empty string keeps "nothing was thrown" apart from an
    // exception with an empty message. Tests that accept whatever error comes compare against it
    // with EXPECT_NE.
    return QStringLiteral("<no error>");
}

// The files of the freedesktop trash of the current HOME.
QStringList trashed_names()
{
    // Stays empty when the trash folder does not exist yet. The order is whatever the file system
    // gives, so comparing the whole list works here only because at most one name is expected.
    QStringList names;
    QDirIterator it(QDir::homePath() + QStringLiteral("/.local/share/Trash/files"), QDir::Files);
    while (it.hasNext())
        names.append(QFileInfo(it.next()).fileName());
    return names;
}

// The real stores over a real database file, the real download queue with its workers,
// real yt-dlp and FFmpeg against the loopback media site.
class MediaLibraryServiceTest : public test::DatabaseTest {
protected:
    // Builds from the bottom up: the base class has to run first because the repositories take
    // _db, then come the settings, the queue and finally the service that uses all of them.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        settings_repo = std::make_unique<SettingsRepository>(_db);
        // The stored settings are read, changed and saved as a whole, so values other than the two
        // switched off here keep what the database gave. This happens before the queue exists, so
        // no download of these tests starts with embedding enabled.
        AppSettings settings = settings_repo->get();
        settings.download_embed_thumbnail = false;
        settings.download_embed_metadata = false;
        settings_repo->save(settings);
        history_repo = std::make_unique<DownloadHistoryRepository>(_db);
        log_repo = std::make_unique<LogRepository>(_db);
        store = std::make_unique<MediaLibraryRepository>(_db);
        queue = std::make_unique<DownloadQueueManager>(*settings_repo, *history_repo, *log_repo,
                                                       AppContainer::download_worker_factory());
        library = std::make_unique<MediaLibraryService>(*store, *settings_repo, *queue);
        // Comes before the first create_playlist, as in a program start. One test calls it a
        // second time to show that repeating it adds no playlists.
        library->initialize();
        offline = library->create_playlist(QStringLiteral("Offline"), MediaStorageMode::OFFLINE);
        online = library->create_playlist(QStringLiteral("Online"), MediaStorageMode::ONLINE);
    }

    void TearDown() override
    {
        // The service goes before the queue it was given, and the queue before the repositories,
        // which live on until the fixture itself is destroyed.
        library.reset();
        queue.reset();
        // The registry is shared by the whole process, so a worker still running would reach into
        // the next test. The result is not checked: after 20 seconds teardown goes on without
        // failing the test.
        wait_until([] { return WorkerRegistry::instance().running_count() == 0; }, 20000);
    }

    // An entry as a caller already holding the details would pass it: no id, playlist or file.
    // Tests set filepath themselves where an existing file matters. The 61 seconds come back later
    // as "#EXTINF:61" in an exported playlist.
    MediaItem metadata(const QString& url, const QString& title = QStringLiteral("Song")) const
    {
        MediaItem item;
        item.url = url;
        item.title = title;
        item.duration = 61;
        item.channel = QStringLiteral("Channel");
        return item;
    }

    // A file as a finished download of the library leaves it.
    QString library_file(const QString& name) const
    {
        // The path is normalized the way the library stores it, so tests can compare it directly
        // with a stored filepath. The content is only a few bytes of text, enough for adding and
        // removing entries; tests that import a file need a generated recording instead.
        return path_utils::normalize_path_for_storage(
            test::write_file(QDir(library->library_folder()).filePath(name), "ID3 audio"));
    }

    // Reads the entry anew on each poll, since a MediaItem obtained earlier is a copy that does
    // not change. Both conditions must hold, the path in the database and the file on disk.
    // Callers assert the result before they dereference filepath.
    bool wait_for_file(std::int64_t item_id) const
    {
        return wait_until(
            [&] {
                const auto item = library->get_item(item_id);
                return item && item->filepath && QFileInfo(*item->filepath).isFile();
            },
            DOWNLOAD_TIMEOUT_MS);
    }

    const MediaSite& site = MediaSite::instance();
    // Declared in the order of construction, so automatic destruction also runs from the service
    // down to the settings.
    std::unique_ptr<SettingsRepository> settings_repo;
    std::unique_ptr<DownloadHistoryRepository> history_repo;
    std::unique_ptr<LogRepository> log_repo;
    std::unique_ptr<MediaLibraryRepository> store;
    std::unique_ptr<DownloadQueueManager> queue;
    std::unique_ptr<MediaLibraryService> library;
    MediaPlaylist offline;
    MediaPlaylist online;
};

TEST_F(MediaLibraryServiceTest, OfflineUrlDownloadsItsAudioThroughTheQueueAndPlaysTheFile)
{
    // Connected before the entry is added, so an update sent early is counted too.
    QSignalSpy updated(library.get(), &MediaLibraryService::item_updated);
    const auto added = library->add_playlist_url(site.direct_mp4_url(), offline.id, MediaStorageMode::OFFLINE);
    // The call returns with the task queued and the file still absent. The next checks describe
    // that in-between state: a stored id, no filepath, and the entry reported as downloading.
    ASSERT_TRUE(added.task_id);
    EXPECT_GT(added.item.id, 0);
    EXPECT_EQ(added.item.media_mode, MediaLibraryMode::LISTEN);
    EXPECT_FALSE(added.item.filepath);
    EXPECT_TRUE(library->is_item_downloading(added.item.id));
    // An online entry of the same page takes the file too once it arrives.
    const auto same_online = library->add_item_to_playlist(added.item, online.id, MediaStorageMode::ONLINE);
    EXPECT_FALSE(same_online.task_id);

    ASSERT_TRUE(wait_for_file(added.item.id));
    const MediaItem done = *library->get_item(added.item.id);
    // The source is an mp4 address, but the entry is in LISTEN mode, so the finished file is an
    // mp3. It must lie inside the library folder.
    EXPECT_TRUE(done.filepath->endsWith(QStringLiteral(".mp3"))) << done.filepath->toStdString();
    EXPECT_TRUE(done.filepath->startsWith(library->library_folder() + QLatin1Char('/')));
    // One download serves both entries: the online one had no task of its own and now carries the
    // same path.
    EXPECT_EQ(library->get_item(same_online.item.id)->filepath, done.filepath);
    EXPECT_FALSE(library->is_item_downloading(added.item.id));
    ASSERT_GE(updated.count(), 1);
    EXPECT_EQ(updated.first().first().value<MediaItem>().id, added.item.id);
    // Only offline entries count as playable files.
    EXPECT_EQ(library->list_playable_items().size(), 1U);

    const auto playback = library->resolve_playback(done, true);
    EXPECT_TRUE(playback.ok) << playback.message.toStdString();
    EXPECT_EQ(playback.source, *done.filepath);
    // The same task reported once more attaches nothing new.
    JsonMap repeat = JsonMap::object();
    // A well-formed completion with the id of the task that is already done. The different path
    // makes a wrongly repeated attachment visible, as the entry would then point to
    // /elsewhere.mp3.
    repeat["id"] = added.task_id->toStdString();
    repeat["status"] = "completed";
    repeat["filepath"] = "/elsewhere.mp3";
    EXPECT_FALSE(library->handle_download_update(repeat));
    EXPECT_EQ(library->get_item(added.item.id)->filepath, done.filepath);
}

TEST_F(MediaLibraryServiceTest, OnlineEntriesNeverDownloadAndStreamAFreshAddressEachTime)
{
    // The same address that starts a download in the offline test leaves the queue empty here; the
    // storage mode alone makes the difference.
    const auto added = library->add_playlist_url(site.direct_mp4_url(), online.id, MediaStorageMode::ONLINE);
    EXPECT_FALSE(added.task_id);
    EXPECT_TRUE(queue->tasks().empty());
    EXPECT_EQ(added.item.storage_mode, MediaStorageMode::ONLINE);
    // Only an address was passed in, so the title must have been looked up while adding.
    EXPECT_FALSE(added.item.title.isEmpty());

    const auto playback = library->resolve_playback(added.item, true);
    ASSERT_TRUE(playback.ok) << playback.message.toStdString();
    EXPECT_TRUE(playback.source.startsWith(QStringLiteral("http://127.0.0.1:")));
    // The resolved address is never written into the entry.
    EXPECT_EQ(library->get_item(added.item.id)->url, added.item.url);

    // The third argument insists on the local file. This entry has none, and that is reported
    // through ok and message instead of an exception.
    const auto forced = library->resolve_playback(added.item, true, true);
    EXPECT_FALSE(forced.ok);
    EXPECT_EQ(forced.message, QStringLiteral("Local file is not ready yet."));
}

TEST_F(MediaLibraryServiceTest, StreamingEntryIsTransientAndBadUrlsAreRefusedBeforeTheEngine)
{
    // A streaming entry exists only as the returned value: it carries the reserved STREAMING_ID
    // and playlist 0, and no row is written for it.
    const MediaItem streaming = library->create_streaming_item(site.direct_mp4_url());
    EXPECT_EQ(streaming.id, MediaItem::STREAMING_ID);
    EXPECT_EQ(streaming.playlist_id, 0);
    EXPECT_EQ(streaming.storage_mode, MediaStorageMode::ONLINE);
    EXPECT_EQ(streaming.media_mode, MediaLibraryMode::WATCH);
    EXPECT_FALSE(streaming.filepath);
    // The repository is asked directly because the service answers a blank search with nothing,
    // which would hide a row stored by mistake.
    EXPECT_EQ(store->search_items(QString()).size(), 0U);

    // Text starting with dashes has the form of a yt-dlp option, not an address. The fixed
    // messages here and below show that the library itself refused the text; the wording depends
    // on which call was used.
    EXPECT_EQ(error_of([&] { library->create_streaming_item(QStringLiteral("--exec=touch /tmp/x")); }),
              QStringLiteral("Invalid URL"));
    EXPECT_EQ(error_of([&] { library->add_playlist_url(QStringLiteral("abc"), online.id, MediaStorageMode::ONLINE); }),
              QStringLiteral("Please enter a valid media URL."));
    EXPECT_EQ(error_of([&] { library->download_watch_url(QStringLiteral("Error: boom")); }),
              QStringLiteral("Invalid URL"));
    // The engine's own error passes through unchanged.
    EXPECT_NE(error_of([&] { library->create_streaming_item(site.missing_url()); }), QStringLiteral("<no error>"));
}

TEST_F(MediaLibraryServiceTest, SameVideoRefusedTwiceInOnePlaylistButWelcomeInAnother)
{
    // A second playlist of the same mode, so the later additions differ in the playlist only and
    // not in the storage mode.
    const MediaPlaylist second = library->create_playlist(QStringLiteral("Second"), MediaStorageMode::ONLINE);
    library->add_item_to_playlist(metadata(YOUTUBE_WATCH), online.id, MediaStorageMode::ONLINE);
    // The playlist holds the watch form and the short form is offered; both yield abcDEF12345, so
    // the second is refused.
    EXPECT_EQ(
        error_of([&] { library->add_item_to_playlist(metadata(YOUTUBE_SHORT), online.id, MediaStorageMode::ONLINE); }),
        MediaLibraryService::PLAYLIST_DUPLICATE_MESSAGE);
    // Adding by address leads to the same refusal as adding a prepared entry.
    EXPECT_EQ(error_of([&] { library->add_playlist_url(YOUTUBE_SHORT, online.id, MediaStorageMode::ONLINE); }),
              MediaLibraryService::PLAYLIST_DUPLICATE_MESSAGE);
    EXPECT_NO_THROW(library->add_item_to_playlist(metadata(YOUTUBE_SHORT), second.id, MediaStorageMode::ONLINE));

    // Other sites are never duplicates; a batch refuses a repeat within itself and then
    // stores nothing.
    library->add_item_to_playlist(metadata(site.webm_url()), online.id, MediaStorageMode::ONLINE);
    EXPECT_NO_THROW(library->add_item_to_playlist(metadata(site.webm_url()), online.id, MediaStorageMode::ONLINE));
    // One entry at this point, the short form added above. The failed batch must leave that count
    // alone.
    const std::size_t before = library->list_playlist_items(second.id, MediaStorageMode::ONLINE).size();
    const QString other = QStringLiteral("https://www.youtube.com/watch?v=zyxWVU98765");
    // The first of the two would be accepted on its own. The repeat rejects the whole batch, so
    // the first is not kept either.
    EXPECT_EQ(
        error_of([&] {
            library->add_items_to_playlist({metadata(other), metadata(other)}, second.id, MediaStorageMode::ONLINE);
        }),
        MediaLibraryService::PLAYLIST_DUPLICATE_MESSAGE);
    EXPECT_EQ(library->list_playlist_items(second.id, MediaStorageMode::ONLINE).size(), before);

    // The playlist exists but is an online one. Its id and the mode passed along must agree,
    // otherwise it counts as not found.
    EXPECT_EQ(error_of([&] {
                  library->add_item_to_playlist(metadata(site.webm_url()), online.id, MediaStorageMode::OFFLINE);
              }),
              QStringLiteral("Playlist not found for this section."));
    // Copying from an unknown id throws, whereas renaming an unknown id is ignored.
    EXPECT_EQ(error_of([&] { library->copy_item_to_playlist(99999, online.id, MediaStorageMode::ONLINE); }),
              QStringLiteral("Item not found."));
}

TEST_F(MediaLibraryServiceTest, ExistingFileOfTheSameVideoIsTakenOverInsteadOfDownloading)
{
    // An online entry that already has a file is the setup for the takeover: the offline entry
    // added next uses the other spelling of the address and must find this file through the video
    // id.
    MediaItem owner = metadata(YOUTUBE_WATCH);
    owner.filepath = library_file(QStringLiteral("owned.mp3"));
    const auto first = library->add_item_to_playlist(owner, online.id, MediaStorageMode::ONLINE);
    EXPECT_FALSE(first.task_id);

    const auto second = library->add_item_to_playlist(metadata(YOUTUBE_SHORT), offline.id, MediaStorageMode::OFFLINE);
    EXPECT_FALSE(second.task_id);
    // The new entry points to the same path; with no task and an empty queue, nothing was fetched
    // for it.
    EXPECT_EQ(second.item.filepath, owner.filepath);
    EXPECT_TRUE(queue->tasks().empty());
    // Two entries now hold this video and the lookup returns the one added first. An address
    // without a recognized video id finds nothing, as the next line shows.
    EXPECT_EQ(library->find_existing_by_video_id(YOUTUBE_SHORT)->id, first.item.id);
    EXPECT_FALSE(library->find_existing_by_video_id(site.direct_mp4_url()));

    // The watch download goes through the same reuse: the known file is returned and no task is
    // created.
    const auto watch = library->download_watch_url(YOUTUBE_SHORT);
    EXPECT_FALSE(watch.task_id);
    EXPECT_EQ(watch.item.filepath, owner.filepath);
    EXPECT_TRUE(queue->tasks().empty());

    // An online entry plays its stream even with a file of the video at hand, unless the
    // caller forces the local file.
    const auto forced = library->resolve_playback(first.item, true, true);
    EXPECT_TRUE(forced.ok);
    EXPECT_EQ(forced.source, *owner.filepath);
}

TEST_F(MediaLibraryServiceTest, OfflineEntryWhoseFileWasDeletedStreamsFromItsUrl)
{
    // The address belongs to the test site because playback has to resolve it for real once the
    // file is gone.
    MediaItem source = metadata(site.direct_mp4_url());
    source.filepath = library_file(QStringLiteral("gone.mp3"));
    const auto added = library->add_item_to_playlist(source, offline.id, MediaStorageMode::OFFLINE);
    // The file is still there while the entry is added, so no download is queued. It has to be
    // deleted after this point, not before.
    EXPECT_FALSE(added.task_id);
    // Removed behind the library's back: the entry keeps its path, and only resolve_playback finds
    // out that nothing is there.
    QFile::remove(*source.filepath);

    const auto playback = library->resolve_playback(*library->get_item(added.item.id), true);
    ASSERT_TRUE(playback.ok) << playback.message.toStdString();
    EXPECT_TRUE(playback.source.startsWith(QStringLiteral("http://127.0.0.1:")));
}

// What decides about trashing a file is file_made_here, not the folder the file lies in. The test
// first removes an entry with a downloaded file, then two entries whose files were handed in.
TEST_F(MediaLibraryServiceTest, RemovalTrashesOnlyFilesTheLibraryDownloadedAndUnusedThumbnails)
{
    // A file the library downloaded for an entry goes to the trash with it.
    const auto downloaded = library->add_playlist_url(site.direct_mp4_url(), offline.id, MediaStorageMode::OFFLINE);
    ASSERT_TRUE(wait_for_file(downloaded.item.id));
    const MediaItem done = *library->get_item(downloaded.item.id);
    EXPECT_TRUE(done.file_made_here);
    library->remove_offline_playlist_item(done.id);
    EXPECT_FALSE(QFileInfo::exists(*done.filepath));
    // Kept for the end of the test, where it must still be the only name in the trash.
    const QString downloaded_name = QFileInfo(*done.filepath).fileName();
    EXPECT_TRUE(trashed_names().contains(downloaded_name)) << trashed_names().join(QLatin1Char(' ')).toStdString();

    // A file an entry was given stays wherever it lies, even among the library's own files
    // or the program's downloads; a picture goes once no entry shows it.
    const QString given_file = library_file(QStringLiteral("given.mp3"));
    // The two entries have different addresses and files but share one cached picture, because b
    // is copied from a after thumbnail_path is set. That makes the picture's removal depend on the
    // last entry showing it.
    MediaItem a = metadata(QStringLiteral("https://media.example/a"), QStringLiteral("a"));
    a.filepath = given_file;
    a.file_made_here = true; // a caller's word is not taken for it
    a.thumbnail_url = site.url(QStringLiteral("thumbs/any/shared.jpg"));
    a.thumbnail_path = thumbnail_cache::cache_thumbnail(a.thumbnail_url);
    ASSERT_TRUE(a.thumbnail_path);
    MediaItem b = a;
    b.url = QStringLiteral("https://media.example/b");
    b.filepath = test::write_file(
        QDir(app_paths::get_default_download_folder()).filePath(QStringLiteral("from the Download Center.mp4")),
        "video");
    const MediaItem stored_a = library->add_item_to_playlist(a, offline.id, MediaStorageMode::OFFLINE).item;
    const MediaItem stored_b = library->add_item_to_playlist(b, offline.id, MediaStorageMode::OFFLINE).item;
    EXPECT_FALSE(stored_a.file_made_here);
    // Saved only so that the removal below has a position to clear; 0.0 afterwards is the answer
    // for an entry without one.
    library->save_playback_position(stored_a.id, 30.0);

    library->remove_offline_playlist_item(stored_a.id);
    EXPECT_FALSE(library->get_item(stored_a.id));
    EXPECT_DOUBLE_EQ(library->get_playback_position(stored_a.id), 0.0);
    EXPECT_TRUE(QFileInfo::exists(given_file));
    EXPECT_TRUE(QFileInfo::exists(*a.thumbnail_path)) << "another entry still shows the picture";

    // With b gone no entry shows the picture, so it disappears, while b's own file stays in the
    // download folder.
    library->remove_offline_playlist_item(stored_b.id);
    EXPECT_TRUE(QFileInfo::exists(*b.filepath));
    EXPECT_FALSE(QFileInfo::exists(*a.thumbnail_path));
    // Still just the downloaded file: the handed-in files were not moved, and the unused picture
    // was deleted without passing through the trash.
    EXPECT_EQ(trashed_names(), QStringList{downloaded_name});

    // An entry whose file is already gone is removed all the same, once.
    MediaItem gone = metadata(QStringLiteral("https://media.example/c"), QStringLiteral("c"));
    gone.filepath = QStringLiteral("/nowhere/gone.mp3");
    const MediaItem stored_gone = library->add_item_to_playlist(gone, offline.id, MediaStorageMode::OFFLINE).item;
    library->remove_offline_playlist_item(stored_gone.id);
    EXPECT_FALSE(library->get_item(stored_gone.id));

    // A repeated removal throws instead of passing silently, and the online variant reports the
    // same text for an id that does not exist.
    EXPECT_EQ(error_of([&] { library->remove_offline_playlist_item(stored_gone.id); }),
              QStringLiteral("Item not found."));
    EXPECT_EQ(error_of([&] { library->remove_online_playlist_item(stored_gone.id); }),
              QStringLiteral("Item not found."));
}

TEST_F(MediaLibraryServiceTest, PositionsAreSavedResumedAndIgnoredWhereTheyCannotApply)
{
    const MediaItem item =
        library->add_item_to_playlist(metadata(site.webm_url()), online.id, MediaStorageMode::ONLINE).item;
    // Zero stands for "no position saved", so reading never fails for a new entry.
    EXPECT_DOUBLE_EQ(library->get_playback_position(item.id), 0.0);
    library->save_playback_position(item.id, 42.5);
    // Zero and negative positions are dropped, not stored: after 42.5, 0.0 and -3.0 the saved
    // value is still 42.5. Otherwise a player reporting 0 at its start would erase the place to
    // resume from.
    library->save_playback_position(item.id, 0.0);
    library->save_playback_position(item.id, -3.0);
    EXPECT_DOUBLE_EQ(library->get_playback_position(item.id), 42.5);

    // A second service over the same file, as after a restart, resumes where it stopped.
    MediaLibraryRepository reopened_store(std::make_shared<DatabaseConnection>(_db_path));
    // Its repository has its own connection to the same database file, so the position can only
    // come from what was really written and not from memory of the first service.
    MediaLibraryService reopened(reopened_store, *settings_repo, *queue);
    EXPECT_DOUBLE_EQ(reopened.get_playback_position(item.id), 42.5);

    library->remove_online_playlist_item(item.id);
    // Late saves are harmless to the caller: a removed entry and a streaming one are ignored
    // without an exception. The empty table then also proves that removal deleted the 42.5 row.
    EXPECT_NO_THROW(library->save_playback_position(item.id, 10.0));
    EXPECT_NO_THROW(library->save_playback_position(MediaItem::STREAMING_ID, 10.0));
    EXPECT_EQ(count("playback_positions"), 0);
}

TEST_F(MediaLibraryServiceTest, PlaylistListingsHideSystemAndHiddenOnesAndBlankSearchReadsNothing)
{
    // Created like an ordinary playlist, yet left out of the user listing.
    library->create_playlist(QStringLiteral("__Hidden"), MediaStorageMode::OFFLINE);
    library->initialize();
    QStringList names;
    for (const MediaPlaylist& playlist : library->list_user_playlists(MediaStorageMode::OFFLINE))
        names.append(playlist.name);
    EXPECT_EQ(names, QStringList{QStringLiteral("Offline")});
    // Three of the five rows are Offline, Online and __Hidden; the other two belong to the
    // library. The second initialize added none, and the listing above shows only one of the five.
    EXPECT_EQ(count("media_playlists"), 5);

    library->add_item_to_playlist(metadata(site.webm_url(), QStringLiteral("Findable")), online.id,
                                  MediaStorageMode::ONLINE);
    // Blank text returns nothing instead of everything. The next searches show that case is
    // ignored, "findable" matching "Findable", and that a storage mode narrows the result.
    EXPECT_TRUE(library->search(QStringLiteral("   ")).empty());
    EXPECT_EQ(library->search(QStringLiteral("findable")).size(), 1U);
    EXPECT_TRUE(library->search(QStringLiteral("findable"), MediaStorageMode::OFFLINE).empty());
    EXPECT_EQ(library->list_online_items().size(), 1U);

    // Complete and well formed apart from an id the library never handed out. A false return tells
    // the caller that the update was not the library's.
    JsonMap foreign = JsonMap::object();
    foreign["id"] = "not-ours";
    foreign["status"] = "completed";
    foreign["filepath"] = "/x.mp3";
    EXPECT_FALSE(library->handle_download_update(foreign));
}

TEST_F(MediaLibraryServiceTest, RenameMoveAndCopyKeepTheirRules)
{
    const MediaPlaylist other_online = library->create_playlist(QStringLiteral("Other"), MediaStorageMode::ONLINE);
    const MediaItem item =
        library->add_item_to_playlist(metadata(site.webm_url()), online.id, MediaStorageMode::ONLINE).item;
    // Surrounding spaces are cut from the new title. The unknown id on the next line is skipped
    // without an exception.
    library->rename_item(item.id, QStringLiteral("  New name  "));
    library->rename_item(99999, QStringLiteral("ignored"));
    EXPECT_EQ(library->get_item(item.id)->title, QStringLiteral("New name"));

    // An offline target with the online mode does not match, and the move then leaves the entry
    // where it was. Unlike adding, it does not throw, so a caller learns of it only by reading the
    // entry again.
    library->move_item(item.id, offline.id, MediaStorageMode::ONLINE);
    EXPECT_EQ(library->get_item(item.id)->playlist_id, online.id);
    library->move_item(item.id, other_online.id, MediaStorageMode::ONLINE);
    EXPECT_EQ(library->get_item(item.id)->playlist_id, other_online.id);

    // The copy is a separate row with its own id and takes over the changed title. The original
    // stays in the playlist it was moved to.
    const MediaItem copy = library->copy_item_to_playlist(item.id, online.id, MediaStorageMode::ONLINE);
    EXPECT_NE(copy.id, item.id);
    EXPECT_EQ(copy.title, QStringLiteral("New name"));
    EXPECT_EQ(copy.playlist_id, online.id);
}

TEST_F(MediaLibraryServiceTest, LocalFilesAreAddedWithTheirTagsAndOnlyWhenTheyAreAudioOrVideo)
{
    const QString folder = test::make_temp_dir(QStringLiteral("local"));
    // The tag title differs from the file name, so "Night Drive" can only come from the tags. The
    // untagged file below falls back to its name without the extension, "Plain Tone", and has no
    // artist.
    const QString tagged = test::make_tone_mp3(folder, QStringLiteral("track01.mp3"), 3.0,
                                               QStringLiteral("Night Drive"), QStringLiteral("Loopback Band"));
    const QString plain = test::make_tone_mp3(folder, QStringLiteral("Plain Tone.mp3"), 2.0);
    // Has the right extension but no audio in it, so the content must decide and not the name. The
    // link below tests the same with an existing system file behind an mp3 name.
    const QString text_as_mp3 = test::write_file(folder + QStringLiteral("/notes.mp3"), "just some words");
    const QString shadow_link = folder + QStringLiteral("/song.mp3");
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), shadow_link));

    struct Case {
        QString location;
        QString title; // empty: refused
        QString artist;
        std::int64_t duration;
    };
    // The first two rows name one file as a path and as a file address and must give equal
    // entries. The refused rows are text, a system file, a link to it, a missing file and a
    // folder.
    const Case cases[] = {
        {tagged, QStringLiteral("Night Drive"), QStringLiteral("Loopback Band"), 3},
        {QUrl::fromLocalFile(tagged).toString(), QStringLiteral("Night Drive"), QStringLiteral("Loopback Band"), 3},
        {plain, QStringLiteral("Plain Tone"), QString(), 2},
        {text_as_mp3, {}, {}, 0},
        {QStringLiteral("/etc/passwd"), {}, {}, 0},
        {shadow_link, {}, {}, 0},
        {folder + QStringLiteral("/missing.mp3"), {}, {}, 0},
        {folder, {}, {}, 0},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.location.toStdString());
        // Text that names something on disk must be recognized as local. The file address and the
        // missing file meet the second half of the condition, because QFileInfo reads the text as
        // a plain path.
        EXPECT_TRUE(MediaLibraryService::is_local_location(entry.location) || !QFileInfo::exists(entry.location));
        if (entry.title.isEmpty()) {
            EXPECT_NE(error_of([&] { library->local_file_item(entry.location); }), QStringLiteral("<no error>"));
            continue;
        }
        const MediaItem item = library->local_file_item(entry.location);
        EXPECT_EQ(item.title, entry.title);
        EXPECT_EQ(item.channel, entry.artist);
        EXPECT_EQ(item.duration, entry.duration);
        // A file address is stored as a normalized path, the same as if the path had been given.
        // The value_or turns an absent path into a failed comparison instead of reading an empty
        // optional.
        EXPECT_EQ(item.filepath.value_or(QString()),
                  path_utils::normalize_path_for_storage(
                      QUrl(entry.location).isLocalFile() ? QUrl(entry.location).toLocalFile() : entry.location));
    }
    EXPECT_FALSE(MediaLibraryService::is_local_location(QStringLiteral("https://example.com/a.mp3")));

    // Into an offline playlist as they are: no download, and removing the entry leaves
    // the user's file where it is. An online playlist streams pages, not files.
    const MediaItem item = library->local_file_item(tagged);
    // The refusal is an exception for the call as a whole, not an empty result.
    EXPECT_NE(error_of([&] { library->add_local_items({item}, online.id, MediaStorageMode::ONLINE); }),
              QStringLiteral("<no error>"));
    const auto added = library->add_local_items({item}, offline.id, MediaStorageMode::OFFLINE);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_FALSE(added.front().task_id.has_value());
    // A false flag is what makes the removal on the next line leave the file in place and the
    // trash empty.
    EXPECT_FALSE(added.front().item.file_made_here);
    library->remove_offline_playlist_item(added.front().item.id);
    EXPECT_TRUE(QFileInfo::exists(tagged));
    EXPECT_TRUE(trashed_names().isEmpty());
}

TEST_F(MediaLibraryServiceTest, M3uFilesWithJunkOrSystemPathsAreReportedLineByLineAndTheRestImported)
{
    const QString folder = test::make_temp_dir(QStringLiteral("m3u-bad"));
    const QString tone = test::make_tone_mp3(folder, QStringLiteral("tone.mp3"), 1.0);
    const QByteArray web = site.direct_mp4_url().toUtf8();
    struct Case {
        const char* name;
        QByteArray content;
        int added;
        // The number of failure lines must also match exactly, so an unexpected extra report fails
        // the case.
        QStringList failures; // each must appear in one failure line
    };
    // The first case adds both entries despite a byte order mark, CRLF ends and a blank line, with
    // tone.mp3 found beside the playlist. The zero byte is built separately because it would end a
    // plain literal. In the next cases only the bad line is lost: 9000 bytes exceed 8192, and a
    // lone \xE9 is not UTF-8, yet the address after it is still imported. The system paths all
    // fail, two with the reason left open.
    const Case cases[] = {
        {"bom-crlf.m3u8", "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:5,Web\r\n" + web + "\r\n\r\ntone.mp3\r\n", 2, {}},
        {"nul.m3u8",
         QByteArray("#EXTM3U\n#EXTINF:5,Hidden\nto") + QByteArray(1, '\0') + "ne.mp3\n" + web + "\n",
         1,
         {QStringLiteral("line 3: holds control characters")}},
        {"long.m3u8",
         "#EXTM3U\n" + QByteArray(9000, 'a') + "\n" + web + "\n",
         1,
         {QStringLiteral("line 2: longer than 8192 bytes")}},
        {"latin1.m3u8", "#EXTM3U\n#EXTINF:5,caf\xE9\n" + web + "\n", 1, {QStringLiteral("line 2: not UTF-8 text")}},
        {"system.m3u8",
         "#EXTM3U\n/etc/passwd\n/proc/self/environ\n../../../../../../etc/shadow\n/dev/zero\n",
         0,
         {QStringLiteral("/etc/passwd: Not an audio or video file"),
          QStringLiteral("/proc/self/environ: Not an audio or video file"), QStringLiteral("etc/shadow: "),
          QStringLiteral("/dev/zero: ")}},
    };
    PlaylistTransferService transfer(*library);
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const QString file = test::write_file(QDir(folder).filePath(QString::fromLatin1(entry.name)), entry.content);
        // Online: the web entries are kept without a download.
        const MediaPlaylist target =
            library->create_playlist(QString::fromLatin1(entry.name), MediaStorageMode::ONLINE);
        // Bad lines do not throw: the result carries the added entries and the failures side by
        // side, and the checks below look at both.
        const PlaylistTransferService::ImportResult result = transfer.import_playlist(target.id, file);
        const QString failures = result.failures.join(QLatin1Char('\n'));
        EXPECT_EQ(static_cast<int>(result.added.size()), entry.added) << failures.toStdString();
        EXPECT_EQ(result.failures.size(), entry.failures.size()) << failures.toStdString();
        for (const QString& expected : entry.failures)
            EXPECT_TRUE(failures.contains(expected)) << failures.toStdString();
    }
    EXPECT_TRUE(queue->tasks().empty());

    // A file of many megabytes is no playlist.
    QFile huge(QDir(folder).filePath(QStringLiteral("huge.m3u8")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over the limit. Resizing gives the file its length without writing megabytes of
    // content.
    ASSERT_TRUE(huge.resize(m3u_playlist::MAX_FILE_BYTES + 1));
    huge.close();
    // Size is judged for the file as a whole, so this throws instead of listing failures. Only the
    // end is compared because the message starts with other text.
    EXPECT_TRUE(error_of([&] {
                    transfer.import_playlist(offline.id, huge.fileName());
                }).endsWith(QStringLiteral("is larger than 16 MB: not a playlist")));
}

TEST_F(MediaLibraryServiceTest, M3uRoundTripKeepsNamesALineWouldNotHold)
{
    const QString music = test::make_temp_dir(QStringLiteral("names"));
    QStringList paths;
    // Each name clashes with something a playlist reader might do to a line: take # as a comment,
    // trim spaces at either end, turn a backslash into a separator, or decode a percent sign.
    const QString names[] = {QStringLiteral("#1 hit.mp3"), QStringLiteral("trailing space .mp3"),
                             QStringLiteral(" leading.mp3"), QStringLiteral("back\\slash.mp3"),
                             QStringLiteral("100% sure.mp3")};
    std::vector<MediaItem> items;
    for (const QString& name : names)
        items.push_back(library->local_file_item(test::make_tone_mp3(music, name, 1.0)));
    library->add_local_items(items, offline.id, MediaStorageMode::OFFLINE);

    PlaylistTransferService transfer(*library);
    // The list lies in another folder than the music, so its lines need a path and not just the
    // bare file name.
    const QString list = QDir(test::make_temp_dir(QStringLiteral("lists"))).filePath(QStringLiteral("names.m3u8"));
    // Export returns how many entries it wrote, here one for each of the five names.
    ASSERT_EQ(transfer.export_playlist(offline.id, list), 5);
    const MediaPlaylist copy = library->create_playlist(QStringLiteral("Names copy"), MediaStorageMode::OFFLINE);
    const auto imported = transfer.import_playlist(copy.id, list);
    EXPECT_TRUE(imported.failures.isEmpty()) << imported.failures.join(QLatin1Char('\n')).toStdString();
    const auto before = library->list_playlist_items(offline.id, MediaStorageMode::OFFLINE);
    const auto after = library->list_playlist_items(copy.id, MediaStorageMode::OFFLINE);
    // Must stop the test on a mismatch, as the loop indexes both lists by the same position. The
    // comparison also requires the order to survive.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i].filepath, before[i].filepath) << i;
}

TEST_F(MediaLibraryServiceTest, M3uRoundTripGivesEqualEntries)
{
    const QString folder = test::make_temp_dir(QStringLiteral("m3u"));
    // The title holds non-ASCII letters, a # and a comma, the sign that separates the duration
    // from the title in an #EXTINF line. The entry has both an address and a file, and both must
    // come back.
    MediaItem local = metadata(site.direct_mp4_url(), QStringLiteral("Çok güzel #1, live"));
    // A real recording: an import takes only audio or video files.
    local.filepath = path_utils::normalize_path_for_storage(
        test::make_tone_mp3(library->library_folder(), QStringLiteral("çok güzel #1.mp3"), 1.0));
    library->add_item_to_playlist(local, offline.id, MediaStorageMode::OFFLINE);
    MediaItem web = metadata(site.webm_url(), QStringLiteral("Web entry"));
    // Zero checks that an entry without a known length returns as 0 and not as some placeholder
    // value.
    web.duration = 0;
    library->add_item_to_playlist(web, online.id, MediaStorageMode::ONLINE);

    PlaylistTransferService transfer(*library);
    const QString offline_file = QDir(folder).filePath(QStringLiteral("offline.m3u8"));
    const QString online_file = QDir(folder).filePath(QStringLiteral("online.m3u8"));
    EXPECT_EQ(transfer.export_playlist(offline.id, offline_file), 1);
    EXPECT_EQ(transfer.export_playlist(online.id, online_file), 1);
    QFile written(offline_file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    // Pins the exact start of the file: the 61 seconds set by metadata, then the title unescaped,
    // with its own comma and # left as they are.
    EXPECT_TRUE(text.startsWith(QStringLiteral("#EXTM3U\n#EXTINF:61,Çok güzel #1, live\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n../"))) << "the file is written relative to the playlist";

    const MediaPlaylist offline_copy =
        library->create_playlist(QStringLiteral("Offline copy"), MediaStorageMode::OFFLINE);
    const MediaPlaylist online_copy = library->create_playlist(QStringLiteral("Online copy"), MediaStorageMode::ONLINE);
    const auto offline_import = transfer.import_playlist(offline_copy.id, offline_file);
    const auto online_import = transfer.import_playlist(online_copy.id, online_file);
    EXPECT_TRUE(offline_import.failures.isEmpty()) << offline_import.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(online_import.failures.isEmpty());
    EXPECT_TRUE(queue->tasks().empty()) << "entries with their file need no download";

    // The lambda returns nothing, which ASSERT_EQ requires. A failed ASSERT leaves only the
    // lambda, so the second comparison still runs.
    const auto compare = [&](std::int64_t original, std::int64_t copy, MediaStorageMode scope) {
        const auto before = library->list_playlist_items(original, scope);
        const auto after = library->list_playlist_items(copy, scope);
        ASSERT_EQ(before.size(), after.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].title, before[i].title);
            EXPECT_EQ(after[i].url, before[i].url);
            EXPECT_EQ(after[i].duration, before[i].duration);
            EXPECT_EQ(after[i].filepath, before[i].filepath);
        }
    };
    compare(offline.id, offline_copy.id, MediaStorageMode::OFFLINE);
    compare(online.id, online_copy.id, MediaStorageMode::ONLINE);

    // Entries that cannot be read are reported one by one; the rest go in.
    const QString broken = test::write_file(QDir(folder).filePath(QStringLiteral("broken.m3u8")),
                                            "#EXTM3U\n#EXTINF:5,Missing\nnothing-here.mp3\nhttps://media.example/ok\n");
    // The import goes into an online playlist, so the readable address is added without starting a
    // download.
    const auto partial = transfer.import_playlist(online_copy.id, broken);
    EXPECT_EQ(partial.added.size(), 1U);
    // A failure quotes the entry as written in the playlist, then the full path that was tried,
    // which shows that relative names are resolved against the playlist's folder.
    EXPECT_EQ(partial.failures, QStringList{QStringLiteral("nothing-here.mp3: No such file: ")
                                            + QDir(folder).filePath(QStringLiteral("nothing-here.mp3"))});
}

} // namespace
} // namespace korvane
