/*
 * Checks how a piece of text or a file path becomes something the player can open. The fixture
 * writes two small files into a temporary folder, and tables of cases then cover plausibility,
 * local lookup, the choice of a source, error wording and libVLC locations. The choice of a source
 * runs with a fake resolver that records its calls, so a case can also show that resolving was
 * skipped. Expected local paths go through path_utils, because the folder is only known at run
 * time.
 */
#include "fixtures/test_environment.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/media/media_source_rules.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QUrl>

#include <stdexcept>

namespace korvane {
namespace {

using namespace media_source;

// Prepares a folder and two files before each TEST_F. `file` has a space, non-ASCII letters and a
// "#", which read differently in a path and in a URL; `plain` has none of them, so it can pass
// where spaces count against a name.
class MediaSourceRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test::make_temp_dir(QStringLiteral("sources"));
        file = test::write_file(QDir(folder).filePath(QStringLiteral("Ünïcode song #1.mp3")), "ID3");
        plain = test::write_file(QDir(folder).filePath(QStringLiteral("plain.mp3")), "ID3");
    }

    QString folder;
    QString file;
    QString plain;
};

TEST_F(MediaSourceRulesTest, PlausibleMediaTexts)
{
    struct Case {
        QString text;
        bool plausible;
    };
    const Case cases[] = {
        {QStringLiteral("abc"), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("Error: something broke"), false},
        {QStringLiteral("error 42 at https://x.example"), false},
        {QStringLiteral("DirectShowPlayerService::doRender: Unresolved error code 0x80040266"), false},
        {QStringLiteral("my song.mp3"), false},
        {QStringLiteral("https://www.youtube.com/watch?v=abcDEF12345"), true},
        {QStringLiteral("  http://127.0.0.1:8000/a.mp4  "), true},
        {QStringLiteral("http://"), false},
        {QStringLiteral("file:///home/me/My Music/song.mp3"), true},
        {QStringLiteral("C:\\Music\\song.mp3"), true},
        {QStringLiteral("C:/Music/song.mp3"), true},
        {QStringLiteral("\\\\server\\share\\song.mp3"), true},
        {QStringLiteral("ftp://host/x.mp3"), false},
        {QStringLiteral("no-such-file.mp3"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_plausible_media_url(c.text), c.plausible) << c.text.toStdString();
    // A text that is plausible only because it exists on disk, and spaces in such a name
    // still count against it unless given as a file: URL.
    EXPECT_TRUE(is_plausible_media_url(plain));
    EXPECT_FALSE(is_plausible_media_url(file));
    EXPECT_TRUE(is_plausible_media_url(folder));
}

TEST_F(MediaSourceRulesTest, LocalFileResolution)
{
    // A null path is not found and carries no message, which tells "nothing was given" apart from
    // a path that was given but leads nowhere.
    EXPECT_FALSE(resolve_local_file(QString()).found);
    EXPECT_TRUE(resolve_local_file(QString()).message.isEmpty());

    const LocalFile found = resolve_local_file(file);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.path, path_utils::normalize_path_for_storage(file));

    const QString missing = QDir(folder).filePath(QStringLiteral("gone.mp3"));
    const LocalFile lost = resolve_local_file(missing);
    // A failed lookup leaves the path unset and puts the normalized form of the path in its
    // message, on a second line.
    EXPECT_FALSE(lost.found);
    EXPECT_FALSE(lost.path);
    EXPECT_EQ(lost.message, QStringLiteral("File not found:\n") + path_utils::normalize_path_for_storage(missing));

    // A folder is not a playable file.
    EXPECT_FALSE(resolve_local_file(folder).found);
}

TEST_F(MediaSourceRulesTest, SourceChoice)
{
    QStringList resolver_calls;
    // Stands in for the real resolver. The call is recorded before the throw, so a failing
    // resolution still counts as one call.
    const StreamResolver resolver = [&resolver_calls](const QString& url, bool audio_only) {
        resolver_calls.append(url + (audio_only ? QStringLiteral(" audio") : QStringLiteral(" video")));
        if (url.contains(QLatin1String("broken")))
            throw std::runtime_error("HTTP Error 404: Not Found");
        return QStringLiteral("https://cdn.example/stream.m4a");
    };
    const QString page = QStringLiteral("https://media.example/watch/1");
    const QString missing = QDir(folder).filePath(QStringLiteral("gone.mp3"));
    const QString file_url = QUrl::fromLocalFile(file).toString();
    const QString stored = path_utils::normalize_path_for_storage(file);
    const QString stream = QStringLiteral("https://cdn.example/stream.m4a");
    struct Case {
        const char* name;
        QString url;
        QString filepath;
        bool prefer_local;
        PlaybackSource expected;
        int resolver_calls;
    };
    // The last number is how often the resolver must be asked. With prefer_local set and the file
    // gone, the page URL is resolved instead, giving one call and the stream; without a URL there
    // is nothing to fall back on, so the file's own message comes out. Local files and refused
    // texts must end at zero calls.
    const Case cases[] = {
        {"offline with its file", page, file, true, {true, QString(), stored}, 0},
        {"offline whose file is gone streams", page, missing, true, {true, QString(), stream}, 1},
        {"gone file without a URL",
         QString(),
         missing,
         true,
         {false, QStringLiteral("File not found:\n") + path_utils::normalize_path_for_storage(missing), QString()},
         0},
        {"online ignores the file", page, file, false, {true, QString(), stream}, 1},
        {"URL naming an existing file",
         plain,
         QString(),
         false,
         {true, QString(), path_utils::normalize_path_for_storage(plain)},
         0},
        {"file URL with spaces and #", file_url, QString(), false, {true, QString(), stored}, 0},
        {"file URL of a missing file",
         QUrl::fromLocalFile(missing).toString(),
         QString(),
         false,
         {false, QStringLiteral("Media source is not available."), QString()},
         0},
        {"not plausible",
         QStringLiteral("Error: 42"),
         QString(),
         false,
         {false, QStringLiteral("Invalid or unsupported media URL."), QString()},
         0},
        {"resolver failure on its own line",
         QStringLiteral("https://media.example/broken"),
         QString(),
         false,
         {false, QStringLiteral("Could not resolve stream:\nHTTP Error 404: Not Found"), QString()},
         1},
        {"drive path that is not here",
         QStringLiteral("C:/Music/x.mp3"),
         QString(),
         false,
         {false, QStringLiteral("Media source is not available."), QString()},
         0},
    };
    for (const Case& c : cases) {
        // The list is shared by all cases, so it is emptied first to make the size below the count
        // for this case alone.
        resolver_calls.clear();
        const PlaybackSource got = resolve_playback_source(c.url, c.filepath, true, c.prefer_local, resolver);
        EXPECT_EQ(got.ok, c.expected.ok) << c.name;
        EXPECT_EQ(got.message, c.expected.message) << c.name;
        EXPECT_EQ(got.source, c.expected.source) << c.name;
        EXPECT_EQ(resolver_calls.size(), c.resolver_calls) << c.name;
    }
    resolver_calls.clear();
    // Here the third argument is false and must reach the resolver as audio_only. Comparing the
    // whole list also shows that the page URL arrives unchanged and only once.
    resolve_playback_source(page, QString(), false, false, resolver);
    EXPECT_EQ(resolver_calls, QStringList{page + QStringLiteral(" video")});
}

// Needs no files, so it is a plain TEST. Its suite name differs from the fixture's because
// GoogleTest does not allow TEST and TEST_F to share one suite.
TEST(MediaSourceRules, PlayerErrorTexts)
{
    // Blank details, null or only white space, give the bare sentence. The DirectShow text is
    // replaced by advice, and other details are trimmed and shown on a second line.
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("Playback failed.")},
        {QStringLiteral("  \n "), QStringLiteral("Playback failed.")},
        {QStringLiteral("DirectShowPlayerService::doRender: Unresolved error code 0x80040266"),
         QStringLiteral("Playback failed. The media format may not be supported.\n"
                        "Try Audio Only mode or download the file in Offline Playlist.")},
        {QStringLiteral(" VLC playback error. "), QStringLiteral("Playback failed:\nVLC playback error.")},
    };
    for (const auto& [detail, text] : cases)
        EXPECT_EQ(format_player_error(detail), text) << detail.toStdString();
}

