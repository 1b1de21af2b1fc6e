/*
 * Finds the outside programs that downloads run, asks them for their versions and fills Tool
 * records, with advice where one is missing or gives no readable answer. The text usually comes
 * from a short child process, and version_from_output() matches its first line against a pattern
 * chosen by name. The yt-dlp and JavaScript runtime records sit in function-local statics shared
 * by report() and js_runtimes_argument(), so neither call repeats the other's work. What the first
 * call finds therefore stands until the program ends.
 */
#include "infrastructure/tools/download_tools.h"

#include "infrastructure/app_paths.h"
#include "infrastructure/ffmpeg/ffmpeg_probe.h"
#include "infrastructure/platform/platform.h"
#include "infrastructure/process/child_process.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>

namespace korvane::download_tools {
namespace {

// Applies to each query on its own; queries run one after another, so several silent programs add
// up their waits.
constexpr std::chrono::seconds VERSION_TIMEOUT(15);

// The outer trim drops leading blank lines, the inner one the carriage return of a Windows line
// end, which would otherwise defeat the patterns ending in $.
QString first_line(const QString& text) { return text.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed(); }

// What the program answers to its version option; empty when it does not run.
QString version_output(const QString& program, const QStringList& arguments)
{
    ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.timeout = VERSION_TIMEOUT;
    request.background = true;
    const ProcessResult result = run_process(request);
    // Only the outcome is tested, not the exit code. Standard output goes first in the joined
    // text, so a warning on standard error cannot displace a version line printed there.
    if (!result.finished())
        return {};
    // QuickJS prints its banner to standard error and exits 1 for --help.
    return QString::fromLocal8Bit(result.standard_output + result.standard_error);
}

Origin origin_of(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return Origin::MISSING;
    // The closing slash keeps a sibling folder from matching: with base "/opt/app/",
    // "/opt/app-old/yt-dlp" is not beside the program. Files in subfolders do count, and any other
    // existing file is reported as ON_PATH.
    const QString base = QDir(app_paths::get_base_dir()).absolutePath() + QLatin1Char('/');
    return QFileInfo(path).absoluteFilePath().startsWith(base) ? Origin::BESIDE_PROGRAM : Origin::ON_PATH;
}

Tool probe(const QString& id, const QString& name, const QString& path, const QStringList& version_arguments,
           const QString& advice)
{
    Tool tool;
    tool.id = id;
    tool.name = name;
    tool.path = path;
    tool.origin = origin_of(path);
    if (tool.origin == Origin::MISSING) {
        // An empty path is how js_runtimes_argument() recognises a missing tool, so a path that
        // names no file must not survive here.
        tool.path.clear();
        tool.advice = advice;
        return tool;
    }
    // FFmpeg's own run test has just asked it for its version: that answer serves.
    const std::optional<QByteArray> remembered =
        id == QLatin1String("ffmpeg") ? remembered_version_output(path) : std::nullopt;
    // The child process is started only when there is no remembered answer. The name selects the
    // pattern, so it must be one that version_from_output() knows.
    tool.version = version_from_output(name, remembered ? QString::fromLocal8Bit(*remembered)
                                                        : version_output(path, version_arguments));
    // Path and origin stay filled, which tells a program that is there but does not work from a
    // missing one.
    if (tool.version.isEmpty())
        tool.advice = QStringLiteral("It did not answer with its version: reinstall it. ") + advice;
    return tool;
}

// The program the downloads use; when none passed the program's own test, the one on
// PATH, so that a broken FFmpeg is named as broken rather than as missing.
QString in_use_or_on_path(const QString& in_use, const char* program)
{
    if (!in_use.isEmpty() && QFileInfo(in_use).isFile())
        return in_use;
    return find_on_path(platform::executable_file_name(QString::fromLatin1(program)));
}

// The first runtime found: Deno beside the program or on PATH, else Node 20 or later,
// else QuickJS.
Tool javascript_runtime()
{
    const QString name = QStringLiteral("JavaScript runtime");
    const QString advice = QStringLiteral("Sites such as YouTube need one for yt-dlp: install Deno "
                                          "(https://deno.com), or Node.js 20 or later.");
    struct Candidate {
        const char* program;
        QStringList arguments;
        const char* label;
    };
    // The order is the preference. The label differs from the file name for "qjs": it selects the
    // pattern in version_from_output() and becomes the first word of the tool's version.
    const Candidate candidates[] = {
        {"deno", {QStringLiteral("--version")}, "deno"},
        {"node", {QStringLiteral("--version")}, "node"},
        {"qjs", {QStringLiteral("--help")}, "quickjs"},
    };
    QString too_old;
    for (const Candidate& candidate : candidates) {
        const QString file = platform::executable_file_name(QString::fromLatin1(candidate.program));
        // A copy in the program's own folder wins over one on PATH.
        QString path = QDir(app_paths::get_base_dir()).filePath(file);
        if (!QFileInfo(path).isFile())
            path = find_on_path(file);
        if (path.isEmpty())
            continue;
        const QString version =
            version_from_output(QString::fromLatin1(candidate.label), version_output(path, candidate.arguments));
        // A runtime that cannot be run or read does not end the search; the next candidate gets
        // its turn.
        if (version.isEmpty())
            continue;
        if (QLatin1String(candidate.label) == QLatin1String("node") && !node_version_is_enough(version)) {
            // Kept for the final advice only. With Node 18.19.0 and a working QuickJS, QuickJS is
            // returned and this text is dropped; without QuickJS it precedes the general advice.
            too_old = QStringLiteral("Node.js %1 at %2 is older than 20. ").arg(version, path);
            continue;
        }
        Tool tool;
        tool.id = QStringLiteral("js-runtime");
        tool.name = name;
        tool.path = path;
        tool.origin = origin_of(path);
        // Gives for example "deno 1.46.3". js_runtimes_argument() cuts this at the first space to
        // get the runtime's name, so the label must stay first and contain no space.
        tool.version = QString::fromLatin1(candidate.label) + QLatin1Char(' ') + version;
        return tool;
    }
    Tool missing;
    missing.id = QStringLiteral("js-runtime");
    missing.name = name;
    missing.advice = too_old + advice;
    return missing;
}

// Declared ahead because js_runtimes_argument() uses them before their definitions.
const Tool& ytdlp_tool();
const Tool& runtime_tool();

} // namespace

QString version_from_output(const QString& name, const QString& output)
{
    const QString line = first_line(output);
    if (line.isEmpty())
        return {};
    QRegularExpression pattern;
    if (name == QLatin1String("yt-dlp"))
        pattern.setPattern(QStringLiteral("^(\\d{4}\\.\\d{2}\\.\\d{2}(?:\\.\\d+)?)$"));
    else if (name == QLatin1String("FFmpeg") || name == QLatin1String("FFprobe"))
        pattern.setPattern(QStringLiteral("^ff(?:mpeg|probe) version (\\S+)"));
    else if (name == QLatin1String("deno"))
        pattern.setPattern(QStringLiteral("^deno (\\d+\\.\\d+\\.\\d+)"));
    else if (name == QLatin1String("node"))
        pattern.setPattern(QStringLiteral("^v(\\d+\\.\\d+\\.\\d+)$"));
    else if (name == QLatin1String("quickjs"))
        pattern.setPattern(QStringLiteral("^QuickJS version (\\S+)"));
    else
        return {};
    const QRegularExpressionMatch match = pattern.match(line);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool ytdlp_takes_js_runtimes(const QString& ytdlp_version)
{
    // Releases are dated YYYY.MM.DD (nightlies add .HHMMSS): as numbers they order by date.
    const QStringList parts = ytdlp_version.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return false;
    bool ok_year = false;
    bool ok_month = false;
    bool ok_day = false;
    // 2025.11.12 becomes 20250000 + 1100 + 12 = 20251112 and passes; 2025.10.22 becomes 20251022
    // and does not. A fourth part is ignored, and a part that is no number fails through its flag.
    const int date =
        parts.at(0).toInt(&ok_year) * 10000 + parts.at(1).toInt(&ok_month) * 100 + parts.at(2).toInt(&ok_day);
    return ok_year && ok_month && ok_day && date >= 20251112;
}

std::optional<QString> js_runtimes_argument(const QString& ytdlp_path)
{
    const Tool& ytdlp = ytdlp_tool();
    // The cached version speaks only for the file that was probed, so another yt-dlp gets no
    // argument. Canonical paths make a symbolic link and its target count as the same file.
    if (ytdlp.path.isEmpty() || QFileInfo(ytdlp.path).canonicalFilePath() != QFileInfo(ytdlp_path).canonicalFilePath()
        || !ytdlp_takes_js_runtimes(ytdlp.version))
        return std::nullopt;
    // Asked for only now, so that an older yt-dlp never costs the start of a runtime.
    const Tool& runtime = runtime_tool();
    if (runtime.path.isEmpty())
        return std::nullopt;
    // The runtime is named as yt-dlp names it: "deno", "node" or "quickjs".
    return runtime.version.section(QLatin1Char(' '), 0, 0) + QLatin1Char(':') + runtime.path;
}

bool node_version_is_enough(const QString& version)
{
    bool ok = false;
    // Only the major number counts: "20.0.0" passes, "18.19.0" does not, and text without a
    // leading number fails through ok.
    const int major = version.section(QLatin1Char('.'), 0, 0).toInt(&ok);
    return ok && major >= 20;
}

namespace {

// Each asked once per run, when first needed: a download asks only for yt-dlp (and, for a
// recent one, the runtime), never FFmpeg's version.
const Tool& ytdlp_tool()
{
    // The language initialises a local static once, even when threads arrive together: the others
    // wait for the first. A yt-dlp installed later is not noticed in this run.
    static const Tool tool =
        probe(QStringLiteral("yt-dlp"), QStringLiteral("yt-dlp"),
              app_paths::find_ytdlp_executable().value_or(QString()), {QStringLiteral("--version")},
              QStringLiteral("Install yt-dlp (https://github.com/yt-dlp/yt-dlp): every download "
                             "and analysis runs it."));
    return tool;
}

const Tool& runtime_tool()
{
    static const Tool tool = javascript_runtime();
    return tool;
}

} // namespace

const std::vector<Tool>& report()
{
    // Copies the two shared records and probes FFmpeg and FFprobe only here. The list order is the
    // order callers see.
    static const std::vector<Tool> tools = [] {
        const QString ffmpeg_advice =
            QStringLiteral("Install FFmpeg (with FFprobe): videos are converted and audio extracted with it.");
        return std::vector<Tool>{
            ytdlp_tool(),
            probe(QStringLiteral("ffmpeg"), QStringLiteral("FFmpeg"),
                  in_use_or_on_path(app_paths::get_ffmpeg_path(), "ffmpeg"), {QStringLiteral("-version")},
                  ffmpeg_advice),
            probe(QStringLiteral("ffprobe"), QStringLiteral("FFprobe"),
                  in_use_or_on_path(app_paths::get_ffprobe_path(), "ffprobe"), {QStringLiteral("-version")},
                  ffmpeg_advice),
            runtime_tool(),
        };
    }();
    return tools;
}

} // namespace korvane::download_tools
