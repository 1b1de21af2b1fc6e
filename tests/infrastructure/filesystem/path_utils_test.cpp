/*
 * Covers the text rules for paths: the Windows long form, file URIs, resolving, tilde expansion
 * and temporary output names. The Windows and URI cases are pure text and need no such files on
 * disk, which is why they can run on any system. The path form tests use a real folder and a link
 * to it, and expect results in terms of the real one. Some tests change the current folder or
 * HOME, which belong to the whole process, so those must be put back before the next test runs.
 */
#include "domain/byte_size.h"
#include "fixtures/file_contents.h"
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

using test::folder_entries;

// --- Windows path text --------------------------------------------------------------

struct LongPathCase {
    const char16_t* windows_path;
    const char16_t* long_form;
};

// Shows the path itself in the test output instead of the bytes of two pointers.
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
    // A path that already had the prefix is left out, because coming back removes it:
    // "\\?\C:\already" would return as "C:\already", not as it was given.
    if (!native.startsWith(QStringLiteral("\\\\?\\"))) {
        EXPECT_EQ(path_utils::windows_from_long_path_text(long_form), native);
    }
}

// A drive path just gets the prefix, but a share swaps its two leading separators for "UNC\".
// Forward slashes are turned round, and a path already in long form is not prefixed twice.
INSTANTIATE_TEST_SUITE_P(PathUtils, PathUtilsWindowsLongPath,
                         ::testing::Values(LongPathCase{u"C:\\Users\\a.mp4", u"\\\\?\\C:\\Users\\a.mp4"},
                                           LongPathCase{u"C:/Users/My Videos/a.mp4",
                                                        u"\\\\?\\C:\\Users\\My Videos\\a.mp4"},
                                           LongPathCase{u"D:\\", u"\\\\?\\D:\\"},
                                           LongPathCase{u"\\\\server\\share\\a", u"\\\\?\\UNC\\server\\share\\a"},
                                           LongPathCase{u"//server/share/a", u"\\\\?\\UNC\\server\\share\\a"},
                                           LongPathCase{u"\\\\?\\C:\\already", u"\\\\?\\C:\\already"},
                                           LongPathCase{u"\\\\?\\UNC\\server\\share", u"\\\\?\\UNC\\server\\share"}));

// Separate from the round trip above, because these texts include ones the long form never
// produces, such as padded or unprefixed paths.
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

// White space is trimmed before the prefix is looked for, so a padded long path is still
// recognised. For a share the two leading backslashes have to be put back once "UNC\" is gone.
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
    // Plain ASCII is enough, since every other byte is escaped.
    const char* uri;
};

void PrintTo(const UriCase& c, std::ostream* out) { *out << QString::fromUtf16(c.path).toStdString(); }

class PathUtilsFileUri : public ::testing::TestWithParam<UriCase> {};

TEST_P(PathUtilsFileUri, EncodesEveryByteButTheUnreservedOnes)
{
    EXPECT_EQ(path_utils::file_uri_text(QString::fromUtf16(GetParam().path)), QString::fromLatin1(GetParam().uri));
}

// The colon after a drive letter stays, while one inside a name becomes %3A. Other characters are
// escaped by their UTF-8 bytes: U+00FC is C3 BC and gives %C3%BC. The server of a share becomes
// the host, so its URI has two slashes after "file:" where a local path has three.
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
    // "C:" and "C:video.mp4" name a drive but no root, so they depend on that drive's current
    // folder and count as relative.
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
    // The initialiser reads the old folder before the body changes it.
    explicit ScopedCurrentDir(const QString& path) : _saved(QDir::currentPath()) { QDir::setCurrent(path); }
    // Runs on every way out of the test, including the early return of a failed ASSERT.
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
        // The expectations in these tests are for POSIX paths. A fatal failure in SetUp keeps the
        // test body from running.
        ASSERT_FALSE(platform::is_windows());
        // Already resolved, so a test that compares against it fails only if the link below was
        // not followed, not because the temporary folder itself lies behind a link.
        real = test::canonical(test::make_temp_dir(QStringLiteral("real")));
        link = test::make_temp_dir(QStringLiteral("links")) + QStringLiteral("/to-real");
        ASSERT_TRUE(QFile::link(real, link));
        // The space and the "#" are there for the URI test, where both need escaping.
        file = test::write_file(real + QStringLiteral("/My Clip #1.mp4"), "video");
    }

    QString real;
    QString link;
    QString file;
};

TEST_F(PathUtilsPathForms, LongFormIsUnchangedHere)
{
    // Nothing is cleaned up or resolved, not even a ".." behind a link, and an empty path stays
    // empty.
    for (const QString& path :
         {QStringLiteral("relative/clip.mp4"), QString(link + QStringLiteral("/../x")), QString()}) {
        EXPECT_EQ(path_utils::to_long_path(path), path);
        EXPECT_EQ(path_utils::path_for_subprocess(path), path);
    }
}

