/*
 * Runs the real FFmpeg and FFprobe on small generated clips to check that a download ends up as an
 * MP4 with H.264 video and AAC sound. Helpers make the clips, read back their streams and list
 * folders, so the tests judge by what is on disk and not by return values alone. One fixture
 * resets tool discovery and provides a folder; a derived one shares a longer clip for stopping a
 * transcode half way. The final test runs no tools, as it checks a decision made from the download
 * record and a path.
 */
#include "fixtures/test_environment.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/ffmpeg/ffmpeg_probe.h"
#include "infrastructure/process/child_process.h"
#include "infrastructure/ytdlp/premiere_compat.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace korvane {
namespace {

using nlohmann::json;
using premiere_compat::ensure_editor_compatible_mp4;

// Splits at spaces without regard for quotes, so an argument that holds a space cannot pass
// through here. Paths are added as list items of their own; "opus audio.mp4" would otherwise
// become two arguments.
QStringList words(const char* text) { return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// Makes a short clip with FFmpeg's test sources: `inputs` names the lavfi sources, `codecs`
// the encoder arguments.
void make_media(const QString& path, const char* inputs, const char* codecs)
{
    ProcessRequest request;
    request.program = QStringLiteral("ffmpeg");
    // FFmpeg applies output options to the file named after them, so the codecs have to stand
    // between the inputs and the path. With -y it overwrites without asking.
    request.arguments = words("-y -hide_banner -loglevel error") + words(inputs) + words(codecs) + QStringList{path};
    request.timeout = std::chrono::minutes(2);
    const ProcessResult result = run_process(request);
    // ASSERT_TRUE leaves only this helper, not the test that called it, so the test goes on and
    // reports further failures. It also requires the helper to return void.
    ASSERT_TRUE(result.finished() && result.exit_code == 0) << result.standard_error.toStdString();
}

const char* const VIDEO_AND_AUDIO =
    "-f lavfi -i testsrc=size=160x120:rate=15:duration=1 -f lavfi -i sine=frequency=440:duration=1";
const char* const VIDEO_ONLY = "-f lavfi -i testsrc=size=160x120:rate=15:duration=1";
const char* const AUDIO_ONLY = "-f lavfi -i sine=frequency=440:duration=1";

// "video:h264", "audio:aac" ... as FFprobe reads the file, in stream order.
QStringList streams_of(const QString& path)
{
    ProcessRequest request;
    request.program = QStringLiteral("ffprobe");
    request.arguments = words("-v error -show_entries stream=codec_type,codec_name -of json") + QStringList{path};
    request.timeout = std::chrono::seconds(30);
    const ProcessResult result = run_process(request);
    QStringList found;
    // With false as the last argument the parser returns a discarded value on bad input instead of
    // throwing. Output without streams gives an empty list as well, which then fails the caller's
    // comparison.
    const json parsed = json::parse(result.standard_output.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.contains("streams"))
        return found;
    for (const json& stream : parsed["streams"]) {
        found.append(QString::fromStdString(stream.value("codec_type", "")) + QLatin1Char(':')
                     + QString::fromStdString(stream.value("codec_name", "")));
    }
    return found;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden files are listed too, so a working file with a leading dot would be noticed.
QStringList files_in(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// Whether any running process names this path on its command line.
bool process_mentions(const QString& text)
{
    // Linux shows a process as a folder under /proc and keeps its arguments in cmdline, separated
    // by zero bytes, so a path passed as one argument is found whole, spaces included. A process
    // that ends during the walk just fails to open.
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString pid_dir = it.next();
        QFile cmdline(pid_dir + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8()))
            return true;
    }
    return false;
}

// FFmpeg from PATH, found afresh: other tests point discovery at fake tools.
class EditorCompat : public ::testing::Test {
protected:
    // The base folder is set to its present value, so no path changes by that call. If the tools
    // are missing, the fatal failure in SetUp makes GoogleTest skip the test body.
    void SetUp() override
    {
        app_paths::override_resource_dir(QString());
        app_paths::set_base_dir(app_paths::get_base_dir());
        clear_run_test_memory();
        ASSERT_TRUE(app_paths::is_ffmpeg_available()) << "FFmpeg and FFprobe must be installed (scripts/setup)";
        _dir = QFileInfo(test::make_temp_dir(QStringLiteral("compat"))).canonicalFilePath();
    }
    QString path(const QString& name) const { return _dir + QLatin1Char('/') + name; }

    QString _dir;
};

// In FFprobe's notation v:0 is the first video stream and a:0 the first audio stream. An empty
// result covers three situations: no such stream, content that is not media despite its extension,
// and no file at all.
TEST_F(EditorCompat, ProbeReadsFirstStreamCodecsOrNone)
{
    const QString clip = path(QStringLiteral("clip.mkv"));
    make_media(clip, VIDEO_AND_AUDIO, "-c:v libx264 -preset ultrafast -c:a libopus");
    const QString silent = path(QStringLiteral("silent.mp4"));
    make_media(silent, VIDEO_ONLY, "-c:v libx264 -preset ultrafast");
    const QString text = test::write_file(path(QStringLiteral("notes.webm")), "not media");

    EXPECT_EQ(premiere_compat::probe_codec(clip, QStringLiteral("v:0")), QStringLiteral("h264"));
    EXPECT_EQ(premiere_compat::probe_codec(clip, QStringLiteral("a:0")), QStringLiteral("opus"));
    EXPECT_EQ(premiere_compat::probe_codec(silent, QStringLiteral("a:0")), std::nullopt);
    EXPECT_EQ(premiere_compat::probe_codec(text, QStringLiteral("v:0")), std::nullopt);
    EXPECT_EQ(premiere_compat::probe_codec(path(QStringLiteral("absent.mp4")), QStringLiteral("v:0")), std::nullopt);
}

TEST_F(EditorCompat, EditorReadyMp4IsKeptUntouched)
{
    const QString clip = path(QStringLiteral("ready [id1].mp4"));
    make_media(clip, VIDEO_AND_AUDIO, "-c:v libx264 -preset ultrafast -c:a aac");
    // Comparing bytes and not just streams also catches a needless rewrite that would leave the
    // codecs the same.
    const QByteArray before = contents(clip);

    EXPECT_EQ(ensure_editor_compatible_mp4(clip), clip);
    EXPECT_TRUE(contents(clip) == before) << "the ready file was rewritten";
    EXPECT_EQ(files_in(_dir), QStringList{QStringLiteral("ready [id1].mp4")});
}

// A file can miss the goal by container, video codec or audio codec. "right codecs.mkv" has only
// the wrong container, and "opus audio.mp4" only the wrong sound; there the result has to take the
// place of the source under the same path.
TEST_F(EditorCompat, OtherFilesBecomeH264AacMp4UnderTheSourceName)
{
    struct Case {
        const char* source;
        const char* inputs;
        const char* codecs;
        const char* result;
        QStringList streams;
    };
    const QString h264 = QStringLiteral("video:h264");
    const QString aac = QStringLiteral("audio:aac");
    // Absent streams are not made up: silent.mp4 ends with video alone and voice.ogg with sound
    // alone. Only the last extension is exchanged, so two.dots.v2.webm becomes two.dots.v2.mp4.
    const Case cases[] = {
        {"clip.webm",
         VIDEO_AND_AUDIO,
         "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus",
         "clip.mp4",
         {h264, aac}},
        {"opus audio.mp4",
         VIDEO_AND_AUDIO,
         "-c:v libx264 -preset ultrafast -c:a libopus",
         "opus audio.mp4",
         {h264, aac}},
        {"right codecs.mkv",
         VIDEO_AND_AUDIO,
         "-c:v libx264 -preset ultrafast -c:a aac",
         "right codecs.mp4",
         {h264, aac}},
        {"silent.mp4", VIDEO_ONLY, "-c:v libx264 -preset ultrafast", "silent.mp4", {h264}},
        {"voice.ogg", AUDIO_ONLY, "-c:a libopus", "voice.mp4", {aac}},
        {"two.dots.v2.webm",
         VIDEO_AND_AUDIO,
         "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus",
         "two.dots.v2.mp4",
         {h264, aac}},
    };
    for (const Case& c : cases) {
        // A folder per source, such as clip.webm.d/clip.webm, lets the listing below show just
        // what this one case left behind.
        const QString dir = _dir + QLatin1Char('/') + QString::fromUtf8(c.source) + QStringLiteral(".d");
        QDir().mkpath(dir);
        const QString source = dir + QLatin1Char('/') + QString::fromUtf8(c.source);
        make_media(source, c.inputs, c.codecs);

        const QString result = ensure_editor_compatible_mp4(source);
        EXPECT_EQ(result, QString(dir + QLatin1Char('/') + QString::fromUtf8(c.result))) << c.source;
        EXPECT_EQ(streams_of(result), c.streams) << c.source;
        // Only the result is left: no source beside it, no working file.
        EXPECT_EQ(files_in(dir), QStringList{QString::fromUtf8(c.result)}) << c.source;
    }
}

TEST_F(EditorCompat, TranscodeTakesFirstStreamsWithEditorSettings)
{
    // Two audio tracks: only the first goes into the result.
    const QString source = path(QStringLiteral("tracks.mkv"));
    // Without -map FFmpeg would pick a single audio stream for the output. Mapping inputs 0, 1 and
    // 2 keeps the video and both tones in the source.
    make_media(source,
               "-f lavfi -i testsrc=size=160x120:rate=15:duration=1 -f lavfi -i sine=frequency=440:duration=1 "
               "-f lavfi -i sine=frequency=880:duration=1 -map 0 -map 1 -map 2",
               "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus");
    const QString result = ensure_editor_compatible_mp4(source);
    ASSERT_EQ(result, path(QStringLiteral("tracks.mp4")));
    EXPECT_EQ(streams_of(result), (QStringList{QStringLiteral("video:h264"), QStringLiteral("audio:aac")}));

    const QByteArray bytes = contents(result);
    // x264 writes its settings into the stream: CRF 18 and the "fast" preset's choices
    // (the default preset would show ref=3, subme=7, rc_lookahead=40).
    for (const char* setting : {"crf=18.0", " ref=2 ", " subme=6 ", " rc_lookahead=30 "})
        EXPECT_TRUE(bytes.contains(setting)) << setting;
    // Fast start: the index precedes the media data, so editors and players open it at once.
    const int index = bytes.indexOf("moov");
    const int data = bytes.indexOf("mdat");
    // indexOf gives -1 for absent text, and -1 would pass as lying before the media data, so both
    // positions are checked first.
    ASSERT_GE(index, 0);
    ASSERT_GE(data, 0);
    EXPECT_LT(index, data);
}

TEST_F(EditorCompat, StaleMp4BesideTheDownloadIsReplaced)
{
    const QString source = path(QStringLiteral("clip.webm"));
    make_media(source, VIDEO_AND_AUDIO, "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus");
    // The older file is plain text, so finding real streams under its name later proves that it
    // was replaced.
    test::write_file(path(QStringLiteral("clip.mp4")), "an older file");

    EXPECT_EQ(ensure_editor_compatible_mp4(source), path(QStringLiteral("clip.mp4")));
    EXPECT_EQ(streams_of(path(QStringLiteral("clip.mp4"))),
              (QStringList{QStringLiteral("video:h264"), QStringLiteral("audio:aac")}));
    EXPECT_EQ(files_in(_dir), QStringList{QStringLiteral("clip.mp4")});
}

TEST_F(EditorCompat, FailuresKeepTheSourceAndLeaveNoWorkingFile)
{
    const QString missing = path(QStringLiteral("never downloaded.webm"));
    try {
        ensure_editor_compatible_mp4(missing);
        ADD_FAILURE() << "no failure for a missing file";
    } catch (const UserError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("Downloaded file not found: ") + missing);
    }

    const QString broken = test::write_file(path(QStringLiteral("broken.webm")), "this is not a media file");
    try {
        ensure_editor_compatible_mp4(broken);
        ADD_FAILURE() << "no failure for a broken file";
    } catch (const UserError& error) {
        const QString text = error.text();
        EXPECT_TRUE(text.startsWith(QLatin1String("Failed to normalize media for editor compatibility.\n")))
            << text.toStdString();
        // FFmpeg's own reason follows, trimmed.
        const QString reason = text.section(QLatin1Char('\n'), 1);
        // Everything after the first line is taken as the reason, even if FFmpeg wrote several
        // lines.
        EXPECT_TRUE(reason.contains(QLatin1String("Invalid data"))) << text.toStdString();
        EXPECT_EQ(reason, reason.trimmed());
    }
    EXPECT_EQ(contents(broken), QByteArray("this is not a media file"));
    EXPECT_EQ(files_in(_dir), QStringList{QStringLiteral("broken.webm")});
}

TEST_F(EditorCompat, MissingFfmpegGivesTheInstallMessage)
{
    const QString source = path(QStringLiteral("clip.webm"));
    // The clip has to be made while PATH still leads to the real FFmpeg, since make_media runs it
    // by name.
    make_media(source, VIDEO_AND_AUDIO, "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus");
    const QByteArray saved_path = qgetenv("PATH");
    const QString empty = test::make_temp_dir(QStringLiteral("empty-path"));
    const QString resources = test::make_temp_dir(QStringLiteral("resources"));
    // PATH and the resource folder now both point at new folders without tools, so neither an
    // installed nor a bundled FFmpeg should be found. The calls that follow keep the order used in
    // SetUp.
    qputenv("PATH", QFile::encodeName(empty));
    app_paths::override_resource_dir(resources);
    app_paths::set_base_dir(app_paths::get_base_dir());
    clear_run_test_memory();

    // Declared outside the try block so that the environment can be restored before the text is
    // checked. If nothing is thrown it stays empty and the comparison fails.
    QString text;
    try {
        ensure_editor_compatible_mp4(source);
    } catch (const UserError& error) {
        text = error.text();
    }
    qputenv("PATH", saved_path);
    app_paths::override_resource_dir(QString());
    app_paths::set_base_dir(app_paths::get_base_dir());

    EXPECT_EQ(text, QStringLiteral("FFmpeg was not found or is not working.\n\n"
                                   "Install FFmpeg and add it to your system PATH, or place bundled binaries here:\n"
                                   "  ")
                        + resources + QStringLiteral("/ffmpeg/ffmpeg\n  ") + resources
                        + QStringLiteral("/ffmpeg/ffprobe\n\nBoth ffmpeg and ffprobe are required for audio "
                                         "extraction, video merging, thumbnails, and compression."));
    EXPECT_EQ(files_in(_dir), QStringList{QStringLiteral("clip.webm")});
}

// A transcode long enough to be stopped half way: 30 s of 640x360 Motion JPEG.
class EditorCompatLong : public EditorCompat {
protected:
    // GoogleTest calls this once before the first test of the class, so the 750 frames (30 s at 25
    // per second) are encoded a single time. No fixture object exists yet at that point, hence the
    // static members.
    static void SetUpTestSuite()
    {
        _long_dir = test::make_temp_dir(QStringLiteral("long"));
        _long_source = _long_dir + QStringLiteral("/long.mkv");
        make_media(_long_source, "-f lavfi -i testsrc2=size=640x360:rate=25:duration=30 -f lavfi -i sine=duration=30",
                   "-c:v mjpeg -q:v 8 -c:a libopus");
    }
    static QString _long_dir;
    static QString _long_source;
};
QString EditorCompatLong::_long_dir;
QString EditorCompatLong::_long_source;

TEST_F(EditorCompatLong, CancelEndsTheTranscodeAndRemovesItsPartialOutput)
{
    ASSERT_TRUE(QFileInfo(_long_source).isFile());
    // Output grows under this working name during the transcode, which lets the test see from
    // outside when the encoder is writing.
    const QString target = _long_dir + QStringLiteral("/long.premiere.mp4");
    const QByteArray source_before = contents(_long_source);

    // The first round cancels a running transcode, the second a paused one. Both use the same
    // source, which a cancelled run must leave in place. The state is declared inside the loop, so
    // the second round starts afresh.
    for (const bool pause_first : {false, true}) {
        bool saw_partial = false;
        qint64 size_when_paused = -1;
        bool grew_while_paused = false;
        QElapsedTimer paused_for;
        // Once true, the answer stays true even if the file vanishes. A new QFileInfo is built for
        // each look because an existing one may hold a cached size; for a missing file the size is
        // 0.
        const auto partial_written = [&] {
            saw_partial = saw_partial || QFileInfo(target).size() > 0;
            return saw_partial;
        };
        // The first call that sees output starts the pause and its timer. From 200 ms on, the
        // first size read is the reference and later ones must equal it: 48000 bytes at 210 ms and
        // again at 500 ms is a real pause, while 52000 at 500 ms means the encoder kept writing.
        // From then on the answer stays true, so the check never asks to resume.
        const auto pause_check = [&] {
            if (!pause_first || !partial_written())
                return false;
            if (!paused_for.isValid()) {
                paused_for.start();
                return true;
            }
            // Give the stop a moment to land before measuring.
            const qint64 size = QFileInfo(target).size();
            if (paused_for.elapsed() >= 200) {
                if (size_when_paused < 0)
                    size_when_paused = size;
                else if (size != size_when_paused)
                    grew_while_paused = true;
            }
            return true;
        };
        // Without a pause the cancel comes as soon as output is seen. With one it waits for 900 ms
        // of pause, which leaves about 700 ms after the settling time for comparing sizes.
        const auto cancel_check = [&] {
            if (!partial_written())
                return false;
            return !pause_first || (paused_for.isValid() && paused_for.elapsed() >= 900);
        };

        try {
            ensure_editor_compatible_mp4(_long_source, cancel_check, pause_check);
            ADD_FAILURE() << "the transcode ran to its end; pause_first=" << pause_first;
        } catch (const premiere_compat::NormalizationCancelled& error) {
            EXPECT_EQ(error.text(), QStringLiteral("Download cancelled."));
        }
        EXPECT_TRUE(saw_partial) << "pause_first=" << pause_first;
        EXPECT_FALSE(QFileInfo::exists(target)) << "pause_first=" << pause_first;
        EXPECT_TRUE(contents(_long_source) == source_before) << "the source changed; pause_first=" << pause_first;
        // A stopped process keeps its command line under /proc, so an FFmpeg left paused after the
        // cancel would show up here.
        EXPECT_FALSE(process_mentions(target)) << "pause_first=" << pause_first;
        if (pause_first) {
            // A value of -1 would mean that no size was read during the pause, and the growth
            // check would then prove nothing.
            EXPECT_GE(size_when_paused, 0);
            EXPECT_FALSE(grew_while_paused);
        }
    }
}

// The files hold a single x, so a positive answer can come only from the record and the path, not
// from the media itself.
TEST(EditorReadyRecord, TrustsTheEngineOnlyForItsOwnMp4Output)
{
    const QString dir = QFileInfo(test::make_temp_dir(QStringLiteral("record"))).canonicalFilePath();
    const QString file = test::write_file(dir + QStringLiteral("/clip [a].mp4"), "x");
    const std::string stored = file.toStdString();
    const std::string roundabout = QString(dir + QStringLiteral("/./clip [a].mp4")).toStdString();
    const QString mkv = test::write_file(dir + QStringLiteral("/clip [a].mkv"), "x");

    struct Case {
        const char* label;
        json record;
        QString path;
        bool ready;
    };
    // Codecs are accepted in several spellings: avc1.64001F, avc and h264 for the video,
    // mp4a.40.2, mp4a and aac for the sound. An entry without codecs takes those of the record.
    // Unknown codecs, no sound, another path or another container count as not ready, and so does
    // an array in place of a record, which must not throw.
    const Case cases[] = {
        {"merged H.264 and AAC",
         {{"requested_downloads",
           json::array({{{"filepath", stored}, {"vcodec", "avc1.64001F"}, {"acodec", "mp4a.40.2"}}})}},
         file,
         true},
        {"codecs on the record, path written another way",
         {{"filepath", roundabout}, {"vcodec", "h264"}, {"acodec", "aac"}},
         file,
         true},
        {"entry without codecs falls back to the record's",
         {{"requested_downloads", json::array({{{"filepath", stored}}})}, {"vcodec", "avc"}, {"acodec", "mp4a"}},
         file,
         true},
        {"VP9 video", {{"filepath", stored}, {"vcodec", "vp09.00.10.08"}, {"acodec", "mp4a.40.2"}}, file, false},
        {"Opus audio", {{"filepath", stored}, {"vcodec", "avc1"}, {"acodec", "opus"}}, file, false},
        {"no audio stream", {{"filepath", stored}, {"vcodec", "avc1"}, {"acodec", "none"}}, file, false},
        {"codecs unknown (a direct link)", {{"filepath", stored}}, file, false},
        {"another file than the record's output",
         {{"filepath", "/elsewhere/clip [a].mp4"}, {"vcodec", "avc1"}, {"acodec", "mp4a"}},
         file,
         false},
        {"not an mp4", {{"filepath", mkv.toStdString()}, {"vcodec", "avc1"}, {"acodec", "mp4a"}}, mkv, false},
        {"not a record", json::array(), file, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(premiere_compat::record_is_editor_ready(c.record, c.path), c.ready) << c.label;
}

} // namespace
} // namespace korvane
