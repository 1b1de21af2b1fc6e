/*
 * Lists, previews or empties the system's cleanable targets and prints the outcome as JSON. After
 * the command line is checked, the service supplies the targets, and the first matching mode
 * answers and returns: the list, then the preview, and last the real clean, which is reached only
 * with --yes. Only that last path installs the interrupt handler and draws progress on standard
 * error.
 */
#include "cli/clean_command.h"

#include "app/container.h"
#include "application/services/system_cleaner_service.h"
#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/command_line.h"
#include "domain/json_map.h"

#include <QCommandLineParser>

#include <cmath>
#include <cstdio>

namespace korvane::cli {
namespace {

// Starts from an explicit array, so an empty list prints as [] and not as null.
JsonMap texts_json(const QStringList& texts)
{
    JsonMap list = JsonMap::array();
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

// The targets the command line names, all of them when it names none; an unknown key is a
// usage error that lists the known ones.
QVector<CleanTarget> chosen_targets(const QVector<CleanTarget>& all, const QStringList& keys)
{
    if (keys.isEmpty())
        return all;
    // Filled in the order of `all`, so a position in this list is also the position of the target
    // in `all`. Skipping a target here would make the lookup below pick the wrong folder.
    QStringList known;
    for (const CleanTarget& target : all)
        known.append(target.key);
    QVector<CleanTarget> chosen;
    for (const QString& key : keys) {
        const int index = static_cast<int>(known.indexOf(key));
        if (index < 0) {
            throw UsageError{
                QStringLiteral("unknown target %1; this system has: %2").arg(key, known.join(QStringLiteral(", ")))};
        }
        // Targets follow the order of the command line, not that of the system's list, and a key
        // given twice is appended twice.
        chosen.append(all.at(index));
    }
    return chosen;
}

// Writes to standard output alone; progress goes to standard error, so a script can read the JSON
// unmixed.
void print(const JsonMap& json) { std::printf("%s\n", json.dump(2).c_str()); }

} // namespace

QString clean_usage()
{
    return QStringLiteral("usage: korvane-cli clean (--list | --preview | --yes) [--target KEY]...");
}

QString clean_help()
{
    return clean_usage() + QStringLiteral(R"(

Empties this system's temporary and cache folders, browser caches and the trash, as the
System Cleaner page does, and prints JSON on standard output. Deletion is permanent.

  --list        the targets of this system: key, label and location
  --preview     what a clean of the targets would remove now (the default without --yes)
  --yes         clean the targets: remove their contents for good
  --target KEY  only this target; repeat for several (default: every target)

A target that is a link, the home folder, the root folder, a folder holding another
target, or not the user's own is refused and listed in "errors", and so is one whose
folder an environment variable (TMPDIR, XDG_CACHE_HOME, XDG_DATA_HOME) points at, into or
above the program's own folders, the home folder or the user's Documents, Pictures, Music,
Videos, Downloads or Desktop. Each entry a clean could not remove is listed in "errors"
with the reason. Ctrl-C stops between entries and still prints what was removed. Exit
status: 0 done, 1 a target was refused or an entry could not be removed, 2 bad command
line.)");
}

int run_clean(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption list_option(QStringLiteral("list"));
    const QCommandLineOption preview_option(QStringLiteral("preview"));
    const QCommandLineOption yes_option(QStringLiteral("yes"));
    const QCommandLineOption target_option(QStringLiteral("target"), QString(), QStringLiteral("KEY"));
    parser.addOptions({list_option, preview_option, yes_option, target_option});
    parse_arguments(parser, QStringLiteral("clean"), arguments);
    if (!parser.positionalArguments().isEmpty())
        throw UsageError{QStringLiteral("clean takes no folders; choose targets with --target KEY")};
    // --yes beside a mode that only looks is refused instead of letting one win, because a wrong
    // guess would delete for good.
    if (parser.isSet(yes_option) && (parser.isSet(preview_option) || parser.isSet(list_option)))
        throw UsageError{QStringLiteral("--yes cleans; it does not go with --preview or --list")};

    // The program's own folders are handed over so that the service can keep targets clear of
    // them.
    const SystemCleanerService service(AppContainer::default_program_folders());
    // Browser caches are asked for here, so --target accepts their keys when they are present on
    // this system.
    const QVector<CleanTarget> all = service.get_targets(true);
    // Tested before the preview, so --list together with --preview prints the list.
    if (parser.isSet(list_option)) {
        JsonMap result = JsonMap::object();
        result["targets"] = JsonMap::array();
        for (const CleanTarget& target : all) {
            JsonMap json = JsonMap::object();
            json["key"] = target.key.toStdString();
            json["label"] = target.label.toStdString();
            json["path"] = target.path.toStdString();
            json["parts"] = texts_json(target.parts);
            result["targets"].push_back(json);
        }
        print(result);
        return EXIT_OK;
    }
    // An unknown key throws here, before a preview or a clean has begun.
    const QVector<CleanTarget> targets = chosen_targets(all, parser.values(target_option));

    // Every run without --yes ends in this branch, so a bare "clean" removes nothing.
    if (!parser.isSet(yes_option)) {
        const CleanPreview preview = service.preview(targets);
        JsonMap result = JsonMap::object();
        result["targets"] = JsonMap::array();
        for (const auto& [label, bytes] : preview.targets) {
            JsonMap json = JsonMap::object();
            json["label"] = label.toStdString();
            json["bytes"] = bytes;
            result["targets"].push_back(json);
        }
        result["total_size"] = preview.total_size;
        result["files_count"] = preview.files_count;
        result["folders_count"] = preview.folders_count;
        result["errors"] = texts_json(preview.errors);
        print(result);
        // A preview with errors also exits with EXIT_FAILED, so a script can learn of a refused
        // target before it cleans.
        return preview.errors.isEmpty() ? EXIT_OK : EXIT_FAILED;
    }

    // Installed just before the removal starts; until here Ctrl-C keeps its usual effect, and
    // there is nothing to stop in an orderly way.
    install_interrupt_handler();
    CliProgress progress;
    // Reads the percentage instead of using the record overload of update(), which needs file
    // counts. A record without a numeric "overall_percent" is passed over, and a missing name
    // gives an empty label. For example 41.6 is rounded to 42 of 100, which the bar shows as 12 of
    // its 30 cells.
    const auto show = [&progress](const ProgressRecord& record) {
        const auto overall = record.find("overall_percent");
        const auto name = record.find("current_file_name");
        if (overall != record.end() && overall->is_number())
            progress.update(static_cast<int>(std::lround(overall->get<double>())), 100,
                            name != record.end() ? QString::fromStdString(name->get<std::string>()) : QString());
    };
    // The cancel check only reads the flag set by the signal handler, so it is cheap to call
    // often.
    const CleanResult cleaned = service.clean(targets, show, [] { return interrupted(); });
    // Clears the bar before the JSON is printed, or both would share a line when they go to one
    // terminal.
    progress.finish();

    JsonMap result = JsonMap::object();
    result["freed"] = cleaned.freed_bytes;
    result["deleted_files"] = cleaned.deleted_files;
    result["deleted_folders"] = cleaned.deleted_folders;
    result["elapsed_seconds"] = cleaned.elapsed_seconds;
    result["report"] = texts_json(cleaned.report_lines);
    result["errors"] = texts_json(cleaned.errors);
    // Tells a stopped clean from a full one: the counts above then cover only what was removed up
    // to that point.
    result["interrupted"] = interrupted();
    print(result);
    // Only the errors decide this status; a stop by signal does not change it here.
    return cleaned.errors.isEmpty() ? EXIT_OK : EXIT_FAILED;
}

} // namespace korvane::cli
