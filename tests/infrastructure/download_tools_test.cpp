/*
 * Checks the text rules of download_tools against tables of literal program output, without
 * starting a program. version_from_output() finds the version, and two predicates decide whether
 * such a version is recent enough. An empty string stands for no recognised version, and both
 * predicates answer false to it.
 */
#include "infrastructure/tools/download_tools.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(DownloadTools, VersionsAreReadFromWhatEachProgramPrints)
{
    struct Case {
        const char* name;
        const char* output;
        const char* version; // empty: not an answer of that program
    };
    // The program name picks the rule, so "1.0" from an unknown program gives nothing. Node loses
    // its leading v, while FFmpeg's "n7.1" keeps its n. Later lines are ignored, as with the v8
    // number below deno's own.
    const Case cases[] = {
        {"yt-dlp", "2023.03.04\n", "2023.03.04"},
        {"yt-dlp", "2025.11.12.232922\n", "2025.11.12.232922"},
        {"yt-dlp", "Usage: yt-dlp [OPTIONS] URL [URL...]\n", ""},
        {"FFmpeg", "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2025 the FFmpeg developers\nbuilt with gcc",
         "5.1.9-0+deb12u1"},
        {"FFmpeg", "ffmpeg version n7.1 Copyright (c) 2000-2024\n", "n7.1"},
        {"FFprobe", "ffprobe version 6.0 Copyright (c) 2007-2023\n", "6.0"},
        {"FFmpeg", "not a version\n", ""},
        {"deno", "deno 1.46.3 (stable, release, x86_64-unknown-linux-gnu)\nv8 12.9.202.5\n", "1.46.3"},
        {"node", "v20.11.1\n", "20.11.1"},
        {"node", "v18.19.0\r\n", "18.19.0"},
        {"node", "Welcome to Node.js\n", ""},
        {"quickjs", "QuickJS version 2021-03-27\nusage: qjs [options] [file [args]]\n", "2021-03-27"},
        {"yt-dlp", "", ""},
        {"unknown", "1.0\n", ""},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::string(entry.name) + ": " + entry.output);
        EXPECT_EQ(
            download_tools::version_from_output(QString::fromLatin1(entry.name), QString::fromLatin1(entry.output)),
            QString::fromLatin1(entry.version));
    }
}

TEST(DownloadTools, NodeIsTakenFromVersionTwenty)
{
    // The limit lies between 19.9.0 and 20.0.0. "v20" is refused because the predicate expects the
    // form version_from_output() returns, with the v already removed.
    const std::pair<const char*, bool> cases[] = {
        {"20.0.0", true}, {"22.1.0", true}, {"19.9.0", false}, {"18.19.0", false}, {"", false}, {"v20", false},
    };
    for (const auto& [version, enough] : cases)
        EXPECT_EQ(download_tools::node_version_is_enough(QString::fromLatin1(version)), enough) << version;
}

TEST(DownloadTools, YtDlpTakesAJavaScriptRuntimeFromItsReleaseOfNovember2025)
{
    // 2025.11.12 is the first date accepted, and a fourth part does not disturb the comparison.
    // 2026.01.05 passes although its month and day are lower, so the year has to decide first.
    const std::pair<const char*, bool> cases[] = {
        {"2023.03.04", false}, {"2025.10.22", false}, {"2025.11.12", true},     {"2025.11.12.232922", true},
        {"2026.01.05", true},  {"", false},           {"not.a.version", false},
    };
    for (const auto& [version, takes] : cases)
        EXPECT_EQ(download_tools::ytdlp_takes_js_runtimes(QString::fromLatin1(version)), takes) << version;
}

} // namespace
} // namespace korvane
