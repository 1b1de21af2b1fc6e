/*
 * Checks how a finished download is traced to its file on disk from three inputs: the metadata
 * record, the prepared path and the download folder. Most tests share a fixture that fills a
 * temporary folder with files of chosen size and age, because size, extension and time separate a
 * real result from a leftover. They call the resolver directly where a file should be found, and
 * mostly through a helper that turns its exception into text where none should. The last two tests
 * cover validity by media type and reading a video ID from an address.
 */
#include "fixtures/test_environment.h"
#include "infrastructure/ytdlp/output_resolver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane {
namespace {

using nlohmann::json;
using output_resolver::OutputNotFoundError;
using output_resolver::resolve_downloaded_file;

// A small folder of download leftovers: each file is named, given content (empty for the
// 0-byte leftovers the engine leaves behind) and an age in seconds.
class OutputFolder : public ::testing::Test {
protected:
    // The canonical form has symbolic links resolved, so paths built from _dir can be compared as
    // plain strings with the resolver's results even where the temporary folder is itself a link.
    void SetUp() override { _dir = QFileInfo(test::make_temp_dir(QStringLiteral("downloads"))).canonicalFilePath(); }

    QString path(const QString& name) const { return _dir + QLatin1Char('/') + name; }

    // An age of 0 keeps the time of writing; 60 moves the modification time a minute back. No
    // other file time is set here, and the test with a start time depends on that. ReadWrite opens
    // the file without cutting off its content.
    QString file(const QString& name, const QByteArray& content = QByteArrayLiteral("media"), int age_seconds = 0)
    {
        const QString written = test::write_file(path(name), content);
        if (age_seconds != 0) {
            QFile handle(written);
            EXPECT_TRUE(handle.open(QIODevice::ReadWrite));
            EXPECT_TRUE(handle.setFileTime(QDateTime::currentDateTime().addSecs(-age_seconds),
                                           QFileDevice::FileModificationTime));
        }
        return written;
    }

    // Turns the expected exception into its text so that a test can check the wording. If a file
    // is found after all, the test is marked as failed and an empty string is returned, so the
    // caller's own checks still run.
    QString failure_text(const json& info, const QString& prepared, MediaDownloadType type,
                         const std::optional<QDateTime>& since = std::nullopt)
    {
        try {
            const QString found = resolve_downloaded_file(info, _dir, prepared, type, since);
            ADD_FAILURE() << "resolved unexpectedly to " << found.toStdString();
        } catch (const OutputNotFoundError& error) {
            return error.text();
        }
        return QString();
    }

