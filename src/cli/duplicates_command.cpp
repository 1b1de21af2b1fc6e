/*
 * Scans folders for duplicate files, trashes the extra copies on request, and prints one JSON
 * object. run_duplicates() turns the option texts into service values before the scan starts, then
 * scans, lists the groups and deletes, all with a single DuplicateDetectionService. The JSON is
 * written piece by piece in the order of the work, so each key() must be followed by its value and
 * each begin by its end. An interrupt ends the scan early and rules out the deletion, but the
 * groups found are still printed.
 */
#include "cli/duplicates_command.h"

#include "application/services/duplicate_detection_service.h"
#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "domain/json_writer.h"

#include <QCommandLineParser>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace korvane::cli {
namespace {

// Turns the --category values into a list without repeats, in the order given: images, PDF, Images
// gives images and pdf. No value at all means images, videos and music; "all" returns at once, so
// names after it are not looked at. A name that is not known becomes a UsageError that quotes it
// as typed.
QVector<DuplicateFileCategory> parse_categories(const QStringList& names)
{
    if (names.isEmpty())
        return {DuplicateFileCategory::IMAGES, DuplicateFileCategory::VIDEOS, DuplicateFileCategory::MUSIC};
    QVector<DuplicateFileCategory> categories;
    for (const QString& name : names) {
        if (name.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
            return all_duplicate_file_categories();
        try {
            const DuplicateFileCategory category = duplicate_file_category_from_text(name.toLower());
            if (!categories.contains(category))
                categories.append(category);
        } catch (const std::invalid_argument&) {
            throw UsageError{QStringLiteral("unknown category: ") + name};
        }
    }
    return categories;
}

// Lower-cases the text first, so Oldest and oldest are the same strategy, and turns the
// conversion's std::invalid_argument into a UsageError.
DuplicateKeepStrategy parse_keep(const QString& text)
{
    try {
        return duplicate_keep_strategy_from_text(text.toLower());
    } catch (const std::invalid_argument&) {
        throw UsageError{QStringLiteral("unknown keep strategy: ") + text};
    }
}

// Writes one file as an object. phash, width and height are left out when they have no value, not
// written as null, so a reader has to test for the key.
void write_entry(JsonWriter& json, const DuplicateFileEntry& entry)
{
    json.begin_object();
    json.key("path");
    json.value(json_text(entry.path));
    json.key("size");
    json.value(entry.size);
    json.key("modified");
    json.value(entry.modified);
    json.key("hash");
    json.value(entry.hash.toStdString());
    if (entry.phash) {
        json.key("phash");
        json.value(entry.phash->toStdString());
    }
    if (entry.width) {
        json.key("width");
        json.value(*entry.width);
    }
    if (entry.height) {
        json.key("height");
        json.value(*entry.height);
    }
    json.end_object();
}

// Streamed rather than built as a tree: a scan of many copies prints thousands of entries.
void write_groups(JsonWriter& json, const QVector<DuplicateGroup>& groups)
{
    // Writes exactly one array, so the caller must have written the key before it. Groups and
    // files keep the order in which the service returned them.
    json.begin_array();
    for (const DuplicateGroup& group : groups) {
        json.begin_object();
        json.key("group_id");
        json.value(group.group_id.toStdString());
        json.key("match_type");
        json.value(group.match_type.toStdString());
        json.key("category");
        json.value(group.category.toStdString());
        json.key("files");
        json.begin_array();
        for (const DuplicateFileEntry& entry : group.files)
            write_entry(json, entry);
        json.end_array();
        json.end_object();
    }
    json.end_array();
}

} // namespace

QString duplicates_usage()
{
    return QStringLiteral("usage: korvane-cli duplicates [--category NAME]... [--perceptual|--no-perceptual] "
                          "[--exclude DIR]... [--keep STRATEGY] [--delete [--delete-lookalikes]] ROOT...");
}

QString duplicates_help()
{
    return duplicates_usage() + QStringLiteral(R"(

Finds files with identical content (SHA-256) and, for images, equal perceptual hashes,
under the given roots, and prints the groups as JSON on standard output.

  --category NAME   a file category to look at; repeat for several. One of images,
                    videos, music, word, excel, powerpoint, pdf, zip, rar, iso, apk,
                    exe, psd, ai, txt, csv, json, xml, or "all". Default: images,
                    videos and music.
  --perceptual      also group images that look the same (the default); flat,
                    single-colour pictures are never look-alikes of each other
  --no-perceptual   content matches only
  --exclude DIR     leave out everything under DIR (a plain, case-insensitive prefix)
  --keep STRATEGY   which copy --delete keeps: best (the default: of exact copies the
                    oldest, then the shortest path; of look-alikes the highest
                    resolution, then the largest file, then the oldest), oldest,
                    newest, largest, smallest, highest_resolution, lowest_resolution,
                    shortest_path, original_folder (under the first ROOT that holds one)
  --delete          move every other exact copy of each group to the trash and print
                    the counts, with one "path: reason" in "failures" per copy that
                    could not go; nothing is deleted permanently. Before a group's
                    copies go, the copy kept is looked at again: if it is gone or
                    changed since the scan, nothing of that group goes and "refused"
                    says why
  --delete-lookalikes
                    with --delete, also trash the pictures that only look like the one
                    kept (other bytes: an edit, another size or format)

Symbolic links are never listed as copies, and a file reached by two paths (a hard
link, nested roots) is listed once.

Ctrl-C or SIGTERM stops the scan and still prints the groups found so far. Exit
status: 0 done, 1 a ROOT is not a folder, a copy could not go to the trash or a group
was refused, 2 bad command line, 130 or 143 when stopped by Ctrl-C or SIGTERM.)");
}

// Returns EXIT_FAILED when --delete left a copy in place or refused a group, otherwise EXIT_OK.
// Option conflicts, unknown categories and unknown strategies end in a UsageError before the
// service is made, so a typing mistake costs no scan and trashes nothing.
int run_duplicates(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption category_option(QStringLiteral("category"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption perceptual_option(QStringLiteral("perceptual"));
    const QCommandLineOption no_perceptual_option(QStringLiteral("no-perceptual"));
    const QCommandLineOption exclude_option(QStringLiteral("exclude"), QString(), QStringLiteral("DIR"));
    // The default makes value() return "best" when --keep is absent, so parse_keep() needs no case
    // for a missing option.
    const QCommandLineOption keep_option(QStringLiteral("keep"), QString(), QStringLiteral("STRATEGY"),
                                         QStringLiteral("best"));
    const QCommandLineOption delete_option(QStringLiteral("delete"));
    const QCommandLineOption lookalikes_option(QStringLiteral("delete-lookalikes"));
    parser.addOptions({category_option, perceptual_option, no_perceptual_option, exclude_option, keep_option,
                       delete_option, lookalikes_option});
    parse_arguments(parser, QStringLiteral("duplicates"), arguments);
    // --perceptual just states the default; apart from this check, only --no-perceptual is read.
    if (parser.isSet(perceptual_option) && parser.isSet(no_perceptual_option))
        throw UsageError{QStringLiteral("--perceptual and --no-perceptual exclude each other")};
    // Refused rather than ignored: without --delete the option would have no effect, and the user
    // might believe that look-alikes were trashed.
    if (parser.isSet(lookalikes_option) && !parser.isSet(delete_option))
        throw UsageError{QStringLiteral("--delete-lookalikes goes with --delete")};
    const QStringList roots = source_folders(parser, "ROOT");

    const QVector<DuplicateFileCategory> categories = parse_categories(parser.values(category_option));
    const DuplicateKeepStrategy keep = parse_keep(parser.value(keep_option));
    const bool use_perceptual = !parser.isSet(no_perceptual_option);

    // Installed before the scan, whose cancel callback polls interrupted().
    install_interrupt_handler();
    CliProgress progress;
    // The roots go to the service as well as to the scan. The help text promises that
    // original_folder keeps the copy under the first ROOT that holds one, so they must stay in
    // command line order.
    DuplicateDetectionService service(parser.values(exclude_option), roots);
    const DuplicateScanResult result = service.find_duplicates(
        roots, categories, use_perceptual, 0,
        [&progress](int current, int total, const QString& name, const QString&) {
            progress.update(current, total, name);
        },
        [] { return interrupted(); });
    progress.finish();

    JsonWriter json;
    json.begin_object();
    json.key("groups");
    write_groups(json, result.groups);
    json.key("files_processed");
    json.value(result.last_index);
    json.key("interrupted");
    json.value(interrupted());
    int status = EXIT_OK;
    // An interrupted scan may have missed members of a group, so nothing is trashed on its result.
    // The "deleted" key then stays out of the output, as it does without --delete.
    if (parser.isSet(delete_option) && !interrupted()) {
        const DuplicateDeleteResult deleted =
            service.delete_all_duplicates(result.groups, keep, parser.isSet(lookalikes_option));
        json.key("deleted");
        json.begin_object();
        json.key("moved");
        json.value(deleted.success);
        json.key("failed");
        json.value(deleted.failed);
        json.key("bytes_moved");
        json.value(deleted.bytes_deleted);
        json.key("failures");
        json.begin_array();
        for (const QString& failure : deleted.failures)
            json.value(json_text(failure));
        json.end_array();
        json.key("refused");
        json.begin_array();
        for (const QString& refusal : deleted.refusals)
            json.value(json_text(refusal));
        json.end_array();
        json.end_object();
        // A copy that stayed is something a script must notice.
        if (deleted.failed > 0 || !deleted.refusals.isEmpty())
            status = EXIT_FAILED;
    }
    json.end_object();
    // The root object has to be closed before take() hands over the finished text.
    const std::string text = json.take();
    // Written by length, so the text is neither read as a format nor cut at a null character.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return status;
}

} // namespace korvane::cli
