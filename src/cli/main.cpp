// korvane-cli: the program's services from the command line, for scripts and benchmarks.
// Results go to standard output as JSON, progress to standard error.
#include "cli/analyze_command.h"
#include "cli/check_update_command.h"
#include "cli/clean_command.h"
#include "cli/cli_progress.h"
#include "cli/command.h"
#include "cli/compress_command.h"
#include "cli/download_command.h"
#include "cli/duplicates_command.h"
#include "cli/library_command.h"
#include "cli/organize_files_command.h"
#include "cli/organize_images_command.h"
#include "cli/small_images_command.h"
#include "cli/tools_command.h"

#include "domain/app_version.h"
#include "infrastructure/filesystem/file_name_codec.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace {

using namespace korvane::cli;

// One row of the command table. usage gives the short line for the overview and for bad command
// lines, help the text behind --help, and run gets the arguments with the command name already
// taken off.
struct Command {
    const char* name;
    QString (*usage)();
    QString (*help)();
    int (*run)(const QStringList&);
};

// main searches this table for the first argument, and print_overview lists it in the same order.
// The name must match exactly, case included. A new command needs a row here, or it can be neither
// run nor listed.
const Command COMMANDS[] = {
    {"duplicates", duplicates_usage, duplicates_help, run_duplicates},
    {"download", download_usage, download_help, run_download},
    {"analyze", analyze_usage, analyze_help, run_analyze},
    {"library", library_usage, library_help, run_library},
    {"organize-files", organize_files_usage, organize_files_help, run_organize_files},
    {"organize-images", organize_images_usage, organize_images_help, run_organize_images},
    {"compress", compress_usage, compress_help, run_compress},
    {"small-images", small_images_usage, small_images_help, run_small_images},
    {"clean", clean_usage, clean_help, run_clean},
    {"check-update", check_update_usage, check_update_help, run_check_update},
    {"tools", tools_usage, tools_help, run_tools},
};

// Builds the list from each command's own usage text, cutting the seven characters of "usage: "
// off the front: "usage: korvane-cli organize-files ..." becomes "korvane-cli organize-files ...".
// A usage text that began differently would lose its first seven characters here.
void print_overview(std::FILE* out)
{
    std::fprintf(out, "usage: korvane-cli COMMAND [options]\n\ncommands:\n");
    for (const Command& command : COMMANDS)
        std::fprintf(out, "  %s\n", qPrintable(command.usage().mid(QStringLiteral("usage: ").size())));
    std::fprintf(out, "\n'korvane-cli COMMAND --help' explains one command.\n");
}

} // namespace

int main(int argc, char** argv)
{
    korvane::file_name_codec::install();
    QCoreApplication app(argc, argv);
    // The first entry is the program itself, so mid(1) leaves the command name, if there is one,
    // at the front.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.first() == QLatin1String("--help")
        || arguments.first() == QLatin1String("-h")) {
        // Asked-for help is a result and goes to standard output with success. A call without
        // arguments is a mistake, so it keeps standard output empty for scripts and returns the
        // usage status.
        print_overview(arguments.isEmpty() ? stderr : stdout);
        return arguments.isEmpty() ? EXIT_USAGE : EXIT_OK;
    }
    if (arguments.first() == QLatin1String("--version")) {
        std::printf("korvane-cli %s\n", korvane::APP_VERSION);
        return EXIT_OK;
    }
    const QString name = arguments.takeFirst();
    for (const Command& command : COMMANDS) {
        if (name != QLatin1String(command.name))
            continue;
        // Looked for anywhere after the command name and before run is called, so help appears
        // even when required options are missing, and no command has to handle --help itself.
        if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
            std::printf("%s\n", qPrintable(command.help()));
            return EXIT_OK;
        }
        try {
            // The command's own status passes through interrupted_exit_status, as does the failure
            // status below, so a command need not work out the status for an interruption itself.
            return interrupted_exit_status(command.run(arguments));
        } catch (const UsageError& error) {
            // A bad command line gets the message and the usage line. Other exceptions get only
            // their message, since the usage would not help there.
            std::fprintf(stderr, "korvane-cli %s: %s\n%s\n", command.name, qPrintable(error.message),
                         qPrintable(command.usage()));
            return EXIT_USAGE;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "korvane-cli %s: %s\n", command.name, error.what());
            return interrupted_exit_status(EXIT_FAILED);
        }
    }
    std::fprintf(stderr, "korvane-cli: unknown command: %s\n", qPrintable(name));
    print_overview(stderr);
    return EXIT_USAGE;
}
