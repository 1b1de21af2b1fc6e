/*
 * Exercises the search for a working ffmpeg and ffprobe pair, with small shell scripts in place of
 * the programs. The search prefers the local ffmpeg folder over PATH, and a pair counts only when
 * both programs print their own banner. A pair that worked is cached, a failure is not. All of
 * this state is process-wide, so the fixture gives each case fresh folders and drops what earlier
 * cases left behind.
 */
#include "fake_tools.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/ffmpeg/ffmpeg_probe.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace korvane {
namespace {

using test::banner_script;
using test::make_temp_dir;
using test::write_script;

// Every case starts with an empty resource folder and an empty PATH, and fills in only
// the executables it is about.
class FfmpegDiscovery : public ::testing::Test {
protected:
    // PATH holds only _path_dir, so a script written there later is found without touching the
    // environment again. The scripts start through /bin/sh by its full path and use shell
    // built-ins, so they still run. set_base_dir() also empties the cached pair, which keeps a
    // pair found by an earlier case from answering here.
    void SetUp() override
    {
        _saved_path = qgetenv("PATH");
        _resource_dir = make_temp_dir(QStringLiteral("resources"));
        _path_dir = make_temp_dir(QStringLiteral("path"));
        app_paths::override_resource_dir(_resource_dir);
        qputenv("PATH", QFile::encodeName(_path_dir));
        app_paths::set_base_dir(_resource_dir);
        clear_run_test_memory();
    }
    void TearDown() override
    {
        qputenv("PATH", _saved_path);
        app_paths::override_resource_dir(QString());
        clear_run_test_memory();
    }
    // The local pair is looked for in this subfolder, not in the resource folder itself.
    QString local_dir() const { return _resource_dir + QStringLiteral("/ffmpeg"); }