TEST_F(MediaSourceRulesTest, MediaLocationForms)
{
    const QString stored = path_utils::normalize_path_for_storage(file);
    // Built from the stored path, since the plain, padded and URL forms of the same file below
    // must all come out as this one location.
    const QString expected_file_mrl = path_utils::file_uri_text(stored);
    // The name's space, "#" and non-ASCII letters are percent-encoded, so libVLC cannot
    // read the "#" as the start of a fragment.
    EXPECT_TRUE(expected_file_mrl.endsWith(QStringLiteral("/%C3%9Cn%C3%AFcode%20song%20%231.mp3")))
        << expected_file_mrl.toStdString();
    // A web URL is only trimmed: its inner space and "#t" stay as they are, because there the "#"
    // does start a fragment. A local path is encoded whether or not the file exists, as "/no/such
    // dir/#x.mp3" shows.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral(" https://cdn.example/a b?x=1#t "), QStringLiteral("https://cdn.example/a b?x=1#t")},
        {file, expected_file_mrl},
        {QStringLiteral("  ") + file + QStringLiteral("  "), expected_file_mrl},
        {QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded), expected_file_mrl},
        {QStringLiteral("/no/such dir/#x.mp3"), QStringLiteral("file:///no/such%20dir/%23x.mp3")},
    };
    for (const auto& [source, mrl] : cases)
        EXPECT_EQ(to_vlc_mrl(source), mrl) << source.toStdString();
    EXPECT_THROW(to_vlc_mrl(QStringLiteral("   ")), std::invalid_argument);
    // EXPECT_THROW checks only the type, so a null source is tried separately to compare the text
    // of the exception.
    try {
        to_vlc_mrl(QString());
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Empty media source.");
    }
}

// The platform is passed in as a flag, so Windows and other path rules are both tested on
// whichever system runs the tests.
TEST(MediaSourceRules, FileUrlsToLocalPaths)
{
    struct Case {
        const char* url;
        bool windows;
        const char* path;
    };
    // The same drive URL loses its leading slash only under Windows rules. A host becomes the
    // start of a share path, the scheme is matched in either case, and a URL that is not a file
    // URL gives an empty path. Escapes are decoded as UTF-8: "%C3%BC%23" becomes "ü#".
    const Case cases[] = {
        {"file:///C:/Music/a%20b.mp3", true, "C:/Music/a b.mp3"},
        {"file:///C:/Music/a%20b.mp3", false, "/C:/Music/a b.mp3"},
        {"file:///home/me/%C3%BC%23.mp3", false, "/home/me/ü#.mp3"},
        {"FILE:///tmp/x.mp3", false, "/tmp/x.mp3"},
        {"file://server/share/x.mp3", true, "//server/share/x.mp3"},
        {"https://x.example/a.mp3", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_url_to_local_path(QString::fromUtf8(c.url), c.windows), QString::fromUtf8(c.path))
            << c.url << " windows=" << c.windows;
    }
}

} // namespace
} // namespace korvane
