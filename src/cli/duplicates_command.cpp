#include "cli/duplicates_command.h"

#include "application/services/duplicate_detection_service.h"
#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "domain/json_map.h"

#include <QCommandLineParser>

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace korvane::cli {
namespace {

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

DuplicateKeepStrategy parse_keep(const QString& text)
{
    try {
        return duplicate_keep_strategy_from_text(text.toLower());
    } catch (const std::invalid_argument&) {
        throw UsageError{QStringLiteral("unknown keep strategy: ") + text};
    }
}

JsonMap entry_json(const DuplicateFileEntry& entry)
{
    JsonMap json = JsonMap::object();
    json["path"] = json_text(entry.path);
    json["size"] = entry.size;
    json["modified"] = entry.modified;
    json["hash"] = entry.hash.toStdString();
    if (entry.phash)
        json["phash"] = entry.phash->toStdString();
    if (entry.width)
        json["width"] = *entry.width;
    if (entry.height)
        json["height"] = *entry.height;
    return json;
}

JsonMap groups_json(const QVector<DuplicateGroup>& groups)
{
    JsonMap list = JsonMap::array();
    for (const DuplicateGroup& group : groups) {
        JsonMap json = JsonMap::object();
        json["group_id"] = group.group_id.toStdString();
        json["match_type"] = group.match_type.toStdString();
        json["category"] = group.category.toStdString();
        JsonMap files = JsonMap::array();
        for (const DuplicateFileEntry& entry : group.files)
            files.push_back(entry_json(entry));
        json["files"] = std::move(files);
        list.push_back(std::move(json));
    }
    return list;
}

} // namespace

QString duplicates_usage()
{
    return QStringLiteral("usage: korvane-cli duplicates [--category NAME]... [--perceptual|--no-perceptual] "
                          "[--exclude DIR]... [--keep STRATEGY] [--delete] ROOT...");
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
  --keep STRATEGY   which copy --delete keeps: oldest (default), newest, largest,
                    smallest, highest_resolution, lowest_resolution, original_folder
  --delete          move every other copy of each group to the trash and print the
                    counts, with one "path: reason" in "failures" per copy that could
                    not go; nothing is deleted permanently

Ctrl-C or SIGTERM stops the scan and still prints the groups found so far. Exit
status: 0 done, 1 a ROOT is not a folder or a copy could not go to the trash, 2 bad
command line, 130 or 143 when stopped by Ctrl-C or SIGTERM.)");
}

int run_duplicates(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption category_option(QStringLiteral("category"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption perceptual_option(QStringLiteral("perceptual"));
    const QCommandLineOption no_perceptual_option(QStringLiteral("no-perceptual"));
    const QCommandLineOption exclude_option(QStringLiteral("exclude"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption keep_option(QStringLiteral("keep"), QString(), QStringLiteral("STRATEGY"),
                                         QStringLiteral("oldest"));
    const QCommandLineOption delete_option(QStringLiteral("delete"));
    parser.addOptions(
        {category_option, perceptual_option, no_perceptual_option, exclude_option, keep_option, delete_option});
    parse_arguments(parser, QStringLiteral("duplicates"), arguments);
    if (parser.isSet(perceptual_option) && parser.isSet(no_perceptual_option))
        throw UsageError{QStringLiteral("--perceptual and --no-perceptual exclude each other")};
    const QStringList roots = source_folders(parser, "ROOT");

    const QVector<DuplicateFileCategory> categories = parse_categories(parser.values(category_option));
    const DuplicateKeepStrategy keep = parse_keep(parser.value(keep_option));
    const bool use_perceptual = !parser.isSet(no_perceptual_option);

    install_interrupt_handler();
    CliProgress progress;
    DuplicateDetectionService service(parser.values(exclude_option), roots);
    const DuplicateScanResult result = service.find_duplicates(
        roots, categories, use_perceptual, 0,
        [&progress](int current, int total, const QString& name, const QString&) {
            progress.update(current, total, name);
        },
        [] { return interrupted(); });
    progress.finish();

    JsonMap output = JsonMap::object();
    output["groups"] = groups_json(result.groups);
    output["files_processed"] = result.last_index;
    output["interrupted"] = interrupted();
    int status = EXIT_OK;
    if (parser.isSet(delete_option) && !interrupted()) {
        const DuplicateDeleteResult deleted = service.delete_all_duplicates(result.groups, keep);
        JsonMap failures = JsonMap::array();
        for (const QString& failure : deleted.failures)
            failures.push_back(json_text(failure));
        output["deleted"] = JsonMap{{"moved", deleted.success},
                                    {"failed", deleted.failed},
                                    {"bytes_moved", deleted.bytes_deleted},
                                    {"failures", failures}};
        // A copy that stayed is something a script must notice.
        if (deleted.failed > 0)
            status = EXIT_FAILED;
    }
    std::printf("%s\n", output.dump(2).c_str());
    return status;
}

} // namespace korvane::cli
