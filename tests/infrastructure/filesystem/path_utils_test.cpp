#include "domain/byte_size.h"
#include "fixtures/read_only_folder.h"
#include "fixtures/test_environment.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/platform/platform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QUuid>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace korvane {
namespace {

using path_utils::CheckResult;
using test::folder_entries;
using test::ReadOnlyFolder;
using test::running_as_root;

QString read_all(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(file.readAll());
}

QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

::testing::AssertionResult failed_with(const CheckResult& result, const QString& message)
{
    if (result.ok)
        return ::testing::AssertionFailure() << "succeeded; expected \"" << message.toStdString() << '"';
    if (result.message != message)
        return ::testing::AssertionFailure()
               << "message \"" << result.message.toStdString() << "\", expected \"" << message.toStdString() << '"';
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult succeeded(const CheckResult& result)
{
    if (!result.ok || !result.message.isEmpty())
        return ::testing::AssertionFailure() << "failed: \"" << result.message.toStdString() << '"';
    return ::testing::AssertionSuccess();
}

// --- Windows path text --------------------------------------------------------------

struct LongPathCase {
    const char16_t* windows_path;
    const char16_t* long_form;
};

void PrintTo(const LongPathCase& c, std::ostream* out) { *out << QString::fromUtf16(c.windows_path).toStdString(); }

class PathUtilsWindowsLongPath : public ::testing::TestWithParam<LongPathCase> {};

TEST_P(PathUtilsWindowsLongPath, AddsThePrefixAndComesBack)
{
    const QString path = QString::fromUtf16(GetParam().windows_path);
    const QString long_form = QString::fromUtf16(GetParam().long_form);
    EXPECT_EQ(path_utils::windows_long_path_text(path), long_form);
    // Coming back gives the backslash form of the original, whatever slashes it had.
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!native.startsWith(QStringLiteral("\\\\?\\"))) {
        EXPECT_EQ(path_utils::windows_from_long_path_text(long_form), native);
    }
}

INSTANTIATE_TEST_SUITE_P(PathUtils, PathUtilsWindowsLongPath,
                         ::testing::Values(LongPathCase{u"C:\\Users\\a.mp4", u"\\\\?\\C:\\Users\\a.mp4"},
                                           LongPathCase{u"C:/Users/My Videos/a.mp4",
                                                        u"\\\\?\\C:\\Users\\My Videos\\a.mp4"},
                                           LongPathCase{u"D:\\", u"\\\\?\\D:\\"},
                                           LongPathCase{u"\\\\server\\share\\a", u"\\\\?\\UNC\\server\\share\\a"},
                                           LongPathCase{u"//server/share/a", u"\\\\?\\UNC\\server\\share\\a"},
                                           LongPathCase{u"\\\\?\\C:\\already", u"\\\\?\\C:\\already"},
                                           LongPathCase{u"\\\\?\\UNC\\server\\share", u"\\\\?\\UNC\\server\\share"}));

struct FromLongCase {
    const char16_t* text;
    const char16_t* expected;
};

void PrintTo(const FromLongCase& c, std::ostream* out) { *out << QString::fromUtf16(c.text).toStdString(); }

class PathUtilsWindowsFromLongPath : public ::testing::TestWithParam<FromLongCase> {};

TEST_P(PathUtilsWindowsFromLongPath, StripsOnlyTheExtendedPrefix)
{
    EXPECT_EQ(path_utils::windows_from_long_path_text(QString::fromUtf16(GetParam().text)),
              QString::fromUtf16(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(PathUtils, PathUtilsWindowsFromLongPath,
                         ::testing::Values(FromLongCase{u"  \\\\?\\C:\\x.mp4\t\n", u"C:\\x.mp4"},
                                           FromLongCase{u"\\\\?\\UNC\\server\\share\\a", u"\\\\server\\share\\a"},
                                           // "UNC" only counts with its backslash.
                                           FromLongCase{u"\\\\?\\UNCLE\\x", u"UNCLE\\x"},
                                           FromLongCase{u"\\\\server\\share", u"\\\\server\\share"},
                                           FromLongCase{u" C:\\plain ", u"C:\\plain"},
                                           // The prefix is only removed at the start.
                                           FromLongCase{u"C:\\a\\\\?\\b", u"C:\\a\\\\?\\b"}));

// --- File URIs ----------------------------------------------------------------------

struct UriCase {
    const char16_t* path;
    const char* uri;
};

void PrintTo(const UriCase& c, std::ostream* out) { *out << QString::fromUtf16(c.path).toStdString(); }

class PathUtilsFileUri : public ::testing::TestWithParam<UriCase> {};

TEST_P(PathUtilsFileUri, EncodesEveryByteButTheUnreservedOnes)
{
    EXPECT_EQ(path_utils::file_uri_text(QString::fromUtf16(GetParam().path)), QString::fromLatin1(GetParam().uri));
}

INSTANTIATE_TEST_SUITE_P(PathUtils, PathUtilsFileUri,
                         ::testing::Values(UriCase{u"C:\\Users\\a.mp4", "file:///C:/Users/a.mp4"},
                                           UriCase{u"c:/My Videos/\u00fc.mkv", "file:///c:/My%20Videos/%C3%BC.mkv"},
                                           UriCase{u"\\\\server\\share\\a b.mp4", "file://server/share/a%20b.mp4"},
                                           UriCase{u"//server/share/x.mp4", "file://server/share/x.mp4"},
                                           UriCase{u"/home/u/a b.mp4", "file:///home/u/a%20b.mp4"},
                                           UriCase{u"/srv/keep_this-1.0~x", "file:///srv/keep_this-1.0~x"},
                                           UriCase{
                                               u"/srv/#?%+=&;,@:[]'!$()*",
                                               "file:///srv/%23%3F%25%2B%3D%26%3B%2C%40%3A%5B%5D%27%21%24%28%29%2A"},
                                           // On POSIX a backslash is part of a name, not a separator.
                                           UriCase{u"/srv/a\\b", "file:///srv/a%5Cb"},
                                           UriCase{u"/\u00ff/\U0001F600", "file:///%C3%BF/%F0%9F%98%80"}));

TEST(PathUtilsFileUriErrors, RelativePathsHaveNoUri)
{
    for (const QString& path :
         {QStringLiteral("video.mp4"), QStringLiteral("C:"), QStringLiteral("C:video.mp4"), QStringLiteral("")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_THROW(path_utils::file_uri_text(path), std::invalid_argument);
    }
}

// --- Path forms on this system ------------------------------------------------------

// Restores the process's current folder when a test that changed it ends.
class ScopedCurrentDir final {
public:
    explicit ScopedCurrentDir(const QString& path) : _saved(QDir::currentPath()) { QDir::setCurrent(path); }
    ~ScopedCurrentDir() { QDir::setCurrent(_saved); }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    QString _saved;
};

class PathUtilsPathForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(platform::is_windows());
        real = canonical(test::make_temp_dir(QStringLiteral("real")));
        link = test::make_temp_dir(QStringLiteral("links")) + QStringLiteral("/to-real");
        ASSERT_TRUE(QFile::link(real, link));
        file = test::write_file(real + QStringLiteral("/My Clip #1.mp4"), "video");
    }

    QString real;
    QString link;
    QString file;
};

TEST_F(PathUtilsPathForms, LongFormIsUnchangedHere)
{
    for (const QString& path :
         {QStringLiteral("relative/clip.mp4"), QString(link + QStringLiteral("/../x")), QString()}) {
        EXPECT_EQ(path_utils::to_long_path(path), path);
        EXPECT_EQ(path_utils::path_for_subprocess(path), path);
    }
}

TEST_F(PathUtilsPathForms, FromLongPathTrimsStripsAndResolvesLinks)
{
    const QString expected = real + QStringLiteral("/My Clip #1.mp4");
    EXPECT_EQ(path_utils::from_long_path(QStringLiteral("  \\\\?\\") + link + QStringLiteral("/My Clip #1.mp4\n")),
              expected);
    EXPECT_EQ(path_utils::normalize_path_for_storage(link + QStringLiteral("/./My Clip #1.mp4")), expected);
}

TEST_F(PathUtilsPathForms, MissingTailKeepsItsNameBelowTheResolvedFolder)
{
    // An output that does not exist yet must get the same text it will have once written.
    EXPECT_EQ(path_utils::normalize_path_for_storage(link + QStringLiteral("/new/../later/out.mp4")),
              real + QStringLiteral("/later/out.mp4"));
}

TEST_F(PathUtilsPathForms, RelativePathsResolveAgainstTheCurrentFolder)
{
    const ScopedCurrentDir cwd(link);
    EXPECT_EQ(path_utils::normalize_path_for_storage(QStringLiteral("My Clip #1.mp4")),
              real + QStringLiteral("/My Clip #1.mp4"));
    EXPECT_EQ(path_utils::normalize_path_for_storage(QString()), real);
}

TEST_F(PathUtilsPathForms, PlayerUriIsOfTheResolvedPath)
{
    // The temporary folders are named with letters, digits and hyphens only, so their text
    // needs no escaping and the expectation can be written out.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9/_.~-]+$")).match(real).hasMatch()) << real.toStdString();
    const ScopedCurrentDir cwd(link);
    EXPECT_EQ(path_utils::path_to_vlc_mrl(QStringLiteral("My Clip #1.mp4")),
              QStringLiteral("file://") + real + QStringLiteral("/My%20Clip%20%231.mp4"));
}

struct TildeCase {
    const char* path;
    const char* expected; // "{home}" stands for the home folder
};

void PrintTo(const TildeCase& c, std::ostream* out) { *out << '"' << c.path << '"'; }

class PathUtilsNormalizePath : public ::testing::TestWithParam<TildeCase> {};

TEST_P(PathUtilsNormalizePath, ExpandsOnlyALeadingTilde)
{
    const test::ScopedHome home;
    QString expected = QString::fromUtf8(GetParam().expected);
    expected.replace(QStringLiteral("{home}"), home.path());
    EXPECT_EQ(path_utils::normalize_path(QString::fromUtf8(GetParam().path)), expected);
}

INSTANTIATE_TEST_SUITE_P(PathUtils, PathUtilsNormalizePath,
                         ::testing::Values(TildeCase{"~", "{home}"}, TildeCase{"~/Videos/a.mp4", "{home}/Videos/a.mp4"},
                                           TildeCase{"~/", "{home}/"}, TildeCase{"~other/x", "~other/x"},
                                           TildeCase{"~\\x", "~\\x"}, TildeCase{"/a/~/b", "/a/~/b"},
                                           TildeCase{"a/../~", "a/../~"}, TildeCase{"./x//y/", "./x//y/"},
                                           TildeCase{"", ""}));

TEST(PathUtilsNormalizePathRootHome, NoDoubleSlashUnderARootHome)
{
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", "/");
    const QString expanded = path_utils::normalize_path(QStringLiteral("~/x"));
    const QString alone = path_utils::normalize_path(QStringLiteral("~"));
    qputenv("HOME", saved);
    EXPECT_EQ(expanded, QStringLiteral("/x"));
    EXPECT_EQ(alone, QStringLiteral("/"));
}

// --- Short names --------------------------------------------------------------------

struct DownloadNameCase {
    const char16_t* title;
    const char16_t* media_id;
    int max_len;
    const char16_t* expected;
};

void PrintTo(const DownloadNameCase& c, std::ostream* out)
{
    *out << '"' << QString::fromUtf16(c.title).toStdString() << "\" max " << c.max_len;
}

class PathUtilsDownloadName : public ::testing::TestWithParam<DownloadNameCase> {};

TEST_P(PathUtilsDownloadName, ShortensTheTitle)
{
    const DownloadNameCase& c = GetParam();
    EXPECT_EQ(
        path_utils::sanitize_download_filename(QString::fromUtf16(c.title), QString::fromUtf16(c.media_id), c.max_len),
        QString::fromUtf16(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    PathUtils, PathUtilsDownloadName,
    ::testing::Values(DownloadNameCase{u"Artist One, Artist Two - Song Title Here Extra Words (Official Video)", u"",
                                       80, u"Artist One - Song Title Here Extra"},
                      DownloadNameCase{u"Travel Vlog... Day 2 [4K]", u"", 80, u"Travel Vlog Day 2"},
                      DownloadNameCase{u"Cats, dogs and birds", u"", 80, u"Cats"},
                      DownloadNameCase{u"???", u"abc123", 80, u"abc123"}, DownloadNameCase{u"???", u"", 80, u"media"},
                      DownloadNameCase{u"", u"", 80, u"media"}, DownloadNameCase{u"   ", u"xyz", 80, u"xyz"},
                      // A comma in the song is kept: only the artist side is cut at its comma.
                      DownloadNameCase{u"X, Y - Song, Take 2", u"", 80, u"X - Song, Take 2"},
                      DownloadNameCase{u"Band - One Two Three Four", u"", 80, u"Band - One Two Three Four"},
                      DownloadNameCase{u"Clip [HD] (2019) [Remastered] end", u"", 80, u"Clip end"},
                      DownloadNameCase{u"Intro (unclosed", u"", 80, u"Intro (unclosed"},
                      // Parentheses go first, so a bracket opened inside them is gone with them.
                      DownloadNameCase{u"x (a [b) c] y", u"", 80, u"x c] y"},
                      DownloadNameCase{u"Wait\u2026what", u"", 80, u"Wait what"},
                      DownloadNameCase{u"Name..", u"", 80, u"Name"},
                      DownloadNameCase{u"v1.2 final", u"", 80, u"v1.2 final"},
                      DownloadNameCase{u". .Hidden name. .", u"", 80, u"Hidden name"},
                      DownloadNameCase{u"a<b>c:d\"e/f\\g|h?i*j", u"", 80, u"abcdefghij"},
                      DownloadNameCase{u"Bell\u0007Ring\u001f", u"", 80, u"BellRing"},
                      DownloadNameCase{u"Tab\there\u00a0\u00a0now", u"", 80, u"Tab here now"},
                      DownloadNameCase{u"\u0001\u0002", u"id9", 80, u"id9"},
                      DownloadNameCase{u"Hello wonderful world", u"", 12, u"Hello"},
                      // The first word alone is over the limit: keep the plain cut.
                      DownloadNameCase{u"Supercalifragilistic word", u"", 10, u"Supercalif"},
                      DownloadNameCase{u"anything", u"", 0, u"media"}));

TEST(PathUtilsDownloadNameLimits, CutsByCharactersAtAWordBoundary)
{
    const QString no_spaces(100, QLatin1Char('a'));
    EXPECT_EQ(path_utils::sanitize_download_filename(no_spaces), QString(80, QLatin1Char('a')));

    // "word " sixteen times fills exactly 80, so the cut ends in a space, which goes.
    const QString words = QStringLiteral("word ").repeated(30).trimmed();
    const QString expected = QStringLiteral("word ").repeated(16).trimmed();
    EXPECT_EQ(path_utils::sanitize_download_filename(words), expected);

    // An emoji is one character of two UTF-16 units; a cut may not split it.
    const QString emoji = QString::fromUtf16(u"\U0001F600");
    const QString result = path_utils::sanitize_download_filename(emoji.repeated(100));
    EXPECT_EQ(result, emoji.repeated(80));

    // The identifier stands in for an empty title and is held to the same limit.
    const QString long_id(100, QLatin1Char('i'));
    EXPECT_EQ(path_utils::sanitize_download_filename(QStringLiteral("?"), long_id), QString(80, QLatin1Char('i')));
}

struct FolderNameCase {
    const char16_t* name;
    int max_len;
    const char16_t* expected;
};

void PrintTo(const FolderNameCase& c, std::ostream* out)
{
    *out << '"' << QString::fromUtf16(c.name).toStdString() << '"';
}

class PathUtilsFolderName : public ::testing::TestWithParam<FolderNameCase> {};

TEST_P(PathUtilsFolderName, CleansTheName)
{
    EXPECT_EQ(path_utils::sanitize_folder_name(QString::fromUtf16(GetParam().name), GetParam().max_len),
              QString::fromUtf16(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    PathUtils, PathUtilsFolderName,
    ::testing::Values(FolderNameCase{u"My: Playlist?", 120, u"My Playlist"}, FolderNameCase{u"", 120, u"Playlist"},
                      FolderNameCase{u"...", 120, u"Playlist"}, FolderNameCase{u"<>|*", 120, u"Playlist"},
                      FolderNameCase{u" . Mix (2024) . ", 120, u"Mix (2024)"}, FolderNameCase{u"a   b", 120, u"a b"},
                      FolderNameCase{u"Line\nBreak", 120, u"LineBreak"}, FolderNameCase{u"Hello", 3, u"Hel"}));

TEST(PathUtilsFolderNameLimits, CutIsNotTrimmedAgain)
{
    const QString name = QString(119, QLatin1Char('x')) + QStringLiteral(" yz");
    EXPECT_EQ(path_utils::sanitize_folder_name(name), QString(119, QLatin1Char('x')) + QLatin1Char(' '));
    EXPECT_EQ(path_utils::sanitize_folder_name(QString(130, QLatin1Char('y'))).size(), 120);
}

// --- Finalising downloads -----------------------------------------------------------

class PathUtilsFinalizeDownload : public ::testing::Test {
protected:
    void SetUp() override { folder = canonical(test::make_temp_dir(QStringLiteral("downloads"))); }

    QString download(const QString& name, const QByteArray& content)
    {
        return test::write_file(folder + QLatin1Char('/') + name, content);
    }
    QString in_folder(const QString& name) const { return folder + QLatin1Char('/') + name; }

    QString folder;
};

TEST_F(PathUtilsFinalizeDownload, CollisionsGetTheIdentifierThenACounter)
{
    const QStringList expected{QStringLiteral("Name.mp4"), QStringLiteral("Name [abc123].mp4"),
                               QStringLiteral("Name [abc123] (1).mp4"), QStringLiteral("Name [abc123] (2).mp4")};
    for (int i = 0; i < expected.size(); ++i) {
        const QByteArray content = "item " + QByteArray::number(i);
        const QString source = download(QStringLiteral("tmp%1.mp4").arg(i), content);
        const QString result =
            path_utils::finalize_download_path(source, QStringLiteral("Name (Official)"), QStringLiteral("abc123"));
        EXPECT_EQ(result, in_folder(expected.at(i)));
        EXPECT_FALSE(QFile::exists(source));
        EXPECT_EQ(read_all(result), QString::fromUtf8(content));
    }
}

TEST_F(PathUtilsFinalizeDownload, WithoutIdentifierTheCounterStartsAtOne)
{
    const QStringList expected{QStringLiteral("Name.mp4"), QStringLiteral("Name (1).mp4"),
                               QStringLiteral("Name (2).mp4")};
    for (int i = 0; i < expected.size(); ++i) {
        const QString source = download(QStringLiteral("tmp%1.mp4").arg(i), QByteArray::number(i));
        EXPECT_EQ(path_utils::finalize_download_path(source, QStringLiteral("Name")), in_folder(expected.at(i)));
    }
    EXPECT_EQ(folder_entries(folder), QStringList({QStringLiteral("Name (1).mp4"), QStringLiteral("Name (2).mp4"),
                                                   QStringLiteral("Name.mp4")}));
}

TEST_F(PathUtilsFinalizeDownload, FileAlreadyUnderItsNameStaysPut)
{
    const QString plain = download(QStringLiteral("Name.mp4"), "first");
    EXPECT_EQ(path_utils::finalize_download_path(plain, QStringLiteral("Name"), QStringLiteral("abc123")), plain);
    EXPECT_EQ(read_all(plain), QStringLiteral("first"));

    // The second item already carries its tag; finalising it again must not give it a counter.
    const QString tagged = download(QStringLiteral("Name [abc123].mp4"), "second");
    EXPECT_EQ(path_utils::finalize_download_path(tagged, QStringLiteral("Name"), QStringLiteral("abc123")), tagged);
    EXPECT_EQ(folder_entries(folder), QStringList({QStringLiteral("Name [abc123].mp4"), QStringLiteral("Name.mp4")}));
}

TEST_F(PathUtilsFinalizeDownload, KeepsTheLastExtensionAndReturnsTheResolvedPath)
{
    const QString links = test::make_temp_dir(QStringLiteral("links"));
    ASSERT_TRUE(QFile::link(folder, links + QStringLiteral("/dl")));
    download(QStringLiteral("clip.final.MKV"), "x");
    download(QStringLiteral("noextension"), "y");

    EXPECT_EQ(path_utils::finalize_download_path(links + QStringLiteral("/dl/clip.final.MKV"), QStringLiteral("Title")),
              in_folder(QStringLiteral("Title.MKV")));
    EXPECT_EQ(path_utils::finalize_download_path(links + QStringLiteral("/dl/noextension"), QStringLiteral("Other")),
              in_folder(QStringLiteral("Other")));
}

TEST_F(PathUtilsFinalizeDownload, FailedMoveThrows)
{
    EXPECT_THROW(path_utils::finalize_download_path(in_folder(QStringLiteral("vanished.mp4")), QStringLiteral("Name")),
                 std::runtime_error);
    EXPECT_TRUE(folder_entries(folder).isEmpty());
}

// --- Temporary output name ----------------------------------------------------------

TEST(PathUtilsTempOutput, HiddenRandomNameBesideTheSourceAndNothingCreated)
{
    const QString folder = test::make_temp_dir(QStringLiteral("compress"));
    const QString source = test::write_file(folder + QStringLiteral("/photo.jpg"), "jpeg");
    const QRegularExpression shape(QStringLiteral("^\\.korvane_compress_[0-9a-f]{12}\\.webp$"));

    const QString first = path_utils::make_temp_output_path(source, QStringLiteral("..webp"));
    const QString second = path_utils::make_temp_output_path(source, QStringLiteral("webp"));
    for (const QString& path : {first, second}) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        EXPECT_TRUE(shape.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(folder_entries(folder), QStringList{QStringLiteral("photo.jpg")});
    EXPECT_TRUE(shape.match(path_utils::make_temp_output_path(QStringLiteral("photo.jpg"), QStringLiteral(".webp")))
                    .hasMatch());
}

// --- Checks -------------------------------------------------------------------------

TEST(PathUtilsCheckFileReadable, FirstFailureWins)
{
    const QString folder = test::make_temp_dir(QStringLiteral("readable"));
    const QString missing = folder + QStringLiteral("/missing.mp4");
    const QString empty = test::write_file(folder + QStringLiteral("/empty.mp4"), QByteArray());
    const QString full = test::write_file(folder + QStringLiteral("/full.mp4"), "data");

    EXPECT_TRUE(
        failed_with(path_utils::check_file_readable(missing), QStringLiteral("File does not exist: ") + missing));
    EXPECT_TRUE(failed_with(path_utils::check_file_readable(folder), QStringLiteral("File does not exist: ") + folder));
    EXPECT_TRUE(failed_with(path_utils::check_file_readable(empty), QStringLiteral("File is empty: ") + empty));
    EXPECT_TRUE(succeeded(path_utils::check_file_readable(full)));
}

TEST(PathUtilsCheckFileReadable, UnreadableFile)
{
    if (running_as_root())
        GTEST_SKIP() << "root reads every file";
    const QString folder = test::make_temp_dir(QStringLiteral("readable"));
    const QString locked = test::write_file(folder + QStringLiteral("/locked.mp4"), "data");
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::WriteOwner));
    EXPECT_TRUE(
        failed_with(path_utils::check_file_readable(locked), QStringLiteral("File is not readable: ") + locked));
}

TEST(PathUtilsCheckDirWritable, CreatesTheFolderAndLeavesNoProbe)
{
    const QString base = test::make_temp_dir(QStringLiteral("writable"));
    const QString nested = base + QStringLiteral("/a/b/c");
    EXPECT_TRUE(succeeded(path_utils::check_dir_writable(nested)));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(folder_entries(nested).isEmpty());
    // An existing folder is fine too.
    EXPECT_TRUE(succeeded(path_utils::check_dir_writable(nested)));
    EXPECT_TRUE(folder_entries(nested).isEmpty());
}

TEST(PathUtilsCheckDirWritable, FileInTheWayCannotBecomeAFolder)
{
    const QString base = test::make_temp_dir(QStringLiteral("writable"));
    const QString file = test::write_file(base + QStringLiteral("/occupied"), "x");
    for (const QString& path : {file, QString(file + QStringLiteral("/below"))}) {
        const CheckResult result = path_utils::check_dir_writable(path);
        const QString prefix = QStringLiteral("Cannot create directory ") + path + QStringLiteral(": ");
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.message.startsWith(prefix)) << result.message.toStdString();
        EXPECT_GT(result.message.size(), prefix.size()) << "the system's reason is missing";
    }
}

TEST(PathUtilsCheckDirWritable, ReadOnlyFolder)
{
    if (running_as_root())
        GTEST_SKIP() << "root writes into read-only folders";
    const QString folder = test::make_temp_dir(QStringLiteral("writable"));
    const ReadOnlyFolder read_only(folder);
    const CheckResult result = path_utils::check_dir_writable(folder);
    const QString prefix = QStringLiteral("Directory is not writable: ") + folder + QStringLiteral(": ");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.startsWith(prefix)) << result.message.toStdString();
    EXPECT_GT(result.message.size(), prefix.size());
}

class PathUtilsCheckFreeSpace : public ::testing::Test {
protected:
    void SetUp() override { folder = test::make_temp_dir(QStringLiteral("space")); }

    // Others write to this disk while the tests run, so a comparison with a figure read
    // beforehand only holds when the figure is the same before and after the check.
    template <typename Check>
    void with_steady_free_space(Check check)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            QString error;
            const std::optional<qint64> before = platform::free_space_bytes(folder, &error);
            ASSERT_TRUE(before.has_value()) << error.toStdString();
            const CheckResult result = check(*before);
            const std::optional<qint64> after = platform::free_space_bytes(folder, &error);
            ASSERT_TRUE(after.has_value()) << error.toStdString();
            if (*before == *after) {
                verify(result, *before);
                return;
            }
        }
        GTEST_SKIP() << "free space never held still";
    }

    std::function<void(const CheckResult&, qint64)> verify;
    QString folder;
};

TEST_F(PathUtilsCheckFreeSpace, ExactlyEnoughIsEnough)
{
    verify = [](const CheckResult& result, qint64) { EXPECT_TRUE(succeeded(result)); };
    with_steady_free_space([this](qint64 free) { return path_utils::check_free_space(folder, free); });
}

TEST_F(PathUtilsCheckFreeSpace, OneByteShortIsRefusedWithBothSizes)
{
    verify = [this](const CheckResult& result, qint64 free) {
        EXPECT_TRUE(failed_with(result, QStringLiteral("Insufficient disk space in ") + folder
                                            + QStringLiteral(": need ")
                                            + format_byte_size(static_cast<double>(free) + 1, ByteSizeTopUnit::PB)
                                            + QStringLiteral(", available ")
                                            + format_byte_size(static_cast<double>(free), ByteSizeTopUnit::PB)));
    };
    with_steady_free_space([this](qint64 free) { return path_utils::check_free_space(folder, free + 1); });
}

TEST_F(PathUtilsCheckFreeSpace, RequirementsAreShownInTheLargestUnit)
{
    // 2^60 bytes is 1024 PB: petabytes are the last unit, so the count stays above 1024.
    const CheckResult result = path_utils::check_free_space(folder, qint64{1} << 60);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Insufficient disk space in ") + folder
                                          + QStringLiteral(": need 1024.0 PB, available ")))
        << result.message.toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("available \\d+\\.\\d (B|KB|MB|GB|TB|PB)$")).match(result.message).hasMatch())
        << result.message.toStdString();
}

