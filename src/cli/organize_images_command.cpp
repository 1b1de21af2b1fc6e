/*
 * Turns the command line of organize-images into a call of ImageOrganizerService, which sorts
 * images into folders by date. One period, rather than a list of categories, decides the layout
 * below the destination. Parsing and checks come first and throw UsageError, so nothing has moved
 * when the command line is wrong. A preview then prints its plan through print_preview, and a real
 * move runs inside run_and_print, which owns the timing, the progress line and the result's JSON.
 */
#include "cli/organize_images_command.h"

#include "application/services/image_organizer_service.h"
#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/organize_output.h"

#include <QCommandLineParser>

#include <stdexcept>

namespace korvane::cli {
namespace {

// Accepts the period in any case: "Year_Only" is looked up as "year_only". The
// std::invalid_argument of a failed lookup is turned into a UsageError, because main adds the
// usage line and returns the usage status only for that type. The message keeps the user's own
// spelling.
OrganizePeriod parse_period(const QString& text)
{
    try {
        return organize_period_from_text(text.toLower());
    } catch (const std::invalid_argument&) {
        throw UsageError{QStringLiteral("unknown period: ") + text};
    }
}

} // namespace

QString organize_images_usage()
{
    return QStringLiteral("usage: korvane-cli organize-images [--preview] [--period PERIOD] [--exclude DIR]... "
                          "--destination DIR SOURCE...");
}

QString organize_images_help()
{
    return organize_images_usage() + QStringLiteral(R"(

Moves the images under the SOURCE folders (.jpg .jpeg .png .gif .bmp .tif .tiff .webp
.heic .heif, any case) into DIR/<year>/<period>/ by their last-modification time in
local time. A name taken there gets the first free numbered name (IMG_0001_1.jpg); an
image already in its place stays.

  --destination DIR  the folder that receives the year folders (required)
  --period PERIOD    month (Jan, Feb ...; the default), 3_months (Jan-Mar ...),
                     6_months (Jan-Jun, Jul-Dec) or year_only (no sub-folder)
  --exclude DIR      leave out everything under DIR (a plain, case-insensitive prefix)
  --preview          print the plan (every move); move nothing

Prints JSON on standard output: the plan, or processed, bytes_moved, errors (one
"path: reason" per image that could not be moved) and duration. Exit status 0, 1 when
any image could not be moved, 2 for a bad command line. Ctrl-C stops between images.
Unlike the window, the command line writes no history entry.)");
}

// Returns the status of the preview or of the move. The destination is checked before the period,
// so when both are wrong the user hears about the destination first.
int run_organize_images(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption destination_option(QStringLiteral("destination"), QString(), QStringLiteral("DIR"));
    // The last argument is the default that value() returns when the option is absent, so
    // parse_period gets "month" then and needs no case of its own for a missing period. The help
    // text names the same default, and the two must change together.
    const QCommandLineOption period_option(QStringLiteral("period"), QString(), QStringLiteral("PERIOD"),
                                           QStringLiteral("month"));
    const QCommandLineOption exclude_option(QStringLiteral("exclude"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption preview_option(QStringLiteral("preview"));
    parser.addOptions({destination_option, period_option, exclude_option, preview_option});
    parse_arguments(parser, QStringLiteral("organize-images"), arguments);
    const QStringList sources = source_folders(parser);
    const QString destination = parser.value(destination_option);
    // An absent option and an empty value look the same here, and both are refused.
    if (destination.isEmpty())
        throw UsageError{QStringLiteral("--destination DIR is required")};
    const OrganizePeriod period = parse_period(parser.value(period_option));

    const ImageOrganizerService service(parser.values(exclude_option));
    if (parser.isSet(preview_option)) {
        // The preview polls interrupted() between its steps through the callback below, so the
        // handler has to be in place before the service starts. The move gets its handler from
        // run_and_print.
        install_interrupt_handler();
        const OrganizePreview plan = service.preview(sources, destination, period, [] { return interrupted(); });
        JsonMap output = JsonMap::object();
        output["total_files"] = plan.total_files;
        output["total_size"] = plan.total_size;
        // False leaves the category out of each move, as images are sorted by date and not by
        // category.
        output["moves"] = moves_json(plan.moves, false);
        output["skipped"] = texts_json(plan.skipped);
        return print_preview(output);
    }
    // The service, the sources and the destination are captured by reference, and they outlive the
    // call because run_and_print finishes the move before it returns.
    return run_and_print([&](const auto& progress, const auto& cancel_check) {
        return service.organize(sources, destination, period, 0, progress, cancel_check);
    });
}

} // namespace korvane::cli
