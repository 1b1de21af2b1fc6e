/*
 * Turns the command line of organize-files into a call of FileOrganizerService, which plans or
 * moves files into one folder per category. The arguments are parsed and checked in full before
 * the service is created, and mistakes leave as UsageError for main to report. After that the run
 * takes one of two paths: a preview builds its JSON here and ends in print_preview, while a real
 * move is handed as a callback to run_and_print, which supplies progress and cancelling and prints
 * the result.
 */
#include "cli/organize_files_command.h"

#include "application/services/file_organizer_service.h"
#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/organize_output.h"

#include <QCommandLineParser>

#include <stdexcept>

namespace korvane::cli {
namespace {

// Returns the chosen categories without duplicates. No names at all, or "all" in any case, means
// the full list. Names are read from left to right and "all" ends the reading at once, so an
// unknown name before it is still an error while one after it is never looked at.
QVector<FileCategory> parse_categories(const QStringList& names)
{
    if (names.isEmpty())
        return all_file_categories();
    QVector<FileCategory> chosen;
    for (const QString& name : names) {
        if (name.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
            return all_file_categories();
        try {
            // Lower case makes "Word" and "WORD" the same category. The lookup reports an unknown
            // name as std::invalid_argument, which becomes a UsageError so that main prints the
            // usage line too; the message quotes the name as it was typed.
            const FileCategory category = file_category_from_text(name.toLower());
            if (!chosen.contains(category))
                chosen.append(category);
        } catch (const std::invalid_argument&) {
            throw UsageError{QStringLiteral("unknown category: ") + name};
        }
    }
    // The page's order, whatever the order on the command line.
    QVector<FileCategory> ordered;
    // Walks the full list and keeps what was chosen, so "--category A --category B" and
    // "--category B --category A" give the same vector.
    for (FileCategory category : all_file_categories()) {
        if (chosen.contains(category))
            ordered.append(category);
    }
    return ordered;
}

} // namespace

QString organize_files_usage()
{
    return QStringLiteral("usage: korvane-cli organize-files [--preview] [--category NAME]... [--exclude DIR]... "
                          "--destination DIR SOURCE...");
}

QString organize_files_help()
{
    return organize_files_usage() + QStringLiteral(R"(

Moves the files under the SOURCE folders into DIR/<label>/, one folder per category,
chosen by the file's extension (any case). A file whose name is taken there gets the
first free numbered name (report_1.pdf); a file already in its place stays.

  --destination DIR  the folder that receives the category folders (required)
  --category NAME    a category to sort; repeat for several. One of word, excel,
                     powerpoint, zip, rar, iso, apk, exe, videos, music, photos, psd,
                     ai, or "all" (the default)
  --exclude DIR      leave out everything under DIR (a plain, case-insensitive prefix
                     of the absolute path, however DIR is spelled)
  --preview          print the plan (counts per label and every move); move nothing

Prints JSON on standard output: the plan, or processed and bytes_moved (the files that
moved), in_place (already where they belong), errors (one "path: reason" per file that
could not be moved), skipped (links to nothing, left alone) and duration. A link moves as
a link that still points where it did. Exit status 0, 1 when any file could not be moved
or a SOURCE is not a folder, 2 for a bad command line, 130 or 143 when Ctrl-C or SIGTERM
stopped it between files.)");
}

// Throws UsageError for a missing destination or an unknown category, before any file is touched.
// Otherwise it returns the status of the preview or of the move.
int run_organize_files(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption destination_option(QStringLiteral("destination"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption category_option(QStringLiteral("category"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption exclude_option(QStringLiteral("exclude"), QString(), QStringLiteral("DIR"));
    // Without a value name the option is a plain switch, read with isSet. The others take a value,
    // and category and exclude are read with values() so that they can be repeated.
    const QCommandLineOption preview_option(QStringLiteral("preview"));
    parser.addOptions({destination_option, category_option, exclude_option, preview_option});
    parse_arguments(parser, QStringLiteral("organize-files"), arguments);
    const QStringList sources = source_folders(parser);
    const QString destination = parser.value(destination_option);
    // value() gives an empty string both when the option is absent and when it is given as empty
    // text, so this one test covers both.
    if (destination.isEmpty())
        throw UsageError{QStringLiteral("--destination DIR is required")};
    const QVector<FileCategory> categories = parse_categories(parser.values(category_option));

    const FileOrganizerService service(parser.values(exclude_option));
    if (parser.isSet(preview_option)) {
        // Needed on this path because the preview does not go through run_and_print, which
        // installs the handler for the move.
        install_interrupt_handler();
        const FileOrganizePreview plan =
            service.preview(sources, destination, categories, [] { return interrupted(); });
        JsonMap output = JsonMap::object();
        output["total_files"] = plan.total_files;
        output["total_size"] = plan.total_size;
        // Set up as an object first, so that a plan without labels still prints an object and
        // scripts can rely on the type.
        output["categories"] = JsonMap::object();
        for (const auto& [label, count] : plan.categories)
            output["categories"][label.toStdString()] = count;
        output["moves"] = moves_json(plan.moves, true);
        output["skipped"] = texts_json(plan.skipped);
        return print_preview(output);
    }
    // Capturing by reference works because run_and_print calls the lambda before it returns, while
    // the service and the lists are still alive.
    return run_and_print([&](const auto& progress, const auto& cancel_check) {
        return service.organize(sources, destination, categories, 0, progress, cancel_check);
    });
}

} // namespace korvane::cli