TEST_F(PathUtilsCheckFreeSpace, MissingPathCannotBeChecked)
{
    const QString missing = folder + QStringLiteral("/not/there");
    EXPECT_TRUE(failed_with(path_utils::check_free_space(missing, 1),
                            QStringLiteral("Cannot check disk space for ") + missing + QStringLiteral(": ")
                                + QString::fromLocal8Bit(std::strerror(ENOENT))));
}

// --- Safe replacement ---------------------------------------------------------------

class PathUtilsSafeReplace : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test::make_temp_dir(QStringLiteral("replace"));
        target = folder + QStringLiteral("/photo.jpg");
        backup = target + QStringLiteral(".korvane_backup");
        source = folder + QStringLiteral("/.korvane_compress_0123456789ab.jpg");
    }

    QString folder;
    QString target;
    QString backup;
    QString source;
};

TEST_F(PathUtilsSafeReplace, ReplacesTheTargetAndDropsTheBackup)
{
    test::write_file(target, "old");
    test::write_file(source, "new");
    EXPECT_TRUE(succeeded(path_utils::safe_replace_file(source, target)));
    EXPECT_EQ(read_all(target), QStringLiteral("new"));
    EXPECT_EQ(folder_entries(folder), QStringList{QStringLiteral("photo.jpg")});
}

