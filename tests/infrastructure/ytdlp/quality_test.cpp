/*
 * Checks how the formats yt-dlp reports become the list of qualities a user can pick from, and how
 * a picked quality becomes the selector that is downloaded. The first tests pin the selector texts
 * and the reading of height and codec from one format. The next ones pass whole records to
 * build_qualities_from_info and compare labels and options. The rest hand such options to
 * resolve_quality_for_download with FFmpeg present or absent. The last test lets the machine
 * decide about FFmpeg by changing PATH and the resource folder, which belong to the whole process,
 * so it puts them back before it compares its results.
 */
#include "domain/entities/media_quality_option.h"
#include "fixtures/test_environment.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/ffmpeg/ffmpeg_probe.h"
#include "infrastructure/ytdlp/formats.h"
#include "infrastructure/ytdlp/quality.h"

#include <gtest/gtest.h>

#include <QFile>

namespace korvane {
namespace {

using nlohmann::json;

// Spelled out instead of built with video_format_selector, so a change in that function cannot
// alter both sides of a comparison. yt-dlp tries the alternatives between slashes from left to
// right: a pair at exactly 720, a pair up to 720, then one file up to 720.
const QString MERGE_720 =
    QStringLiteral("bestvideo[height=720]+bestaudio/bestvideo[height<=720]+bestaudio/best[height<=720]");
// The form for use without merging: first a file that holds both picture and sound, then whatever
// single file fits the height.
const QString SINGLE_720 = QStringLiteral("best[height<=720][vcodec!=none][acodec!=none]/best[height<=720]");

// Keeps the order of the options, so comparing the result checks their order as well as their
// labels.
QStringList labels_of(const QVector<MediaQualityOption>& options)
{
    QStringList labels;
    for (const MediaQualityOption& option : options)
        labels.append(option.label);
    return labels;
}

// Builds the expected option for one height, for example "720p" for 720. The selector comes from
// the same function the tested code is compared with, so equality here checks that the fields
// belong together; the selector text itself is pinned by the FormatSelector test.
MediaQualityOption video(int height, bool requires_ffmpeg)
{
    return MediaQualityOption{QString::number(height) + QLatin1Char('p'), height,
                              formats::video_format_selector(height, requires_ffmpeg), MediaDownloadType::VIDEO,
                              requires_ffmpeg};
}

TEST(FormatSelector, OneHeightWithAndWithoutMerging)
{
    // Leaving out the second argument gives the merging form.
    EXPECT_EQ(formats::video_format_selector(720), MERGE_720);
    EXPECT_EQ(formats::video_format_selector(720, false), SINGLE_720);
    // Height 0 is written into the text like another number. Options without a height therefore
    // need a selector of their own, which the ResolveQuality tests check.
    EXPECT_EQ(formats::video_format_selector(0, false),
              QStringLiteral("best[height<=0][vcodec!=none][acodec!=none]/best[height<=0]"));
    // The default names no height. It prefers H.264 with AAC, then accepts the best pair of
    // whatever codec, and takes a single file last.
    EXPECT_EQ(formats::DEFAULT_VIDEO_FORMAT,
              QStringLiteral("bestvideo[vcodec^=avc1]+bestaudio[acodec^=mp4a]/bestvideo[vcodec^=avc]+bestaudio["
                             "acodec^=mp4a]/bestvideo+bestaudio/best"));
}

TEST(FormatHeight, ReadsHeightThenResolution)
{
    struct Case {
        const char* label;
        json format;
        // Empty when neither key gives a height.
        std::optional<int> height;
    };
    // The fraction is cut off and not rounded, so 719.6 gives 719. A height of 0, null or "tall"
    // counts as missing, and the number after the x in the resolution is used: "256x144" gives
    // 144. A value that is no object gives an empty result instead of an exception.
    const Case cases[] = {
        {"integer height", {{"height", 1080}}, 1080},
        {"real height drops its fraction", {{"height", 719.6}}, 719},
        {"height as text", {{"height", "480"}}, 480},
        {"height 0 falls back to resolution", {{"height", 0}, {"resolution", "640x360"}}, 360},
        {"null height falls back to resolution", {{"height", nullptr}, {"resolution", "1920x1080"}}, 1080},
        {"unreadable height falls back to resolution", {{"height", "tall"}, {"resolution", "256x144"}}, 144},
        {"height wins over resolution", {{"height", 720}, {"resolution", "640x360"}}, 720},
        {"resolution without x", {{"resolution", "audio only"}}, std::nullopt},
        {"resolution with text after x", {{"resolution", "1920xHD"}}, std::nullopt},
        {"neither key", {{"vcodec", "avc1"}}, std::nullopt},
        {"not an object", json::array({720}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quality::format_height(c.format), c.height) << c.label;
}

TEST(FormatHeight, VideoFormatNeedsAVideoCodec)
{
    // A named video codec is enough, whether or not the format says something about sound.
    EXPECT_TRUE(quality::is_video_format({{"vcodec", "avc1.64001F"}}));
    EXPECT_TRUE(quality::is_video_format({{"vcodec", "vp9"}, {"acodec", "none"}}));
    // The codec decides and not the height: "none", an empty text, null and a missing key all mean
    // no video here, even beside a height of 720.
    EXPECT_FALSE(quality::is_video_format({{"vcodec", "none"}, {"height", 720}}));
    EXPECT_FALSE(quality::is_video_format({{"vcodec", ""}}));
    EXPECT_FALSE(quality::is_video_format({{"vcodec", nullptr}}));
    EXPECT_FALSE(quality::is_video_format({{"height", 720}}));
}

// Heights 1080, 720 twice (video-only and combined), 360 given by resolution, an audio
// format, and a format without "vcodec" whose height must not count.
const json MIXED_RECORD = {
    {"id", "abc"},
    {"formats", json::array({
                    {{"format_id", "a"}, {"vcodec", "none"}, {"acodec", "opus"}},
                    {{"format_id", "1"}, {"vcodec", "avc1"}, {"acodec", "none"}, {"height", 1080}},
                    {{"format_id", "2"}, {"vcodec", "avc1"}, {"acodec", "none"}, {"height", 720}},
                    {{"format_id", "3"}, {"vcodec", "avc1"}, {"acodec", "mp4a"}, {"height", 720}},
                    {{"format_id", "4"}, {"vcodec", "vp9"}, {"resolution", "640x360"}},
                    {{"format_id", "5"}, {"height", 2160}},
                    {{"format_id", "6"}, {"vcodec", "vp9"}, {"height", 0}},
                })},
};

TEST(QualityList, HeightsAscendingThenTheBestOfUnmeasuredVideoThenAudioOnly)
{
    // Both rounds use the same record, so the labels must agree and only the selectors and the
    // video flag may differ.
    for (const bool ffmpeg : {true, false}) {
        // Formats 1, 2 and 3 give 1080 and a single 720, format 4 gives 360 from "640x360", and
        // the 2160 of format 5 is left out for want of a codec. Format 6 has a codec but no usable
        // height, which brings in "Best available".
        const QVector<MediaQualityOption> options = quality::build_qualities_from_info(MIXED_RECORD, ffmpeg);
        // Format 6 is video of no height the engine can tell.
        EXPECT_EQ(labels_of(options),
                  (QStringList{QStringLiteral("360p"), QStringLiteral("720p"), QStringLiteral("1080p"),
                               QStringLiteral("Best available"), QStringLiteral("Audio Only")}))
            << "ffmpeg " << ffmpeg;
        // The checks below read indexes up to 4, so a list of another size has to end the test
        // here.
        ASSERT_EQ(options.size(), 5);
        // The first three options are the measured heights; the two that follow have no height and
        // are compared whole.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(options[i].media_type, MediaDownloadType::VIDEO);
            EXPECT_EQ(options[i].requires_ffmpeg, ffmpeg) << "all video options share the flag";
            EXPECT_EQ(options[i].format_selector, formats::video_format_selector(*options[i].height, ffmpeg));
        }
        EXPECT_EQ(options[1].height, 720);
        EXPECT_EQ(options[1].format_selector, ffmpeg ? MERGE_720 : SINGLE_720);
        // Without a height it cannot take a place among the ascending ones, so it follows them,
        // with a selector that depends on FFmpeg.
        const MediaQualityOption best{QStringLiteral("Best available"), std::nullopt,
                                      formats::best_video_format_selector(ffmpeg), MediaDownloadType::VIDEO, ffmpeg};
        EXPECT_EQ(options[3], best);
        // The flag is true in both rounds: audio asks for FFmpeg even in a list built without it.
        const MediaQualityOption audio{QStringLiteral("Audio Only"), std::nullopt, QStringLiteral("bestaudio/best"),
                                       MediaDownloadType::AUDIO, true};
        EXPECT_EQ(options[4], audio);
    }
}

TEST(QualityList, WhatMayHoldVideoIsOfferedAsVideo)
{
    struct Case {
        const char* name;
        json record;
        QStringList labels;
    };
    const QStringList best_and_audio{QStringLiteral("Best available"), QStringLiteral("Audio Only")};
    const QStringList audio_only{QStringLiteral("Audio Only")};
    // A format that names no codec at all may still be video, so it gets "Best available". One
    // that names a sound codec but no video codec counts as audio, even with a height of 480. When
    // every video has a height, as in the 480 case, there is no "Best available" entry.
    const Case cases[] = {
        // What the engine says of a plain .webm link or a generic page's file.
        {"one format naming no codec",
         {{"formats", json::array({{{"format_id", "webm"}, {"ext", "webm"}}})}},
         best_and_audio},
        {"a record that is its own file", {{"url", "http://x/a.mp4"}, {"ext", "mp4"}}, best_and_audio},
        {"an empty format list", {{"formats", json::array()}}, best_and_audio},
        {"no format list at all", {{"formats", nullptr}}, best_and_audio},
        {"audio formats only",
         {{"formats", json::array({{{"vcodec", "none"}, {"acodec", "mp4a"}, {"height", 0}}})}},
         audio_only},
        {"a record that says it holds no video", {{"vcodec", "none"}, {"acodec", "mp3"}}, audio_only},
        {"a height but no video codec", {{"formats", json::array({{{"acodec", "mp3"}, {"height", 480}}})}}, audio_only},
        {"heights for every video",
         {{"formats", json::array({{{"vcodec", "avc1"}, {"height", 480}}})}},
         {QStringLiteral("480p"), QStringLiteral("Audio Only")}},
        {"not a record", json(nullptr), audio_only},
    };
    for (const Case& c : cases)
        EXPECT_EQ(labels_of(quality::build_qualities_from_info(c.record, true)), c.labels) << c.name;
}

TEST(QualityOption, DisplayTextCarriesTheKindSymbol)
{
    const MediaQualityOption audio{QStringLiteral("Audio Only"), std::nullopt, formats::DEFAULT_AUDIO_FORMAT,
                                   MediaDownloadType::AUDIO, true};
    // The symbol is written as UTF-8 bytes, so the expected text does not depend on how the source
    // file is encoded.
    EXPECT_EQ(audio.display_text(), QString::fromUtf8("\xF0\x9F\x8E\xB5 Audio Only"));
    EXPECT_EQ(video(720, true).display_text(), QString::fromUtf8("\xF0\x9F\x8E\xA5 720p"));
    EXPECT_EQ(video(720, true).plain_text(), QStringLiteral("720p"));
    // Label and height are the same here, so equality must also look at the selector or the FFmpeg
    // flag.
    EXPECT_NE(video(720, true), video(720, false));
}

TEST(ResolveQuality, RulesByKindAndFfmpegState)
{
    const MediaQualityOption audio{QStringLiteral("Audio Only"), std::nullopt, formats::DEFAULT_AUDIO_FORMAT,
                                   MediaDownloadType::AUDIO, true};
    // The two lists stand for the same heights listed with and without FFmpeg; the audio option is
    // the same in both.
    const QVector<MediaQualityOption> merged_list{video(360, true), video(720, true), audio};
    const QVector<MediaQualityOption> single_list{video(360, false), video(720, false), audio};

    struct Case {
        const char* label;
        MediaQualityOption chosen;
        QVector<MediaQualityOption> available;
        bool ffmpeg;
        // Empty when nothing can be downloaded for this choice.
        std::optional<MediaQualityOption> expected;
        std::optional<QString> message;
    };
    // The option was listed while FFmpeg was missing and is resolved with it present: the selector
    // becomes the merging one, while requires_ffmpeg stays false.
    MediaQualityOption rebuilt_after_install = video(720, false);
    rebuilt_after_install.format_selector = MERGE_720;
    // The selector still names 720, so the expected results show that it is replaced and not
    // passed through.
    MediaQualityOption no_height = video(720, false);
    no_height.height.reset();
    MediaQualityOption no_height_rebuilt = no_height;
    no_height_rebuilt.format_selector = formats::best_video_format_selector(false);
    // Unlike the option with a height, this one also gets its flag set to true.
    MediaQualityOption no_height_merged = no_height;
    no_height_merged.format_selector = formats::DEFAULT_VIDEO_FORMAT;
    no_height_merged.requires_ffmpeg = true;

    const Case cases[] = {
        {"audio with FFmpeg is unchanged", audio, merged_list, true, audio, std::nullopt},
        {"audio without FFmpeg cannot download", audio, merged_list, false, std::nullopt, std::nullopt},
        {"merging video with FFmpeg", video(720, true), merged_list, true, video(720, true), std::nullopt},
        {"single-file video without FFmpeg", video(720, false), single_list, false, video(720, false), std::nullopt},
        {"built without FFmpeg, installed since: merging selector, flag kept", video(720, false), single_list, true,
         rebuilt_after_install, std::nullopt},
        // "best[height<=0]" would match nothing at all.
        {"video without a height takes the best single file", no_height, single_list, false, no_height_rebuilt,
         std::nullopt},
        {"video without a height takes the best pair with FFmpeg", no_height, single_list, true, no_height_merged,
         std::nullopt},
        {"merged list after FFmpeg vanished has no fallback", video(720, true), merged_list, false, std::nullopt,
         std::nullopt},
    };
    // No row expects a message, because none of them falls back to another height. In the last row
    // each video needs merging, so there is nothing to fall back to, and audio is not offered in
    // its place.
    for (const Case& c : cases) {
        const auto [option, message] = quality::resolve_quality_for_download(c.chosen, c.available, c.ffmpeg);
        EXPECT_EQ(option, c.expected) << c.label;
        EXPECT_EQ(message, c.message) << c.label;
    }
}

TEST(ResolveQuality, FallsBackToTallestProgressiveNotTaller)
{
    // Differs from the other 480 option in its label alone, which later shows which of the two was
    // taken.
    MediaQualityOption second_480 = video(480, false);
    second_480.label = QStringLiteral("480p (second)");
    // The 1440 option is too tall for a choice of 1080, the 1080 one needs merging, and the audio
    // option has its flag off here, so that only its kind can rule it out.
    const QVector<MediaQualityOption> available{
        video(360, false),
        video(480, false),
        second_480,
        video(720, false),
        video(1440, false),
        video(1080, true),
        MediaQualityOption{QStringLiteral("Audio Only"), std::nullopt, formats::DEFAULT_AUDIO_FORMAT,
                           MediaDownloadType::AUDIO, false},
    };

    // Of the single files up to 1080, which are 360, 480 twice and 720, the tallest wins, and the
    // message names both the wanted and the used height.
    const auto [to_720, message_720] = quality::resolve_quality_for_download(video(1080, true), available, false);
    ASSERT_TRUE(to_720.has_value());
    EXPECT_EQ(*to_720, video(720, false));
    EXPECT_EQ(message_720, QStringLiteral("1080p requires FFmpeg to merge streams. Using progressive 720p instead."));

    // Of two equal heights the first listed wins; taller ones and merging ones never count.
    const QVector<MediaQualityOption> no_720{available[0], available[1], available[2], available[4], available[5]};
    // With 720 gone, the two options of 480 are the tallest that fit.
    const auto [to_480, message_480] = quality::resolve_quality_for_download(video(1080, true), no_720, false);
    ASSERT_TRUE(to_480.has_value());
    EXPECT_EQ(to_480->label, QStringLiteral("480p"));
    EXPECT_EQ(to_480->format_selector, formats::video_format_selector(480, false));
    EXPECT_EQ(message_480, QStringLiteral("1080p requires FFmpeg to merge streams. Using progressive 480p instead."));

    // The lowest single file is 360, so nothing fits a choice of 240. A taller file is not
    // offered, and there is no message either.
    const auto [none, no_message] = quality::resolve_quality_for_download(video(240, true), available, false);
    EXPECT_FALSE(none.has_value());
    EXPECT_FALSE(no_message.has_value());
}

// Without the FFmpeg flag the rules ask the machine, at the moment of the call.
TEST(QualityWithInstalledFfmpeg, ListsAndResolutionFollowWhetherFfmpegWorks)
{
    // One video format with a height gives two options: index 0 is 720p and index 1 is Audio Only.
    const json record{{"formats", json::array({{{"vcodec", "avc1"}, {"height", 720}}})}};
    const QByteArray saved_path = qgetenv("PATH");
    // Called after each change to PATH or the resource folder and before FFmpeg is asked about
    // again, so that no answer found under the earlier settings is used.
    const auto rediscover = [] {
        app_paths::set_base_dir(app_paths::get_base_dir());
        clear_run_test_memory();
    };
    // With a fresh resource folder, the PATH set below decides whether FFmpeg is found.
    app_paths::override_resource_dir(test::make_temp_dir(QStringLiteral("no-bundled-ffmpeg")));
    rediscover();
    // If FFmpeg were missing from the start, both lists would be alike and the comparison would
    // show nothing.
    ASSERT_TRUE(app_paths::is_ffmpeg_available()) << "FFmpeg and FFprobe must be installed (scripts/setup)";
    const QVector<MediaQualityOption> with_ffmpeg = quality::build_qualities_from_info(record);

    qputenv("PATH", QFile::encodeName(test::make_temp_dir(QStringLiteral("empty-path"))));
    rediscover();
    const QVector<MediaQualityOption> without_ffmpeg = quality::build_qualities_from_info(record);
    // These two calls must run while PATH is still empty, since they pass no FFmpeg flag. Their
    // results are kept and compared after the restore.
    const auto [merged_now, no_message] = quality::resolve_quality_for_download(with_ffmpeg[0], with_ffmpeg);
    const auto [audio_now, audio_message] = quality::resolve_quality_for_download(with_ffmpeg[1], with_ffmpeg);
    // Restored ahead of the comparisons, so a failed one cannot leave the following tests without
    // their tools.
    qputenv("PATH", saved_path);
    app_paths::override_resource_dir(QString());
    rediscover();

    EXPECT_EQ(with_ffmpeg[0], video(720, true));
    EXPECT_EQ(without_ffmpeg[0], video(720, false));
    EXPECT_FALSE(merged_now.has_value());
    EXPECT_FALSE(audio_now.has_value());
    EXPECT_FALSE(no_message.has_value());
    EXPECT_FALSE(audio_message.has_value());
    // FFmpeg can be found again by now, so the option listed without it is resolved to the merging
    // selector.
    const auto [resolved, message] = quality::resolve_quality_for_download(without_ffmpeg[0], without_ffmpeg);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->format_selector, MERGE_720);
}

} // namespace
} // namespace korvane
