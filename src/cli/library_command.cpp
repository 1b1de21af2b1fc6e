/*
 * Runs one action on the media library per call and prints its result as JSON. run_library() picks
 * the action by the first word and looks playlists up through find_playlist(). run_add() and
 * run_import() share a path: collect the AddResult list, wait for the downloads it names with
 * wait_for_statuses(), then read the entries again in added_json() to report them. Failures of
 * single entries are collected in the output, while a bad command line or an unknown playlist is
 * thrown.
 */
#include "cli/library_command.h"

#include "app/container.h"
#include "application/services/download_queue_manager.h"
#include "application/services/media_library_service.h"
#include "application/services/playlist_transfer_service.h"
#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/download_wait.h"
#include "domain/user_error.h"
#include "infrastructure/database/db_time.h"

#include <QCommandLineParser>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace korvane::cli {
namespace {

std::string text(const QString& value) { return value.toStdString(); }

// Gives JSON null for a missing value, so the key is there in each record; a reader tests the
// value and not the key.
JsonMap optional_json(const std::optional<QString>& value) { return value ? JsonMap(text(*value)) : JsonMap(nullptr); }

JsonMap playlist_json(const MediaPlaylist& playlist)
{
    JsonMap json = JsonMap::object();
    json["id"] = playlist.id;
    json["name"] = text(playlist.name);
    json["scope"] = text(to_text(playlist.scope));
    json["created_at"] = text(to_db_time(playlist.created_at));
    return json;
}

JsonMap item_json(const MediaItem& item)
{
    JsonMap json = JsonMap::object();
    json["id"] = item.id;
    json["playlist_id"] = item.playlist_id;
    json["title"] = text(item.title);
    json["url"] = text(item.url);
    json["filepath"] = optional_json(item.filepath);
    json["thumbnail_url"] = text(item.thumbnail_url);
    json["thumbnail_path"] = optional_json(item.thumbnail_path);
    json["duration"] = item.duration;
    json["channel"] = text(item.channel);
    json["storage_mode"] = text(to_text(item.storage_mode));
    json["media_mode"] = text(to_text(item.media_mode));
    json["added_at"] = text(to_db_time(item.added_at));
    return json;
}

void print(const JsonMap& output)
{
    std::printf("%s\n", output.dump(2).c_str());
    std::fflush(stdout);
}

// A playlist of the user by id, or by its exact name when that names exactly one.
MediaPlaylist find_playlist(MediaLibraryService& library, const QString& key)
{
    // is_number is true only when the whole key parses as a 64-bit number, so "12" is tried as an
    // id and as a name, "12 songs" just as a name. Both scopes are searched, as the user gives
    // none.
    bool is_number = false;
    const qint64 id = key.toLongLong(&is_number);
    std::vector<MediaPlaylist> matches;
    for (const MediaStorageMode scope : {MediaStorageMode::OFFLINE, MediaStorageMode::ONLINE}) {
        for (const MediaPlaylist& playlist : library.list_user_playlists(scope)) {
            if ((is_number && playlist.id == id) || playlist.name == key)
                matches.push_back(playlist);
        }
    }
    if (matches.empty())
        throw UserError(QStringLiteral("No playlist %1.").arg(key));
    if (matches.size() > 1 && !is_number)
        throw UserError(QStringLiteral("Several playlists are named %1; give its id.").arg(key));
    return matches.front();
}

// Waits, with one progress line per download on standard error, until every given task
// has ended; Ctrl-C cancels them and waits for the engine's processes. Returns the final
// status text of each task by id.
QHash<QString, QString> wait_for_statuses(AppContainer& container, const QStringList& task_ids)
{
    DownloadQueueManager& queue = container.download_queue_manager();
    const auto statuses = [&queue, &task_ids] {
        QHash<QString, QString> now;
        for (const DownloadTask& task : queue.tasks()) {
            if (task_ids.contains(task.id))
                now.insert(task.id, to_text(task.status));
        }
        return now;
    };
    // An empty list returns before the queue is watched, so an addition that queued no download
    // finishes at once.
    if (task_ids.isEmpty())
        return {};
    // No start callback is passed, because the tasks have been queued by the time their ids are
    // known here. One that has already ended does no harm, as wait_for_downloads() checks the
    // states before it enters its loop.
    wait_for_downloads(queue, task_ids, "library");
    return statuses();
}

// The entries as stored now (a finished download has attached its file), each with the
// final state of its download when one was queued.
JsonMap added_json(MediaLibraryService& library, const std::vector<MediaLibraryService::AddResult>& added,
                   const QHash<QString, QString>& downloads, bool& all_done)
{
    JsonMap items = JsonMap::array();
    for (const MediaLibraryService::AddResult& result : added) {
        // Reads the entry again by id, since result.item is the state at adding time, before the
        // download attached a file. If the entry is no longer found, that earlier state is
        // reported instead.
        JsonMap json = item_json(library.get_item(result.item.id).value_or(result.item));
        if (result.task_id) {
            // A task without a status in the map, because the queue no longer lists it, counts as
            // cancelled. all_done is only ever lowered here: with true passed in and the states
            // completed, failed and completed, it comes back false. An entry without a download
            // does not affect it.
            const QString status = downloads.value(*result.task_id, QStringLiteral("cancelled"));
            json["download"] = text(status);
            all_done = all_done && status == QLatin1String("completed");
        } else {
            json["download"] = nullptr;
        }
        items.push_back(std::move(json));
    }
    return items;
}

QStringList task_ids_of(const std::vector<MediaLibraryService::AddResult>& added)
{
    QStringList ids;
    for (const MediaLibraryService::AddResult& result : added) {
        if (result.task_id)
            ids.append(*result.task_id);
    }
    return ids;
}

// Checks that at least at_least words follow the first ones and returns these and whatever comes
// after them. For add, first is 1 and at_least is 2: "add Jazz" has 2 words, fewer than 3, and
// throws; "add Jazz URL" passes and gives Jazz and URL. The text in what completes the message
// "give ...".
QStringList words_after(const QStringList& positional, int first, int at_least, const char* what)
{
    if (positional.size() < first + at_least)
        throw UsageError{QStringLiteral("give %1").arg(QString::fromLatin1(what))};
    return positional.mid(first);
}

// Lists the offline playlists first, then the online ones. The entry count is the size of each
// playlist's item list, read once per playlist.
int run_playlists(MediaLibraryService& library)
{
    JsonMap output = JsonMap::object();
    output["playlists"] = JsonMap::array();
    for (const MediaStorageMode scope : {MediaStorageMode::OFFLINE, MediaStorageMode::ONLINE}) {
        for (const MediaPlaylist& playlist : library.list_user_playlists(scope)) {
            JsonMap json = playlist_json(playlist);
            json["items"] = library.list_playlist_items(playlist.id, scope).size();
            output["playlists"].push_back(std::move(json));
        }
    }
    print(output);
    return EXIT_OK;
}

// Adds the URLs one after another, then waits for their downloads together. Returns EXIT_OK when
// no URL failed, no interrupt came and each queued download completed.
int run_add(AppContainer& container, const MediaPlaylist& playlist, const QStringList& urls)
{
    MediaLibraryService& library = container.media_library_service();
    std::vector<MediaLibraryService::AddResult> added;
    JsonMap failures = JsonMap::array();
    for (const QString& url : urls) {
        // An interrupt ends the reading but not the function: downloads already queued are still
        // cancelled and awaited by the wait below, the entries added so far are printed, and the
        // exit status is EXIT_FAILED.
        if (interrupted())
            break;
        std::fprintf(stderr, "Reading %s\n", qPrintable(url));
        // Caught per URL, so that one that cannot be read does not keep the rest from being added.
        try {
            added.push_back(library.add_playlist_url(url, playlist.id, playlist.scope));
        } catch (const std::exception& error) {
            failures.push_back({{"url", text(url)}, {"error", error.what()}});
        }
    }
    const QHash<QString, QString> downloads = wait_for_statuses(container, task_ids_of(added));
    // Set before added_json(), which can only turn it to false, and read after it for the exit
    // status.
    bool all_done = failures.empty() && !interrupted();
    JsonMap output = JsonMap::object();
    output["playlist"] = playlist_json(playlist);
    output["items"] = added_json(library, added, downloads, all_done);
    output["failures"] = failures;
    print(output);
    return all_done ? EXIT_OK : EXIT_FAILED;
}

// Works like run_add() with the entries of a file in place of URLs: the transfer service adds them
// in one call, and its failures are plain texts, not objects with url and error keys.
int run_import(AppContainer& container, const MediaPlaylist& playlist, const QString& file)
{
    MediaLibraryService& library = container.media_library_service();
    PlaylistTransferService transfer(library);
    const PlaylistTransferService::ImportResult result = transfer.import_playlist(playlist.id, file);
    const QHash<QString, QString> downloads = wait_for_statuses(container, task_ids_of(result.added));
    bool all_done = result.failures.isEmpty() && !interrupted();
    JsonMap output = JsonMap::object();
    output["playlist"] = playlist_json(playlist);
    output["items"] = added_json(library, result.added, downloads, all_done);
    output["failures"] = JsonMap::array();
    for (const QString& failure : result.failures)
        output["failures"].push_back(text(failure));
    print(output);
    return all_done ? EXIT_OK : EXIT_FAILED;
}

} // namespace