TEST_F(PathUtilsSafeReplace, StaleBackupIsReplacedAndRemoved)
{
    test::write_file(target, "old");
    test::write_file(backup, "stale");
    test::write_file(source, "new");
    EXPECT_TRUE(succeeded(path_utils::safe_replace_file(source, target)));
    EXPECT_EQ(read_all(target), QStringLiteral("new"));
    EXPECT_EQ(folder_entries(folder), QStringList{QStringLiteral("photo.jpg")});
}

TEST_F(PathUtilsSafeReplace, NoTargetMeansAPlainMove)
{
    test::write_file(source, "new");
    EXPECT_TRUE(succeeded(path_utils::safe_replace_file(source, target)));
    EXPECT_EQ(read_all(target), QStringLiteral("new"));
    EXPECT_EQ(folder_entries(folder), QStringList{QStringLiteral("photo.jpg")});
}

TEST_F(PathUtilsSafeReplace, MissingOrEmptyOutputLeavesTheTarget)
{
    test::write_file(target, "old");
    EXPECT_TRUE(failed_with(path_utils::safe_replace_file(source, target),
                            QStringLiteral("Compressed output was not created: ") + source));
    test::write_file(source, QByteArray());
    EXPECT_TRUE(failed_with(path_utils::safe_replace_file(source, target),
                            QStringLiteral("Compressed output is empty: ") + source));
    EXPECT_EQ(read_all(target), QStringLiteral("old"));
    EXPECT_FALSE(QFile::exists(backup));
}

