/*
 * Covers the way from FFmpeg's printed encoder listing to the arguments for an encode. The first
 * cases hand literal text and names to the parsers and profile functions, while the
 * EncoderDetection cases run a scripted FFmpeg through detection, ranking and selection. The
 * latter depend on process-wide state: PATH, the resource and base folders, the remembered run
 * tests and the encoder cache. Since detect_encoders() caches even an empty answer, a script must
 * be in place before that call, or the cache must be reset after it.
 */
#include "domain/user_error.h"
#include "fake_tools.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/ffmpeg/encoder_profile.h"
#include "infrastructure/ffmpeg/encoder_selector.h"
#include "infrastructure/platform/platform.h"

#include <gtest/gtest.h>

#include <QFile>

namespace korvane {
namespace {

namespace es = encoder_selector;

// Captured from FFmpeg 5.1's "-hide_banner -encoders", trimmed, plus a repeat and an
// audio encoder that must be ignored.
const QByteArray LISTING = R"(Encoders:
 V..... = Video
 A..... = Audio
 ------
 V....D a64multi             Multicolor charset for Commodore 64 (codec a64_multi)
 V....D libx264              libx264 H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10 (codec h264)
 V....D h264_nvenc           NVIDIA NVENC H.264 encoder (codec h264)
 VFS..D libx265              libx265 H.265 / HEVC (codec hevc)
 A....D aac                  AAC (Advanced Audio Coding)
 V....D libx264              duplicate line
V..... noindent             a line without leading space is not a listing line
)";

// The legend line for video has the same indent and flag shape as an encoder line, so a parser
// going by the flags alone would return "=" as a name. The second libx264 is dropped and the first
// keeps its place.
TEST(EncoderListing, ReadsVideoEncoderNamesInOrderWithoutRepeats)
{
    EXPECT_EQ(es::parse_encoder_listing(LISTING),
              (QStringList{QStringLiteral("a64multi"), QStringLiteral("libx264"), QStringLiteral("h264_nvenc"),
                           QStringLiteral("libx265")}));
    EXPECT_TRUE(es::parse_encoder_listing(QByteArray()).isEmpty());
}

TEST(EncoderListing, VersionIsTheWordAfterTheBanner)
{
    EXPECT_EQ(es::parse_ffmpeg_version("ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024"),
              QStringLiteral("5.1.6-0+deb12u1"));
    EXPECT_EQ(es::parse_ffmpeg_version("ffmpeg version\tN-113000-g1234 built"), QStringLiteral("N-113000-g1234"));
    // The banner is matched in its exact letter case here, although the run test of the pair
    // accepts other cases. A mismatch gives "unknown", not an empty string.
    EXPECT_EQ(es::parse_ffmpeg_version("FFmpeg Version 6"), QStringLiteral("unknown"));
    EXPECT_EQ(es::parse_ffmpeg_version(""), QStringLiteral("unknown"));
}

TEST(EncoderProfiles, ArgumentsForEveryEncoder)
{
    struct Case {
        const char* encoder;
        int quality;
        const char* preset;
        const char* bitrate;
        QStringList expected;
    };
    // The lists are compared whole, so the order of the arguments counts as well as their content.
    const auto L = [](std::initializer_list<const char*> items) {
        QStringList list;
        for (const char* item : items)
            list.append(QString::fromLatin1(item));
        return list;
    };
    // Each encoder takes only the inputs its profile uses. NVENC translates the preset into
    // p-numbers: FAST gives p3 even in capitals, veryslow gives p7, and veryfast gives p5. x264
    // and x265 pass the preset through unchanged. Kvazaar's quality is held between 0 and 51, so
    // 60 becomes 51 and -5 becomes 0. OpenH264 ignores quality and preset and uses the bitrate
    // alone.
    const Case cases[] = {
        {"h264_nvenc", 23, "FAST", "1500k", L({"-c:v", "h264_nvenc", "-preset", "p3", "-rc", "vbr", "-cq", "23"})},
        {"hevc_nvenc", 28, "veryfast", "1500k", L({"-c:v", "hevc_nvenc", "-preset", "p5", "-rc", "vbr", "-cq", "28"})},
        {"hevc_nvenc", 20, "veryslow", "1500k", L({"-c:v", "hevc_nvenc", "-preset", "p7", "-rc", "vbr", "-cq", "20"})},
        {"libx265", 26, "slow", "1500k", L({"-c:v", "libx265", "-crf", "26", "-preset", "slow"})},
        {"libx264", 23, "medium", "1500k", L({"-c:v", "libx264", "-crf", "23", "-preset", "medium"})},
        {"libkvazaar", 60, "medium", "1500k", L({"-c:v", "libkvazaar", "-qp", "51"})},
        {"libkvazaar", -5, "medium", "1500k", L({"-c:v", "libkvazaar", "-qp", "0"})},
        {"hevc_qsv", 24, "medium", "1500k", L({"-c:v", "hevc_qsv", "-global_quality", "24"})},
        {"h264_amf", 22, "medium", "1500k",
         L({"-c:v", "h264_amf", "-quality", "quality", "-rc", "cqp", "-usage", "transcoding", "-qp_i", "22", "-qp_p",
            "22"})},
        {"libopenh264", 23, "medium", "1500k", L({"-c:v", "libopenh264", "-b:v", "1500k"})},
        {"libopenh264", 23, "medium", "800k", L({"-c:v", "libopenh264", "-b:v", "800k"})},
        {"h264_mf", 30, "medium", "1500k", L({"-c:v", "h264_mf", "-rate_control", "quality", "-quality", "30"})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(es::build_video_encoder_args(QLatin1String(c.encoder), c.quality, QLatin1String(c.preset),
                                               QLatin1String(c.bitrate)),
                  c.expected)
            << c.encoder;
    }
    // Leaving the bitrate out must give the same arguments as passing 1500k.
    EXPECT_EQ(es::build_video_encoder_args(QStringLiteral("libopenh264"), 23, QStringLiteral("medium")),
              L({"-c:v", "libopenh264", "-b:v", "1500k"}));
}

TEST(EncoderProfiles, EveryPrioritisedEncoderHasAProfileAndUnknownNamesFail)
{
    // A name in the priority list without a profile could be chosen and would then throw when its
    // arguments are built, as mpeg4 does below.
    for (const QString& name : encoder_priority())
        EXPECT_TRUE(get_encoder_profile(name).has_value()) << name.toStdString();
    EXPECT_EQ(get_profile_label(QStringLiteral("libx265")), QStringLiteral("x265 (crf+preset)"));
    EXPECT_EQ(get_profile_label(QStringLiteral("mpeg4")), QStringLiteral("unknown"));
    try {
        es::build_video_encoder_args(QStringLiteral("mpeg4"), 23, QStringLiteral("medium"));
        FAIL() << "an encoder without a profile was accepted";
    } catch (const UserError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("No profile registered for encoder: mpeg4"));
    }
}

// A fake FFmpeg pair in the resource folder answers -version and -encoders.
class EncoderDetection : public ::testing::Test {
protected:
    // The empty PATH folder keeps an FFmpeg installed on the machine out of the search. The
    // run-test memory and the encoder cache outlive a test case, so both are emptied once the
    // folders are set.
    void SetUp() override
    {
        _saved_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(test::make_temp_dir(QStringLiteral("empty-path"))));
        _resources = test::make_temp_dir(QStringLiteral("resources"));
        app_paths::override_resource_dir(_resources);
        app_paths::set_base_dir(_resources);
        clear_run_test_memory();
        es::reset_encoder_cache();
    }
    // PATH and the folders come back before the caches are emptied, so nothing can be looked up
    // again from the fake settings in between.
    void TearDown() override
    {
        qputenv("PATH", _saved_path);
        app_paths::override_resource_dir(QString());
        // The fake pair must not stay cached for the tests that run the real FFmpeg.
        app_paths::set_base_dir(platform::executable_dir());
        clear_run_test_memory();
        es::reset_encoder_cache();
    }
    // Writes both programs, because discovery accepts only a complete pair. The fake ffmpeg looks
    // at its arguments and prints either the listing or its version line. encoder_lines ends up
    // between single quotes in the script, so it must not contain one; printf with %s leaves
    // percent signs and backslashes in it as they are.
    void install_ffmpeg(const QByteArray& encoder_lines)
    {
        test::write_script(_resources + QStringLiteral("/ffmpeg"), QStringLiteral("ffprobe"),
                           test::banner_script("ffprobe version 9.9"));
        test::write_script(_resources + QStringLiteral("/ffmpeg"), QStringLiteral("ffmpeg"),
                           // PATH is empty here, so only shell built-ins are at hand.
                           "case \"$*\" in\n"
                           "  *-encoders*) printf '%s' '"
                               + encoder_lines + "';;\n  *) echo 'ffmpeg version 9.9-test Copyright';;\nesac\n");
    }