TEST_F(PathUtilsPathForms, FromLongPathTrimsStripsAndResolvesLinks)
{
    const QString expected = real + QStringLiteral("/My Clip #1.mp4");
    // Three steps in one input: outer white space, then the extended prefix, then the link. The
    // space inside the file name must survive the trimming.
    EXPECT_EQ(path_utils::from_long_path(QStringLiteral("  \\\\?\\") + link + QStringLiteral("/My Clip #1.mp4\n")),
              expected);
    EXPECT_EQ(path_utils::normalize_path_for_storage(link + QStringLiteral("/./My Clip #1.mp4")), expected);
}

// Neither "new" nor "later" exists, so "new/.." has to cancel out as text, while the link before
// it is still resolved on disk.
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
    // An empty path means the current folder, and that comes back resolved as well, not as the
    // link it was entered through.
    EXPECT_EQ(path_utils::normalize_path_for_storage(QString()), real);
}

TEST_F(PathUtilsPathForms, PlayerUriIsOfTheResolvedPath)
{
    // The temporary folders are named with letters, digits and hyphens only, so their text
    // needs no escaping and the expectation can be written out.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9/_.~-]+$")).match(real).hasMatch()) << real.toStdString();
    const ScopedCurrentDir cwd(link);
    // An unescaped "#" would begin a fragment and cut the name short for the player. The path's
    // own leading slash is the third one after "file:".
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
    // Has to exist before the call, since the expansion reads the home folder at that moment.
    const test::ScopedHome home;
    QString expected = QString::fromUtf8(GetParam().expected);
    expected.replace(QStringLiteral("{home}"), home.path());
    EXPECT_EQ(path_utils::normalize_path(QString::fromUtf8(GetParam().path)), expected);
}

// A tilde is expanded only at the very start and only when it stands alone or comes before "/".
// "~other" is not looked up as a user, and "~\x" is an ordinary name. Nothing else is tidied:
// "./x//y/" keeps its dot and its double slash.
INSTANTIATE_TEST_SUITE_P(PathUtils, PathUtilsNormalizePath,
                         ::testing::Values(TildeCase{"~", "{home}"}, TildeCase{"~/Videos/a.mp4", "{home}/Videos/a.mp4"},
                                           TildeCase{"~/", "{home}/"}, TildeCase{"~other/x", "~other/x"},
                                           TildeCase{"~\\x", "~\\x"}, TildeCase{"/a/~/b", "/a/~/b"},
                                           TildeCase{"a/../~", "a/../~"}, TildeCase{"./x//y/", "./x//y/"},
                                           TildeCase{"", ""}));

TEST(PathUtilsNormalizePathRootHome, NoDoubleSlashUnderARootHome)
{
    // Both results are taken while HOME is "/", and it is restored before they are checked. Simply
    // joining "/" and "/x" would give "//x".
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", "/");
    const QString expanded = path_utils::normalize_path(QStringLiteral("~/x"));
    const QString alone = path_utils::normalize_path(QStringLiteral("~"));
    qputenv("HOME", saved);
    EXPECT_EQ(expanded, QStringLiteral("/x"));
    EXPECT_EQ(alone, QStringLiteral("/"));
}

// --- Temporary output name ----------------------------------------------------------

TEST(PathUtilsTempOutput, HiddenRandomNameBesideTheSourceAndNothingCreated)
{
    const QString folder = test::make_temp_dir(QStringLiteral("compress"));
    const QString source = test::write_file(folder + QStringLiteral("/photo.jpg"), "jpeg");
    // Twelve hexadecimal digits between a fixed start and the extension. The dot before "webp" is
    // matched once, so the suffixes "..webp", "webp" and ".webp" must all end up the same.
    const QRegularExpression shape(QStringLiteral("^\\.korvane_compress_[0-9a-f]{12}\\.webp$"));

    const QString first = path_utils::make_temp_output_path(source, QStringLiteral("..webp"));
    const QString second = path_utils::make_temp_output_path(source, QStringLiteral("webp"));
    for (const QString& path : {first, second}) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        EXPECT_TRUE(shape.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
    }
    // The same source asked twice gets two names, so two runs on one photo do not share an output.
    EXPECT_NE(first, second);
    // Only a name is handed out; creating the file is left to the caller.
    EXPECT_EQ(folder_entries(folder), QStringList{QStringLiteral("photo.jpg")});
    // The pattern is matched against the whole result here, not just its file name: a source
    // without a folder gets a name without one, not even "./".
    EXPECT_TRUE(shape.match(path_utils::make_temp_output_path(QStringLiteral("photo.jpg"), QStringLiteral(".webp")))
                    .hasMatch());
}

} // namespace
} // namespace korvane