    QString _dir;
};

// The first two cases fix the order: requested_downloads goes before the record's filepath, and
// that before the prepared path. The last three show that an ID or a piece of the title beats the
// newest file in the folder.
TEST_F(OutputFolder, FirstValidCandidateWinsInSearchOrder)
{
    // Each case has a folder of its own inside the fixture's folder.
    const auto in = [this](const char* folder, const char* name) {
        return path(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromUtf8(name));
    };
    struct Case {
        const char* folder;
        QStringList files;
        json info;
        QString prepared;
        QString expected;
    };
    // In the first case gone.mp4 is listed but not made, so the search has to pass over it and
    // take second.mp4, although merged.mp4 and prepared.mp4 exist too. In title-token the file
    // name and the title agree for 46 characters and then part at "chars" and "characters", so
    // only a shortened title can match.
    const Case cases[] = {
        {"requested-first",
         {QStringLiteral("second.mp4"), QStringLiteral("merged.mp4"), QStringLiteral("prepared.mp4")},
         {{"requested_downloads", json::array({{{"filepath", in("requested-first", "gone.mp4").toStdString()}},
                                               {{"filepath", in("requested-first", "second.mp4").toStdString()}}})},
          {"filepath", in("requested-first", "merged.mp4").toStdString()}},
         in("requested-first", "prepared.mp4"),
         QStringLiteral("second.mp4")},
        {"merged-before-prepared",
         {QStringLiteral("merged.mkv"), QStringLiteral("prepared.mp4")},
         {{"filepath", in("merged-before-prepared", "merged.mkv").toStdString()}},
         in("merged-before-prepared", "prepared.mp4"),
         QStringLiteral("merged.mkv")},
        {"merged-into-webm",
         {QStringLiteral("clip [abc].webm")},
         json::object(),
         in("merged-into-webm", "clip [abc].mp4"),
         QStringLiteral("clip [abc].webm")},
        {"prepared-elsewhere",
         {QStringLiteral("clip.m4a")},
         json::object(),
         QStringLiteral("/nonexistent/place/clip.webm"),
         QStringLiteral("clip.m4a")},
        {"found-by-id",
         {QStringLiteral("a xyz123 leftover.mp4"), QStringLiteral("b renamed xyz123.mkv"),
          QStringLiteral("newest.mp4")},
         {{"id", "xyz123"}},
         in("found-by-id", "other.mp4"),
         QStringLiteral("b renamed xyz123.mkv")},
        {"id-from-watch-url",
         {QStringLiteral("song [Qw9].opus"), QStringLiteral("newest.mp4")},
         {{"webpage_url", "https://www.youtube.com/watch?v=Qw9&t=3"}},
         QString(),
         QStringLiteral("song [Qw9].opus")},
        {"title-token",
         {QStringLiteral("A title: that runs on and on beyond forty chars - cut.mp4"), QStringLiteral("newest.mp4")},
         {{"title", "A title: that runs on and on beyond forty characters in all"}},
         QString(),
         QStringLiteral("A title: that runs on and on beyond forty chars - cut.mp4")},
    };
    for (const Case& c : cases) {
        const QString folder = path(QString::fromUtf8(c.folder));
        for (const QString& name : c.files) {
            // The word leftover in a name makes the file 0 bytes long. In found-by-id that file
            // also carries the ID and comes first by name, so the search must check size before it
            // accepts a match.
            const bool leftover = name.contains(QLatin1String("leftover"));
            // "newest.mp4" would win the fallback; it must lose to any real candidate.
            file(QString::fromUtf8(c.folder) + QLatin1Char('/') + name,
                 leftover ? QByteArray() : QByteArrayLiteral("media"), name == QLatin1String("newest.mp4") ? 0 : 60);
        }
        EXPECT_EQ(resolve_downloaded_file(c.info, folder, c.prepared, MediaDownloadType::VIDEO),
                  QString(folder + QLatin1Char('/') + c.expected))
            << c.folder;
    }
}

TEST_F(OutputFolder, AudioAcceptsOnlyAudioExtensions)
{
    // The name matches both the ID and the prepared path up to its extension, so only the media
    // type can rule this file out for audio.
    file(QStringLiteral("song [id1].mkv"));
    const json info{{"id", "id1"}};
    const QString text = failure_text(info, path(QStringLiteral("song [id1].mp3")), MediaDownloadType::AUDIO);
    EXPECT_TRUE(text.startsWith(QLatin1String("Download finished but output file was not found.\n")))
        << text.toStdString();

    // The same folder is fine for a video, and an audio file is found by the fallback.
    EXPECT_EQ(resolve_downloaded_file(info, _dir, QString(), MediaDownloadType::VIDEO),
              path(QStringLiteral("song [id1].mkv")));
    // At 600 seconds the ogg is older than the mkv, so it can win only because the mkv is no
    // candidate for audio.
    file(QStringLiteral("unrelated.ogg"), QByteArrayLiteral("media"), 600);
    EXPECT_EQ(resolve_downloaded_file(info, _dir, path(QStringLiteral("song [id1].mp3")), MediaDownloadType::AUDIO),
              path(QStringLiteral("unrelated.ogg")));
}

// Neither the record nor the prepared path leads to a file here, so age decides among the valid
// ones: recent.webm at 60 seconds beats old.mp4 at 3600. The files aged 1 second are newer still
// and must lose on size or extension.
TEST_F(OutputFolder, NewestValidFileIsTheLastResort)
{
    file(QStringLiteral("old.mp4"), QByteArrayLiteral("media"), 3600);
    file(QStringLiteral("recent.webm"), QByteArrayLiteral("media"), 60);
    file(QStringLiteral("empty.mp4"), QByteArray(), 1);
    file(QStringLiteral("notes.txt"), QByteArrayLiteral("text"), 1);
    file(QStringLiteral("clip.en.vtt"), QByteArrayLiteral("WEBVTT"), 1);
    // A folder can carry a media extension too. Made last, it would be the newest entry if folders
    // counted.
    QDir(_dir).mkdir(QStringLiteral("folder.mp4"));
    const json info{{"id", "nomatch"}, {"title", "Nothing like it"}};
    EXPECT_EQ(resolve_downloaded_file(info, _dir, path(QStringLiteral("missing.mp4")), MediaDownloadType::VIDEO),
              path(QStringLiteral("recent.webm")));
}

// Looks up one file against three limits: a start just before it was written, a start 30 seconds
// ahead and no start at all. Its modification time lies a day (86400 seconds) back, so a limit
// that looked at that time alone would refuse it in the first lookup.
TEST_F(OutputFolder, FallbackNeverTakesAFileWrittenBeforeTheDownloadStarted)
{
    const QDateTime started = QDateTime::currentDateTime();
    // The engine may stamp a fresh file with the server's old modification time; it was
    // still written after the start, so it is taken.
    file(QStringLiteral("fresh.mp4"), QByteArrayLiteral("media"), 86400);
    EXPECT_EQ(resolve_downloaded_file(json::object(), _dir, QString(), MediaDownloadType::VIDEO, started.addSecs(-1)),
              path(QStringLiteral("fresh.mp4")));

    // Everything in the folder predates a download that started later: nothing is taken,
    // where the plain fallback would hand over the earlier file.
    const QString text =
        failure_text(json::object(), QString(), MediaDownloadType::VIDEO, QDateTime::currentDateTime().addSecs(30));
    EXPECT_TRUE(text.startsWith(QLatin1String("Download finished but output file was not found.")))
        << text.toStdString();
    EXPECT_EQ(resolve_downloaded_file(json::object(), _dir, QString(), MediaDownloadType::VIDEO),
              path(QStringLiteral("fresh.mp4")));
}

TEST_F(OutputFolder, FailureTextNamesWhatWasSearched)
{
    // When names differ only in case the first spelling is kept, so the list opens with a.mp4,
    // B.mp4, merged.mp4 and the prepared path. That leaves 8 - 4 = 4 places for variants of the
    // prepared path.
    const json info{
        {"requested_downloads",
         json::array({{{"filepath", "/gone/a.mp4"}}, {{"filepath", "/gone/B.mp4"}}, {{"filepath", "/gone/b.MP4"}}})},
        {"filepath", "/gone/merged.mp4"},
    };
    const QString prepared = QStringLiteral("/gone/prepared [x1].mp4");
    const QString text = failure_text(info, prepared, MediaDownloadType::VIDEO);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // A fatal check, because the indexed reads below would run past the end of a shorter list.
    ASSERT_EQ(lines.size(), 5) << text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Download finished but output file was not found."));
    EXPECT_EQ(lines[1], QStringLiteral("Output directory: ") + _dir);
    EXPECT_EQ(lines[2], QStringLiteral("Prepared path: /gone/prepared [x1].mp4"));
    // The prepared name holds [x1], yet the ID is reported as unknown: a file name is not used as
    // a source for it.
    EXPECT_EQ(lines[3], QStringLiteral("Video ID: unknown"));
    ASSERT_TRUE(lines[4].startsWith(QLatin1String("Searched: ")));
    const QStringList searched = lines[4].mid(10).split(QStringLiteral(", "));
    // Eight at most; B.mp4 and b.MP4 differ only in case and count once.
    ASSERT_EQ(searched.size(), 8);
    EXPECT_EQ(searched.mid(0, 4), (QStringList{QStringLiteral("/gone/a.mp4"), QStringLiteral("/gone/B.mp4"),
                                               QStringLiteral("/gone/merged.mp4"), prepared}));
    for (const QString& variant : searched.mid(4)) {
        EXPECT_TRUE(variant.startsWith(QLatin1String("/gone/prepared [x1].")) || variant.startsWith(_dir))
            << variant.toStdString();
        EXPECT_EQ(searched.count(variant), 1) << variant.toStdString();
    }

    // With an ID but no paths, the labels stay and their values are left empty, so the text keeps
    // its five lines.
    const QString with_id = failure_text({{"id", "x1"}}, QString(), MediaDownloadType::VIDEO);
    EXPECT_EQ(with_id, QStringLiteral("Download finished but output file was not found.\nOutput directory: ") + _dir
                           + QStringLiteral("\nPrepared path: \nVideo ID: x1\nSearched: "));
}

// The ID and title searches have no folder to list here. That must end in the same exception type
// as a search without a match, not in a file system error.
TEST_F(OutputFolder, MissingFolderFailsWithItsName)
{
    const QString missing = _dir + QStringLiteral("/not-made");
    try {
        resolve_downloaded_file({{"id", "abc"}, {"title", "T"}}, missing, QString(), MediaDownloadType::VIDEO);
        ADD_FAILURE() << "no failure";
    } catch (const OutputNotFoundError& error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("\nOutput directory: ") + missing + QLatin1Char('\n')));
        EXPECT_TRUE(error.text().contains(QLatin1String("\nVideo ID: abc\n")));
    }
}