    QByteArray _saved_path;
    QString _resources;
};

TEST_F(EncoderDetection, HevcRanksAboveHardwareH264)
{
    install_ffmpeg(" V....D h264_nvenc  NVENC\n V....D libx265  x265\n V....D mpeg4  MPEG-4\n");
    es::warm_encoder_cache();
    // Detection keeps FFmpeg's own order and includes mpeg4. The supported list then drops mpeg4,
    // which has no profile, and moves libx265 ahead of h264_nvenc, so the first supported name is
    // also the selected one.
    EXPECT_EQ(es::detect_encoders(),
              (QStringList{QStringLiteral("h264_nvenc"), QStringLiteral("libx265"), QStringLiteral("mpeg4")}));
    EXPECT_EQ(es::get_supported_encoders(), (QStringList{QStringLiteral("libx265"), QStringLiteral("h264_nvenc")}));
    EXPECT_EQ(es::get_selected_encoder(), QStringLiteral("libx265"));
    EXPECT_EQ(es::get_ffmpeg_version(), QStringLiteral("9.9-test"));
}

TEST_F(EncoderDetection, OnlyUnknownEncodersSelectNothing)
{
    install_ffmpeg(" V....D mpeg4  MPEG-4\n V....D rawvideo  raw\n");
    // FFmpeg works here and lists two encoders, but neither is supported. The answer is an absent
    // value, which callers must check before building arguments.
    EXPECT_EQ(es::select_best_encoder(), std::nullopt);
    EXPECT_EQ(es::get_selected_encoder(), std::nullopt);
    EXPECT_TRUE(es::get_supported_encoders().isEmpty());
}

