/*
 * Finds images within a width and height limit, can move them to a folder, and prints the outcome
 * as one JSON object. The checked options go to a scan by SmallImagesService, whose entries feed
 * the optional move. Scan and move share one progress display and one cancel check. The JSON is
 * printed after an interruption as well, with whatever was gathered up to then.
 */
#include "cli/small_images_command.h"

#include "application/services/small_images_service.h"
#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "domain/json_map.h"

#include <QCommandLineParser>

#include <cstdio>

namespace korvane::cli {
namespace {

// Upper limit for both --max-width and --max-height. The help text states the same number, so
// change them together.
constexpr int MAX_SIDE = 10000;

// Describes one image whose size could be read. The destination comes from the scan, so it is the
// planned path and is there to print even when nothing is moved.
JsonMap entry_json(const SmallImageEntry& entry)
{
    JsonMap json = JsonMap::object();
    json["path"] = json_text(entry.path);
    json["width"] = entry.width;
    json["height"] = entry.height;
    json["size"] = entry.size;
    json["source_folder"] = json_text(entry.source_folder);
    json["destination"] = json_text(entry.destination);
    return json;
}

} // namespace

QString small_images_usage()
{
    return QStringLiteral("usage: korvane-cli small-images [--max-width N] [--max-height N] [--destination DIR] "
                          "[--move] [--exclude DIR]... ROOT...");
}

QString small_images_help()
{
    return small_images_usage() + QStringLiteral(R"(

Lists the images under the roots whose pixel size is within the threshold (width AND
height), read from the file headers, as JSON on standard output. An image whose size
cannot be read (a damaged header, or not an image at all) is listed apart under
"unreadable" and never moved.

  --max-width N      largest width that counts as small, 1 to 10000 (default 500)
  --max-height N     largest height that counts as small, 1 to 10000 (default 400)
  --destination DIR  where the images go: without --move, each entry shows its planned
                     path there
  --move             move the small images into DIR (icon.png, icon_1.png ... when a
                     name is taken); a file already there stays
  --exclude DIR      leave out everything under DIR (a plain, case-insensitive prefix)

Without --move nothing is changed. Progress goes to standard error when it is a
terminal; Ctrl-C stops and still prints what was found. Exit status: 0 done, 1 some
moves failed (listed as "path: reason" in "errors"), 2 bad command line.)");
}

// Throws UsageError for bad arguments before the scan starts. Afterwards it returns failure only
// when a move failed; unreadable images are reported but do not change the status.
int run_small_images(const QStringList& arguments)
{
    QCommandLineParser parser;
    // The defaults are given as text because they take the same way through whole_number as typed
    // values. The help text repeats 500 and 400.
    const QCommandLineOption width_option(QStringLiteral("max-width"), QString(), QStringLiteral("N"),
                                          QStringLiteral("500"));
    const QCommandLineOption height_option(QStringLiteral("max-height"), QString(), QStringLiteral("N"),
                                           QStringLiteral("400"));
    const QCommandLineOption destination_option(QStringLiteral("destination"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption move_option(QStringLiteral("move"));
    const QCommandLineOption exclude_option(QStringLiteral("exclude"), QString(), QStringLiteral("DIR"));
    parser.addOptions({width_option, height_option, destination_option, move_option, exclude_option});
    parse_arguments(parser, QStringLiteral("small-images"), arguments);
    // The positional arguments are called ROOT in this command's usage, so that word is passed
    // along.
    const QStringList roots = source_folders(parser, "ROOT");
    // The value has to lie between 1 and MAX_SIDE, so 0 and 10001 are both out of range.
    const int max_width = whole_number(parser.value(width_option), "--max-width", 1, MAX_SIDE);
    const int max_height = whole_number(parser.value(height_option), "--max-height", 1, MAX_SIDE);
    const QString destination = parser.value(destination_option);
    const bool move = parser.isSet(move_option);
    // A destination without --move is fine and only fills in the planned paths. The reverse has
    // nowhere to put the images, so it is refused before a possibly long scan.
    if (move && destination.isEmpty())
        throw UsageError{QStringLiteral("--move needs --destination DIR")};

    // Has to come before the scan, as both the scan and the move poll interrupted() through the
    // stop callback.
    install_interrupt_handler();
    CliProgress progress;
    const auto show = [&progress](const ProgressRecord& record) { progress.update(record); };
    const auto stop = [] { return interrupted(); };
    const SmallImagesService service(parser.values(exclude_option));
    // Yields the scan result together with the number of files walked. The destination is passed
    // even without --move, because the entries carry their planned paths.
    auto [scan, walked] = service.scan(roots, max_width, max_height, destination, 0, show, stop);
    SmallImageMoveResult moved;
    // An interrupted scan may have only part of the images, so nothing is moved then and the
    // partial list is just printed. When the move does not run, moved keeps its initial state and
    // the output below reads from that.
    if (move && !scan.entries.isEmpty() && !interrupted())
        moved = service.move_images(scan.entries, destination, 0, show, stop);
    // Called once, after the scan and the possible move, since both report to the same display,
    // and before the JSON goes out.
    progress.finish();

    JsonMap result = JsonMap::object();
    result["files_walked"] = walked;
    result["files_found"] = scan.total_found;
    result["files_moved"] = moved.moved;
    result["entries"] = JsonMap::array();
    for (const SmallImageEntry& entry : scan.entries)
        result["entries"].push_back(entry_json(entry));
    result["files_unreadable"] = static_cast<int>(scan.unreadable.size());
    result["unreadable"] = JsonMap::array();
    // These objects have no width, height or destination: the size could not be read, and only
    // scan.entries is handed to the move.
    for (const SmallImageEntry& entry : scan.unreadable) {
        JsonMap json = JsonMap::object();
        json["path"] = entry.path.toStdString();
        json["size"] = entry.size;
        json["source_folder"] = entry.source_folder.toStdString();
        result["unreadable"].push_back(json);
    }
    result["errors"] = JsonMap::array();
    for (const QString& error : moved.errors)
        result["errors"].push_back(json_text(error));
    result["interrupted"] = interrupted();
    std::printf("%s\n", result.dump(2).c_str());
    // Without --move there are no move errors, so a plain listing ends with success even if it
    // found nothing.
    return moved.errors.isEmpty() ? EXIT_OK : EXIT_FAILED;
}

} // namespace korvane::cli
