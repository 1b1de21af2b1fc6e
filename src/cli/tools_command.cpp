/*
 * Prints a report of the external tools as a JSON array and turns it into an exit status. A run
 * parses its arguments, then makes one pass over the tool report that both fills the array and
 * decides whether the required tools answered. The help text begins with the usage line, so the
 * two cannot drift apart.
 */
#include "cli/tools_command.h"

#include "cli/command.h"
#include "cli/command_line.h"
#include "domain/json_map.h"
#include "domain/readable_text.h"
#include "infrastructure/tools/download_tools.h"

#include <QCommandLineParser>

#include <cstdio>

namespace korvane::cli {
namespace {

// The words returned here are the "source" values the help text documents, so change both
// together. MISSING leaves the switch for the shared return, which also covers a value outside the
// enumerators.
const char* source_text(download_tools::Origin origin)
{
    switch (origin) {
    case download_tools::Origin::BESIDE_PROGRAM:
        return "beside-program";
    case download_tools::Origin::ON_PATH:
        return "path";
    case download_tools::Origin::MISSING:
        break;
    }
    return "missing";
}

} // namespace

QString tools_usage() { return QStringLiteral("usage: korvane-cli tools"); }

QString tools_help()
{
    return tools_usage() + QStringLiteral(R"(

The programs downloads run, as this program finds them: yt-dlp, FFmpeg, FFprobe and a
JavaScript runtime (Deno, else Node.js 20 or later, else QuickJS). Prints a JSON array,
one object per tool: "name" (yt-dlp, ffmpeg, ffprobe, js-runtime), "path", "source"
(beside-program, path or missing), "version" and "advice" (what to do about a missing or
unusable one). Exit status 0 when yt-dlp, FFmpeg and FFprobe all answered, 1 otherwise
(the JavaScript runtime is advised, not required).)");
}

int run_tools(const QStringList& arguments)
{
    QCommandLineParser parser;
    parse_arguments(parser, QStringLiteral("tools"), arguments);
    // Checked before the report is requested, so a stray argument throws with no JSON printed.
    if (!parser.positionalArguments().isEmpty())
        throw UsageError{QStringLiteral("tools takes no arguments")};
    JsonMap output = JsonMap::array();
    bool required_ok = true;
    for (const download_tools::Tool& tool : download_tools::report()) {
        JsonMap entry = JsonMap::object();
        entry["name"] = tool.id.toStdString();
        entry["path"] = readable_text(tool.path).toStdString();
        entry["source"] = source_text(tool.origin);
        entry["version"] = tool.version.toStdString();
        entry["advice"] = tool.advice.toStdString();
        output.push_back(entry);
        // The version decides, not the path: ffmpeg found on the path with an empty version still
        // gives EXIT_FAILED, while js-runtime may be empty.
        if (tool.id != QLatin1String("js-runtime") && tool.version.isEmpty())
            required_ok = false;
    }
    std::printf("%s\n", output.dump(2).c_str());
    return required_ok ? EXIT_OK : EXIT_FAILED;
}

} // namespace korvane::cli
