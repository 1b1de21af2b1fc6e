/*
 * Checks the argument lists built for yt-dlp as plain data, without starting a process.
 * expect_frame holds the rule shared by analysis, stream lookup and download: base switches first,
 * then "--" and the URL at the end. contains_run checks that a switch and its value stand side by
 * side, which a search for single words would miss. The download test runs a table in which each
 * case changes a prepared DownloadCommand and names the runs that must appear and the switches
 * that must not.
 */
#include "infrastructure/ytdlp/formats.h"
#include "infrastructure/ytdlp/ytdlp_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace korvane {
namespace {

using namespace ytdlp_command;

QStringList words(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// These keep the output predictable: a configuration file of the user cannot add options, and
// neither warnings nor colour codes mix with the text to be read.
const QStringList BASE = words({"--ignore-config", "--no-warnings", "--no-color"});

// True when `sequence` appears in `arguments` as consecutive elements.
bool contains_run(const QStringList& arguments, const QStringList& sequence)
{
    // The bound stops at the last place where the sequence still fits, so one longer than the
    // arguments is simply not found. An empty sequence counts as found at once.
    for (int start = 0; start + sequence.size() <= arguments.size(); ++start) {
        if (arguments.mid(start, sequence.size()) == sequence)
            return true;
    }
    return false;
}

// Every command starts with the base switches and ends with "--" and the URL, whatever the URL holds.
void expect_frame(const QStringList& arguments, const QString& url)
{
    // Three base switches, "--" and the URL make five, and the reads below rely on that. A failure
    // leaves this function only; the calling test goes on.
    ASSERT_GE(arguments.size(), 5);
    EXPECT_EQ(arguments.mid(0, 3), BASE);
    // yt-dlp stops reading options at "--", so a URL that begins with a dash stays a URL.
    EXPECT_EQ(arguments.at(arguments.size() - 2), QStringLiteral("--"));
    EXPECT_EQ(arguments.last(), url);
    // An earlier "--" would turn the options after it into URLs.
    EXPECT_EQ(arguments.count(QStringLiteral("--")), 1);
}

TEST(YtDlpCommand, AnalysisAndStreamForms)
{
    // Looks like options and holds spaces, yet must arrive as one unsplit last argument.
    const QString url = QStringLiteral("-x --exec rm");
    const QStringList single = analyze_arguments(url, false, std::nullopt);
    expect_frame(single, url);
    EXPECT_EQ(single, BASE + words({"-J", "--no-playlist", "--"}) + QStringList{url});

    // The FFmpeg location comes right after the base switches, ahead of those that select the
    // form.
    const QStringList playlist = analyze_arguments(url, true, QStringLiteral("/opt/ff"));
    expect_frame(playlist, url);
    EXPECT_EQ(playlist,
              BASE + words({"--ffmpeg-location", "/opt/ff", "-J", "--flat-playlist", "--no-lazy-playlist", "--"})
                  + QStringList{url});

    // Finding a stream needs the same record as analysing one item, so the two commands are equal.
    EXPECT_EQ(stream_arguments(url, std::nullopt), single);

    // A JavaScript runtime is named to every form, before the URL.
    const QString runtime = QStringLiteral("node:/usr/bin/node");
    const QStringList with_runtime = analyze_arguments(url, false, std::nullopt, runtime);
    expect_frame(with_runtime, url);
    EXPECT_EQ(with_runtime,
              BASE + words({"--js-runtimes", "node:/usr/bin/node", "-J", "--no-playlist", "--"}) + QStringList{url});
    EXPECT_EQ(stream_arguments(url, std::nullopt, runtime), with_runtime);
    DownloadCommand download;
    download.url = url;
    download.output_dir = QStringLiteral("/tmp/out");
    download.js_runtime = runtime;
    EXPECT_TRUE(contains_run(download_arguments(download), words({"--js-runtimes", "node:/usr/bin/node"})));
    // Everything else in the command stays the same, so the switch can disappear only because the
    // runtime is gone.
    download.js_runtime.reset();
    EXPECT_FALSE(download_arguments(download).contains(QStringLiteral("--js-runtimes")));
}

TEST(YtDlpCommand, OutputTemplateFollowsTheNamingSetting)
{
    // The title is cut to 200 bytes, not characters, and the id in brackets tells equal titles
    // apart.
    EXPECT_EQ(output_template(QStringLiteral("/d/Downloads"), true),
              QStringLiteral("/d/Downloads/%(title).200B [%(id)s].%(ext)s"));
    // A slash at the end of the folder is not doubled.
    EXPECT_EQ(output_template(QStringLiteral("/d/Downloads/"), false), QStringLiteral("/d/Downloads/%(id)s.%(ext)s"));
    // A folder name is never read as a template field.
    EXPECT_EQ(output_template(QStringLiteral("/d/100% %(id)s"), false),
              QStringLiteral("/d/100%% %%(id)s/%(id)s.%(ext)s"));
}

using Words = std::vector<const char*>;

// One row of the table. The change runs on a command that already has its URL, output folder and
// FFmpeg location, while everything else has its default value.
struct DownloadCase {
    const char* name;
    std::function<void(DownloadCommand&)> change;
    // The selector after "-f".
    QString selector;
    // Runs of consecutive arguments that must appear, and switches that must not.
    std::vector<Words> present;
    Words absent;
};

TEST(YtDlpCommand, DownloadOptionsFollowTheSettings)
{
    // With -J alone yt-dlp would only simulate, so --no-simulate is needed to download and still
    // get the record. The marker before each progress line tells it apart from other output, and
    // the progress itself arrives as JSON.
    const Words progress{"--no-simulate",       "-J",
                         "--progress",          "--newline",
                         "--progress-template", "download:[korvane-progress] %(progress)j"};
    // The first row pins the defaults, and the others show what one setting changes. Cookies need
    // both the setting and a file, so two rows leave out one of them each. A limit of 500 KiB/s
    // becomes 500 * 1024 = 512000 bytes per second.
    const DownloadCase cases[] = {
        {"default video",
         [](DownloadCommand&) {},
         formats::DEFAULT_VIDEO_FORMAT,
         {progress,
          {"-o", "/out/%(title).200B [%(id)s].%(ext)s"},
          {"--no-overwrites"},
          {"--no-playlist"},
          {"--merge-output-format", "mp4", "--remux-video", "mp4"},
          {"--embed-metadata"},
          {"--embed-thumbnail"},
          {"--ffmpeg-location", "/ff"}},
         {"-x", "--embed-subs", "--write-subs", "--cookies", "--limit-rate", "--force-overwrites"}},
        {"default audio",
         [](DownloadCommand& command) { command.media_type = MediaDownloadType::AUDIO; },
         formats::DEFAULT_AUDIO_FORMAT,
         {{"-x", "--audio-format", "mp3", "--audio-quality", "192K"}},
         {"--merge-output-format", "--remux-video"}},
        {"chosen selector",
         [](DownloadCommand& command) { command.format_selector = QStringLiteral("best[height<=360]"); },
         QStringLiteral("best[height<=360]"),
         {},
         {}},
        {"empty selector means the default",
         [](DownloadCommand& command) { command.format_selector = QString(); },
         formats::DEFAULT_VIDEO_FORMAT,
         {},
         {}},
        {"id names, overwrite, no embedding",
         [](DownloadCommand& command) {
             command.settings.download_keep_original_filename = false;
             command.settings.download_overwrite_existing = true;
             command.settings.download_embed_metadata = false;
             command.settings.download_embed_thumbnail = false;
         },
         formats::DEFAULT_VIDEO_FORMAT,
         {{"-o", "/out/%(id)s.%(ext)s"}, {"--force-overwrites"}},
         {"--no-overwrites", "--embed-metadata", "--embed-thumbnail"}},
        {"subtitles in the configured language",
         [](DownloadCommand& command) {
             command.settings.download_subtitles = true;
             command.settings.download_subtitle_language = QStringLiteral("de");
         },
         formats::DEFAULT_VIDEO_FORMAT,
         {{"--embed-subs", "--write-subs", "--sub-langs", "de"}},
         {}},
        {"cookies only when asked for and present",
         [](DownloadCommand& command) {
             command.settings.download_use_cookies = true;
             command.cookie_file = QStringLiteral("/base/cookies.txt");
         },
         formats::DEFAULT_VIDEO_FORMAT,
         {{"--cookies", "/base/cookies.txt"}},
         {}},
        {"cookie file present but not wanted",
         [](DownloadCommand& command) { command.cookie_file = QStringLiteral("/base/cookies.txt"); },
         formats::DEFAULT_VIDEO_FORMAT,
         {},
         {"--cookies"}},
        {"wanted but no cookie file",
         [](DownloadCommand& command) { command.settings.download_use_cookies = true; },
         formats::DEFAULT_VIDEO_FORMAT,
         {},
         {"--cookies"}},
        {"speed limit in KiB/s becomes bytes per second",
         [](DownloadCommand& command) { command.settings.download_speed_limit_kbps = 500; },
         formats::DEFAULT_VIDEO_FORMAT,
         {{"--limit-rate", "512000"}},
         {}},
        {"no FFmpeg location",
         [](DownloadCommand& command) { command.ffmpeg_location.reset(); },
         formats::DEFAULT_VIDEO_FORMAT,
         {},
         {"--ffmpeg-location"}},
    };
    for (const DownloadCase& test : cases) {
        // Built anew for each case, so no change reaches the next one.
        DownloadCommand command;
        command.url = QStringLiteral("http://127.0.0.1:1/a.mp4");
        command.output_dir = QStringLiteral("/out");
        command.ffmpeg_location = QStringLiteral("/ff");
        // Runs after the common values are set, because the last case takes the FFmpeg location
        // away again.
        test.change(command);
        const QStringList arguments = download_arguments(command);
        SCOPED_TRACE(test.name);
        expect_frame(arguments, command.url);
        EXPECT_TRUE(contains_run(arguments, QStringList{QStringLiteral("-f"), test.selector}));
        // A second "-f" would compete with the checked one.
        EXPECT_EQ(arguments.count(QStringLiteral("-f")), 1);
        for (const Words& run : test.present) {
            QStringList expected;
            for (const char* word : run)
                expected << QString::fromUtf8(word);
            EXPECT_TRUE(contains_run(arguments, expected))
                << qPrintable(expected.join(QLatin1Char(' '))) << " missing from "
                << qPrintable(arguments.join(QLatin1Char(' ')));
        }
        // Whole arguments are compared, so a longer switch that merely begins with the same text
        // does not count.
        for (const char* switch_name : test.absent)
            EXPECT_FALSE(arguments.contains(QString::fromUtf8(switch_name))) << switch_name;
    }
}

} // namespace
} // namespace korvane