    QByteArray _saved_path;
    QString _resource_dir;
    QString _path_dir;
};

TEST_F(FfmpegDiscovery, BannerRulesDecideTheRunTest)
{
    struct Case {
        const char* label;
        QByteArray ffmpeg;
        QByteArray ffprobe;
        bool passes;
    };
    // The printed text decides, not the exit code: 3 and 1 still pass with the right banners.
    // Letter case and the choice between stdout and stderr do not matter either. White space alone
    // counts as no output. The last row shows that each program must give its own banner, so an
    // ffmpeg under the name ffprobe is refused.
    const Case cases[] = {
        {"plain banners", banner_script("ffmpeg version 6.1"), banner_script("ffprobe version 6.1"), true},
        {"banner in another letter case", banner_script("FFmpeg Version N-1"), banner_script("FFPROBE VERSION x"),
         true},
        {"non-zero exit with banner", banner_script("ffmpeg version 5", 3), banner_script("ffprobe version 5", 1),
         true},
        {"banner on stderr", "echo 'ffmpeg version 7' >&2\n", banner_script("ffprobe version 7"), true},
        {"empty output", "exit 0\n", banner_script("ffprobe version 6"), false},
        {"only white space", "printf '  \\n\\t'\n", banner_script("ffprobe version 6"), false},
        {"wrong banner", banner_script("avconv version 12"), banner_script("ffprobe version 6"), false},
        {"ffprobe answers as ffmpeg", banner_script("ffmpeg version 6"), banner_script("ffmpeg version 6"), false},
    };
    for (const Case& c : cases) {
        // A new folder for each row gives each pair its own paths, so an answer remembered for an
        // earlier row cannot be returned for this one.
        const QString folder = make_temp_dir(QStringLiteral("pair"));
        const FfmpegPair pair{write_script(folder, QStringLiteral("ffmpeg"), c.ffmpeg),
                              write_script(folder, QStringLiteral("ffprobe"), c.ffprobe)};
        EXPECT_EQ(pair_passes_run_test(pair), c.passes) << c.label;
    }
}

TEST_F(FfmpegDiscovery, MissingFilesFailWithoutRunningAnything)
{
    EXPECT_FALSE(
        pair_passes_run_test(FfmpegPair{_path_dir + QStringLiteral("/nope"), _path_dir + QStringLiteral("/nope2")}));
    EXPECT_FALSE(app_paths::is_ffmpeg_available());
    EXPECT_FALSE(app_paths::get_ffmpeg_location().has_value());
}

TEST_F(FfmpegDiscovery, LocalPairWinsOverPath)
{
    // Both pairs work, so only the order of the search can decide between them.
    write_script(local_dir(), QStringLiteral("ffmpeg"), banner_script("ffmpeg version local"));
    write_script(local_dir(), QStringLiteral("ffprobe"), banner_script("ffprobe version local"));
    write_script(_path_dir, QStringLiteral("ffmpeg"), banner_script("ffmpeg version path"));
    write_script(_path_dir, QStringLiteral("ffprobe"), banner_script("ffprobe version path"));
    // The location comes back with symbolic links resolved. Without canonicalFilePath() on the
    // expected side, the comparison would fail wherever the temporary folder is reached through a
    // link.
    EXPECT_EQ(app_paths::get_ffmpeg_location(), QFileInfo(local_dir()).canonicalFilePath());
    EXPECT_EQ(app_paths::get_ffprobe_path(), local_dir() + QStringLiteral("/ffprobe"));
}

TEST_F(FfmpegDiscovery, PathPairIsUsedWhenNoLocalPair)
{
    write_script(_path_dir, QStringLiteral("ffmpeg"), banner_script("ffmpeg version path"));
    write_script(_path_dir, QStringLiteral("ffprobe"), banner_script("ffprobe version path"));
    EXPECT_TRUE(app_paths::is_ffmpeg_available());
    EXPECT_EQ(app_paths::get_ffmpeg_location(), QFileInfo(_path_dir).canonicalFilePath());
    // require_ffmpeg() returns the folder of the pair, whereas get_ffmpeg_path() returns the
    // executable inside it.
    EXPECT_EQ(app_paths::require_ffmpeg(), QFileInfo(_path_dir).canonicalFilePath());
    EXPECT_EQ(app_paths::get_ffmpeg_path(), QFileInfo(_path_dir).canonicalFilePath() + QStringLiteral("/ffmpeg"));
}

TEST_F(FfmpegDiscovery, FfmpegWithoutFfprobeOnPathIsUnavailable)
{
    // The pair is accepted or refused as a whole. This ffmpeg would pass on its own, yet
    // require_ffmpeg() throws and the getter does not return its path.
    write_script(_path_dir, QStringLiteral("ffmpeg"), banner_script("ffmpeg version path"));
    EXPECT_FALSE(app_paths::is_ffmpeg_available());
    EXPECT_THROW(app_paths::require_ffmpeg(), std::runtime_error);
    // Nothing works: the getters fall back to the local paths, which do not exist.
    EXPECT_EQ(app_paths::get_ffmpeg_path(), local_dir() + QStringLiteral("/ffmpeg"));
}

TEST_F(FfmpegDiscovery, FailedDiscoveryIsNotCachedAndBaseDirEmptiesTheCache)
{
    // With no pair anywhere, the getter still returns a path instead of failing, so a caller
    // cannot take the result as proof that the file exists.
    EXPECT_EQ(app_paths::get_ffmpeg_path(), local_dir() + QStringLiteral("/ffmpeg"));
    // Installed after a failed lookup: the next call finds it.
    write_script(_path_dir, QStringLiteral("ffmpeg"), banner_script("ffmpeg version path"));
    write_script(_path_dir, QStringLiteral("ffprobe"), banner_script("ffprobe version path"));
    const QString on_path = QFileInfo(_path_dir).canonicalFilePath() + QStringLiteral("/ffmpeg");
    EXPECT_EQ(app_paths::get_ffmpeg_path(), on_path);

    // A cached pair is returned even when a better candidate appears...
    write_script(local_dir(), QStringLiteral("ffmpeg"), banner_script("ffmpeg version local"));
    write_script(local_dir(), QStringLiteral("ffprobe"), banner_script("ffprobe version local"));
    EXPECT_EQ(app_paths::get_ffmpeg_path(), on_path);
    // ...until a base folder is registered, which empties the cache.
    app_paths::set_base_dir(_resource_dir);
    // The folder registered is the same one as before, so it is the call itself that empties the
    // cache, not a change of folder.
    EXPECT_EQ(app_paths::get_ffmpeg_path(), local_dir() + QStringLiteral("/ffmpeg"));
}

TEST_F(FfmpegDiscovery, ChangedExecutableIsProbedAgain)
{
    write_script(_path_dir, QStringLiteral("ffprobe"), banner_script("ffprobe version 1"));
    const QString ffmpeg = write_script(_path_dir, QStringLiteral("ffmpeg"), banner_script("ffmpeg version 1"));
    // This first success is what gets remembered. The two checks that follow must turn false
    // without any call that clears the memory, so the answer has to depend on the present state of
    // the files.
    EXPECT_TRUE(app_paths::is_ffmpeg_available());
    // A broken replacement must not be hidden by the remembered answer.
    write_script(_path_dir, QStringLiteral("ffmpeg"), "echo broken\n");
    EXPECT_FALSE(app_paths::is_ffmpeg_available());
    // Removal is the other way a remembered pair goes stale: there is no file left to probe,
    // rather than a changed one.
    QFile::remove(ffmpeg);
    EXPECT_FALSE(app_paths::is_ffmpeg_available());
}

TEST_F(FfmpegDiscovery, ErrorMessageNamesBothLocalPathsAndTheRightHint)
{
    // Both messages end in this same tail, and only the hint before it changes. The two local
    // paths are named whether or not files exist there.
    const QString expected_tail =
        QStringLiteral("\n  ") + local_dir() + QStringLiteral("/ffmpeg\n  ") + local_dir()
        + QStringLiteral("/ffprobe\n\nBoth ffmpeg and ffprobe are required for audio extraction, video merging, "
                         "thumbnails, and compression.");
    EXPECT_EQ(app_paths::ffmpeg_error_message(),
              QStringLiteral("FFmpeg was not found or is not working.\n\nInstall FFmpeg and add it to your system "
                             "PATH, or place bundled binaries here:")
                  + expected_tail);

    // A local ffmpeg that prints nothing counts as broken.
    write_script(local_dir(), QStringLiteral("ffmpeg"), "exit 0\n");
    // This ffprobe works, so one broken program in the local folder is enough to change the hint
    // from installing FFmpeg to replacing the files.
    write_script(local_dir(), QStringLiteral("ffprobe"), banner_script("ffprobe version 1"));
    EXPECT_EQ(app_paths::ffmpeg_error_message(),
              QStringLiteral("FFmpeg was not found or is not working.\n\nFFmpeg files were found but could not be "
                             "executed. Replace them with a complete Windows build.")
                  + expected_tail);
    try {
        app_paths::require_ffmpeg();
        FAIL() << "require_ffmpeg accepted a broken pair";
    } catch (const std::runtime_error& error) {
        // The exception must carry the same text that ffmpeg_error_message() gives at this moment,
        // including the hint chosen for the broken local pair.
        EXPECT_EQ(QString::fromStdString(error.what()), app_paths::ffmpeg_error_message());
    }
}

} // namespace
} // namespace korvane