TEST_F(OutputFolder, ResultIsInStorageForm)
{
    file(QStringLiteral("clip.mp4"));
    const QString roundabout = _dir + QStringLiteral("/./sub/../");
    // On POSIX systems sub/../ can be followed only while sub exists, so the roundabout path needs
    // this folder to lead to clip.mp4.
    QDir(_dir).mkdir(QStringLiteral("sub"));
    const QString found =
        resolve_downloaded_file({{"filepath", QString(roundabout + QStringLiteral("clip.mp4")).toStdString()}},
                                roundabout, QString(), MediaDownloadType::VIDEO);
    EXPECT_EQ(found, path(QStringLiteral("clip.mp4")));
}

// A valid output is a regular file with at least one byte and an extension that fits the media
// type. Clip.MP4 shows that case is ignored, and the file named just mp4 that a whole name does
// not pass for an extension. webm counts for both types, mkv for video only.
TEST(ValidOutput, SizeAndExtensionByMediaType)
{
    const QString dir = test::make_temp_dir(QStringLiteral("valid"));
    const QString video = test::write_file(dir + QStringLiteral("/Clip.MP4"), "v");
    const QString webm = test::write_file(dir + QStringLiteral("/a.webm"), "a");
    const QString mkv = test::write_file(dir + QStringLiteral("/a.mkv"), "v");
    const QString empty = test::write_file(dir + QStringLiteral("/empty.mp3"), QByteArray());
    const QString subtitle = test::write_file(dir + QStringLiteral("/a.srt"), "1");
    const QString no_extension = test::write_file(dir + QStringLiteral("/mp4"), "v");
    QDir(dir).mkdir(QStringLiteral("folder.mp4"));
    struct Case {
        QString path;
        bool video;
        bool audio;
    };
    const Case cases[] = {
        {video, true, false},
        {webm, true, true},
        {mkv, true, false},
        {empty, false, false},
        {subtitle, false, false},
        {no_extension, false, false},
        {dir + QStringLiteral("/folder.mp4"), false, false},
        {dir + QStringLiteral("/none.mp4"), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(output_resolver::is_valid_output(c.path, MediaDownloadType::VIDEO), c.video) << c.path.toStdString();
        EXPECT_EQ(output_resolver::is_valid_output(c.path, MediaDownloadType::AUDIO), c.audio) << c.path.toStdString();
    }
}

// In a watch address the ID is the value of v up to the next & or #; in a short link it is the
// first piece of the path. For abc123/?si=x/y, taking the text after the last slash would give y,
// so the query has to be cut off first.
TEST(YoutubeId, WatchPagesAndShortLinks)
{
    struct Case {
        const char* url;
        const char* id;
    };
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=abc123&list=PL1", "abc123"},
        {"https://www.youtube.com/watch?v=abc123", "abc123"},
        {"https://m.youtube.com/watch?v=&x=1", ""},
        {"https://youtu.be/abc123?t=10", "abc123"},
        {"https://youtu.be/abc123", "abc123"},
        {"https://youtu.be/abc123/?si=x/y", "abc123"},
        {"https://www.youtube.com/watch?v=abc123#t=10", "abc123"},
        {"https://www.youtube.com/playlist?list=PL1", ""},
        {"https://example.com/video/abc123", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(output_resolver::extract_youtube_video_id(QString::fromUtf8(c.url)), QString::fromUtf8(c.id))
            << c.url;
    }
}

} // namespace
} // namespace korvane