TEST_F(EncoderDetection, WarmUpWithoutFfmpegCachesNothing)
{
    es::warm_encoder_cache();
    install_ffmpeg(" V....D libx264  x264\n");
    // Drops whatever the run test remembered during the warm-up, so that the encoder cache is the
    // only thing left that could hide the new script.
    clear_run_test_memory();
    EXPECT_EQ(es::detect_encoders(), QStringList{QStringLiteral("libx264")});
}

TEST_F(EncoderDetection, DetectionWithoutFfmpegCachesAnEmptyListUntilReset)
{
    // Unlike the warm-up, asking outright does store the failure. The empty list and "unavailable"
    // outlast both the installation of a working pair and the clearing of the run-test memory;
    // only resetting the encoder cache lets the new pair show.
    EXPECT_TRUE(es::detect_encoders().isEmpty());
    EXPECT_EQ(es::get_ffmpeg_version(), QStringLiteral("unavailable"));
    install_ffmpeg(" V....D libx264  x264\n");
    clear_run_test_memory();
    EXPECT_TRUE(es::detect_encoders().isEmpty());
    EXPECT_EQ(es::get_ffmpeg_version(), QStringLiteral("unavailable"));
    es::reset_encoder_cache();
    EXPECT_EQ(es::detect_encoders(), QStringList{QStringLiteral("libx264")});
    EXPECT_EQ(es::get_ffmpeg_version(), QStringLiteral("9.9-test"));
}

} // namespace
} // namespace korvane