QString library_usage()
{
    return QStringLiteral("usage: korvane-cli library playlists | create NAME --online|--offline | add PLAYLIST URL... "
                          "| items PLAYLIST | remove ITEM_ID | export PLAYLIST FILE.m3u8 | import PLAYLIST FILE.m3u8");
}

QString library_help()
{
    return library_usage() + QStringLiteral(R"(

The media library's playlists and entries, as the Media Library page keeps them. PLAYLIST
is a playlist's id or its exact name. Results are JSON on standard output.

  playlists                 every user playlist with its scope and number of entries
  create NAME --online      a playlist that streams its entries from their web pages
  create NAME --offline     a playlist whose entries are downloaded as audio
  add PLAYLIST URL...       reads each URL's title, channel, duration and thumbnail with
                            yt-dlp and adds it; in an offline playlist the audio is
                            downloaded, and the command waits for the downloads with
                            progress on standard error. A local audio or video file (a
                            path or a file:// URL) goes into an offline playlist as it
                            is, titled by its tags, and stays where it is
  items PLAYLIST            the playlist's entries in playlist order
  remove ITEM_ID            removes an entry; for an offline entry also the audio file the
                            library downloaded for it (to the trash) unless another entry
                            uses it
  export PLAYLIST FILE      writes an extended M3U (UTF-8) playlist file; downloaded
                            entries as paths relative to the file, others as their URLs
  import PLAYLIST FILE      adds the entries of an M3U file (relative paths are read
                            against its folder), downloading as "add" does

The exit status is 0 when everything asked for was done, 1 when something failed and 2
for a bad command line.)");
}

// Dispatches on the first positional word; each action checks its own further words. The --online
// and --offline check comes before the container is built, the word counts after it but before the
// action changes anything.
int run_library(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption online_option(QStringLiteral("online"));
    const QCommandLineOption offline_option(QStringLiteral("offline"));
    parser.addOptions({online_option, offline_option});
    parse_arguments(parser, QStringLiteral("library"), arguments);
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        throw UsageError{QStringLiteral("give a library command")};
    const QString& action = positional.first();
    if (action != QLatin1String("create") && (parser.isSet(online_option) || parser.isSet(offline_option)))
        throw UsageError{QStringLiteral("--online and --offline belong to create")};

    install_interrupt_handler();
    AppContainer container;
    MediaLibraryService& library = container.media_library_service();
    library.initialize();

    if (action == QLatin1String("playlists"))
        return run_playlists(library);
    if (action == QLatin1String("create")) {
        // The words after create are joined with a space, so create Road Trip --online makes "Road
        // Trip" without quotes. A name of blanks passes words_after(), which just counts words,
        // and is caught by the isEmpty() test after trimming.
        const QString name = words_after(positional, 1, 1, "the playlist's NAME").join(QLatin1Char(' ')).trimmed();
        // Equal means that both or neither were given; a playlist needs exactly one scope.
        if (parser.isSet(online_option) == parser.isSet(offline_option))
            throw UsageError{QStringLiteral("give exactly one of --online and --offline")};
        if (name.isEmpty())
            throw UsageError{QStringLiteral("the playlist's NAME is blank")};
        const MediaStorageMode scope =
            parser.isSet(online_option) ? MediaStorageMode::ONLINE : MediaStorageMode::OFFLINE;
        print(JsonMap{{"playlist", playlist_json(library.create_playlist(name, scope))}});
        return EXIT_OK;
    }
    if (action == QLatin1String("add")) {
        const QStringList rest = words_after(positional, 1, 2, "a PLAYLIST and at least one URL");
        return run_add(container, find_playlist(library, rest.first()), rest.mid(1));
    }
    if (action == QLatin1String("items")) {
        const MediaPlaylist playlist = find_playlist(library, words_after(positional, 1, 1, "a PLAYLIST").first());
        JsonMap output = JsonMap::object();
        output["playlist"] = playlist_json(playlist);
        output["items"] = JsonMap::array();
        for (const MediaItem& item : library.list_playlist_items(playlist.id, playlist.scope))
            output["items"].push_back(item_json(item));
        print(output);
        return EXIT_OK;
    }
    if (action == QLatin1String("remove")) {
        bool ok = false;
        // ok becomes false for a word that is not wholly a number, such as 12a, or that exceeds 64
        // bits, and the action stops before the library is changed.
        const qint64 id = words_after(positional, 1, 1, "an ITEM_ID").first().toLongLong(&ok);
        if (!ok)
            throw UsageError{QStringLiteral("ITEM_ID must be a number")};
        const std::optional<MediaItem> item = library.get_item(id);
        if (!item || item->is_online())
            library.remove_online_playlist_item(id);
        else
            library.remove_offline_playlist_item(id);
        print(JsonMap{{"removed", item_json(*item)}});
        return EXIT_OK;
    }
    if (action == QLatin1String("export") || action == QLatin1String("import")) {
        // Export and import share the argument check and the lookup. FILE is made absolute against
        // the working directory, so lists/a.m3u8 given in /srv/media becomes
        // /srv/media/lists/a.m3u8.
        const QStringList rest = words_after(positional, 1, 2, "a PLAYLIST and a FILE");
        const MediaPlaylist playlist = find_playlist(library, rest.at(0));
        const QString file = QDir(rest.at(1)).absolutePath();
        if (action == QLatin1String("import"))
            return run_import(container, playlist, file);
        const int written = PlaylistTransferService(library).export_playlist(playlist.id, file);
        print(JsonMap{{"playlist", playlist_json(playlist)}, {"file", text(file)}, {"exported", written}});
        return EXIT_OK;
    }
    // Reached when no action matched, as each branch above returns or throws.
    throw UsageError{QStringLiteral("unknown library command: %1").arg(action)};
}

} // namespace korvane::cli