TEST_F(PathUtilsSafeReplace, BackupThatCannotBeClearedAbortsBeforeTouchingTheTarget)
{
    // A folder under the backup's name, with something in it, cannot be removed as a file.
    test::write_file(backup + QStringLiteral("/keep.txt"), "x");
    test::write_file(target, "old");
    test::write_file(source, "new");
    const CheckResult result = path_utils::safe_replace_file(source, target);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Failed to replace ") + target + QStringLiteral(": ")))
        << result.message.toStdString();
    EXPECT_EQ(read_all(target), QStringLiteral("old"));
    EXPECT_FALSE(QFile::exists(source));
}

TEST_F(PathUtilsSafeReplace, FailedMoveOntoTheTargetRestoresTheOriginal)
{
    // A rename between file systems fails after the target has gone to its backup, which is
    // the one moment the old content lives under another name.
    const QString shm = QStringLiteral("/dev/shm");
    if (!QFileInfo(shm).isDir() || !QFileInfo(shm).isWritable()
        || QStorageInfo(shm).rootPath() == QStorageInfo(folder).rootPath())
        GTEST_SKIP() << "no second file system to move from";
    const QString foreign =
        shm + QStringLiteral("/korvane-replace-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".jpg");
    test::write_file(target, "old");
    test::write_file(foreign, "new");

    const CheckResult result = path_utils::safe_replace_file(foreign, target);
    const bool foreign_left = QFile::exists(foreign);
    QFile::remove(foreign);

    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Failed to replace ") + target + QStringLiteral(": ")))
        << result.message.toStdString();
    EXPECT_EQ(read_all(target), QStringLiteral("old"));
    EXPECT_EQ(folder_entries(folder), QStringList{QStringLiteral("photo.jpg")});
    EXPECT_FALSE(foreign_left);
}

TEST_F(PathUtilsSafeReplace, ReadOnlyTargetFolderKeepsTheOriginal)
{
    if (running_as_root())
        GTEST_SKIP() << "root writes into read-only folders";
    const QString locked = test::make_temp_dir(QStringLiteral("locked"));
    const QString locked_target = test::write_file(locked + QStringLiteral("/photo.jpg"), "old");
    test::write_file(source, "new");
    CheckResult result;
    {
        const ReadOnlyFolder read_only(locked);
        result = path_utils::safe_replace_file(source, locked_target);
    }
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Failed to replace ") + locked_target + QStringLiteral(": ")))
        << result.message.toStdString();
    EXPECT_EQ(read_all(locked_target), QStringLiteral("old"));
    EXPECT_EQ(folder_entries(locked), QStringList{QStringLiteral("photo.jpg")});
    EXPECT_FALSE(QFile::exists(source));
}

} // namespace
} // namespace korvane
