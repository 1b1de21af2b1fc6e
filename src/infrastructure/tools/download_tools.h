#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace korvane::download_tools {

// Where a tool the downloads run was found.
enum class Origin { BESIDE_PROGRAM, ON_PATH, MISSING };

// One program the downloads need, as this run finds it.
struct Tool {
    // What scripts read: "yt-dlp", "ffmpeg", "ffprobe", "js-runtime".
    QString id;
    // What people read: "yt-dlp", "FFmpeg", "FFprobe", "JavaScript runtime".
    QString name;
    QString path;
    Origin origin = Origin::MISSING;
    // As the program names it ("2023.03.04", "5.1.8", "deno 1.46.3"); empty when it did
    // not answer.
    QString version;
    // What to do about a missing or unusable one; empty when it is fine.
    QString advice;
};

// The version a tool prints, from the first line of its answer: yt-dlp's date, FFmpeg's
// and FFprobe's "ffmpeg version X", Deno's "deno X", Node's "vX", QuickJS's "version X".
// Empty when the text is not such an answer.
QString version_from_output(const QString& name, const QString& output);

// Node is accepted from version 20 (what yt-dlp's JavaScript support asks of it).
bool node_version_is_enough(const QString& version);

// yt-dlp asks for an outside JavaScript runtime, and takes --js-runtimes, from its release
// of 2025.11.12 on; an older one neither needs nor knows the option.
bool ytdlp_takes_js_runtimes(const QString& ytdlp_version);

// yt-dlp, FFmpeg, FFprobe and the JavaScript runtime (Deno, else Node 20 or later, else
// QuickJS), each run once with its version option. Blocking (a few child processes, at
// most a few seconds): call it off the GUI thread. The answer of the first call is kept
// for the rest of the run.
const std::vector<Tool>& report();

// The value of --js-runtimes ("node:/usr/bin/node") for the yt-dlp at `ytdlp_path`: when
// it is the yt-dlp the report found, it takes the option, and a runtime was found. Blocking
// on the first call, like report().
std::optional<QString> js_runtimes_argument(const QString& ytdlp_path);

} // namespace korvane::download_tools
