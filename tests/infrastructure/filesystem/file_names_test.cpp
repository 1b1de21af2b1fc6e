/*
 * Pins down how titles become file and folder names, and how a finished download gets its final
 * name. The parameterised tests feed tables of text to the two sanitising functions, and the limit
 * tests after them use the default lengths of 80 and 120. The finalising tests work on real files
 * in a temporary folder and compare returned paths, remaining entries and contents, so a lost or
 * overwritten file shows up as well as a wrong name.
 */
#include "domain/byte_size.h"
#include "fixtures/file_contents.h"
#include "fixtures/read_only_folder.h"
#include "fixtures/test_environment.h"
#include "infrastructure/filesystem/file_names.h"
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

// --- Short names --------------------------------------------------------------------

struct DownloadNameCase {
    // The text fields are UTF-16 literals, so a case can hold control characters, no-break spaces
    // and an ellipsis as escapes.
    const char16_t* title;
    const char16_t* media_id;
    // Counted in characters, not UTF-16 units, and applied to a media_id used in place of the
    // title as well.
    int max_len;
    const char16_t* expected;
};

// googletest finds this by argument-dependent lookup and uses it to describe a failing case;
// without it the struct would be printed as raw bytes.
void PrintTo(const DownloadNameCase& c, std::ostream* out)
{
    *out << '"' << QString::fromUtf16(c.title).toStdString() << "\" max " << c.max_len;
}

class FileNamesDownloadName : public ::testing::TestWithParam<DownloadNameCase> {};

TEST_P(FileNamesDownloadName, ShortensTheTitle)
{
    const DownloadNameCase& c = GetParam();
    EXPECT_EQ(
        file_names::sanitize_download_filename(QString::fromUtf16(c.title), QString::fromUtf16(c.media_id), c.max_len),
        QString::fromUtf16(c.expected));
}

// In the first case the parentheses go, the artist side is cut at its comma, and the song keeps
// four words, so "Words" is dropped. Without " - " the whole title is cut at the comma, which
// leaves "Cats". When nothing usable remains the media_id is taken, and then "media". With a limit
// of 12 the plain cut "Hello wonder" falls inside a word and goes back to "Hello".
INSTANTIATE_TEST_SUITE_P(
    FileNames, FileNamesDownloadName,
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

TEST(FileNamesDownloadNameLimits, CutsByCharactersAtAWordBoundary)
{
    // No space to go back to, so the cut stays at exactly the default limit of 80.
    const QString no_spaces(100, QLatin1Char('a'));
    EXPECT_EQ(file_names::sanitize_download_filename(no_spaces), QString(80, QLatin1Char('a')));

    // "word " sixteen times fills exactly 80, so the cut ends in a space, which goes.
    const QString words = QStringLiteral("word ").repeated(30).trimmed();
    // Sixteen times five is 80 characters, and 79 are left once the final space is trimmed. It
    // also shows that a title without " - " has no limit on its number of words.
    const QString expected = QStringLiteral("word ").repeated(16).trimmed();
    EXPECT_EQ(file_names::sanitize_download_filename(words), expected);

    // An emoji is one character of two UTF-16 units; a cut may not split it.
    const QString emoji = QString::fromUtf16(u"\U0001F600");
    // One hundred emoji are 200 UTF-16 units. The 80 that remain take 160 units, so a limit
    // counted in units would keep just 40.
    const QString result = file_names::sanitize_download_filename(emoji.repeated(100));
    EXPECT_EQ(result, emoji.repeated(80));

    // The identifier stands in for an empty title and is held to the same limit.
    const QString long_id(100, QLatin1Char('i'));
    EXPECT_EQ(file_names::sanitize_download_filename(QStringLiteral("?"), long_id), QString(80, QLatin1Char('i')));
}

struct FolderNameCase {
    const char16_t* name;
    // The cut may fall inside a word, unlike the one for download names: "Hello" with a limit of 3
    // becomes "Hel".
    int max_len;
    const char16_t* expected;
};

void PrintTo(const FolderNameCase& c, std::ostream* out)
{
    *out << '"' << QString::fromUtf16(c.name).toStdString() << '"';
}

class FileNamesFolderName : public ::testing::TestWithParam<FolderNameCase> {};

TEST_P(FileNamesFolderName, CleansTheName)
{
    EXPECT_EQ(file_names::sanitize_folder_name(QString::fromUtf16(GetParam().name), GetParam().max_len),
              QString::fromUtf16(GetParam().expected));
}

// Folder names follow looser rules than download names: "(2024)" stays, and a line break is
// removed without leaving a space. Outer dots and spaces are stripped, so "..." ends up empty and
// falls back to "Playlist".
INSTANTIATE_TEST_SUITE_P(
    FileNames, FileNamesFolderName,
    ::testing::Values(FolderNameCase{u"My: Playlist?", 120, u"My Playlist"}, FolderNameCase{u"", 120, u"Playlist"},
                      FolderNameCase{u"...", 120, u"Playlist"}, FolderNameCase{u"<>|*", 120, u"Playlist"},
                      FolderNameCase{u" . Mix (2024) . ", 120, u"Mix (2024)"}, FolderNameCase{u"a   b", 120, u"a b"},
                      FolderNameCase{u"Line\nBreak", 120, u"LineBreak"}, FolderNameCase{u"Hello", 3, u"Hel"}));

TEST(FileNamesFolderNameLimits, CutIsNotTrimmedAgain)
{
    // The name has 122 characters, and the cut at 120 falls just after the space. That space
    // stays, because trimming happens before the cut and not after it.
    const QString name = QString(119, QLatin1Char('x')) + QStringLiteral(" yz");
    EXPECT_EQ(file_names::sanitize_folder_name(name), QString(119, QLatin1Char('x')) + QLatin1Char(' '));
    EXPECT_EQ(file_names::sanitize_folder_name(QString(130, QLatin1Char('y'))).size(), 120);
}

// --- Finalising downloads -----------------------------------------------------------

class FileNamesFinalizeDownload : public ::testing::Test {
protected:
    // The canonical form is needed because finalising returns resolved paths, which are compared
    // with this folder as text.
    void SetUp() override { folder = test::canonical(test::make_temp_dir(QStringLiteral("downloads"))); }

    QString download(const QString& name, const QByteArray& content)
    {
        return test::write_file(folder + QLatin1Char('/') + name, content);
    }
    // Builds a path without creating anything, so it can also name a file that should be missing.
    QString in_folder(const QString& name) const { return folder + QLatin1Char('/') + name; }

    QString folder;
};

TEST_F(FileNamesFinalizeDownload, RepeatedNamesAreNumberedFromTwoAsOnTheDesktop)
{
    // The identifier never shows in the name: a generic page's identifier is its title.
    for (const QString& identifier : {QString(), QStringLiteral("abc123"), QStringLiteral("Name (Official) [4K]")}) {
        SCOPED_TRACE(identifier.toStdString());
        // A fresh folder for each identifier starts the numbering again; in a shared one the
        // second round would find all three names taken.
        const QString here = test::canonical(test::make_temp_dir(QStringLiteral("downloads")));
        const QStringList expected{QStringLiteral("Name.mp4"), QStringLiteral("Name (2).mp4"),
                                   QStringLiteral("Name (3).mp4")};
        // The sources tmp0, tmp1 and tmp2 all ask for "Name.mp4". The first gets it, and the
        // others get the next free number, starting at 2.
        for (int i = 0; i < expected.size(); ++i) {
            const QByteArray content = "item " + QByteArray::number(i);
            const QString source = test::write_file(here + QStringLiteral("/tmp%1.mp4").arg(i), content);
            const QString result =
                file_names::finalize_download_path(source, QStringLiteral("Name (Official)"), identifier);
            EXPECT_EQ(result, here + QLatin1Char('/') + expected.at(i));
            EXPECT_FALSE(QFile::exists(source));
            // The content tells the items apart, so a move that replaced an earlier file would be
            // noticed even if the name were right.
            EXPECT_EQ(test::file_text(result), QString::fromUtf8(content));
        }
    }
}

TEST_F(FileNamesFinalizeDownload, FileAlreadyUnderItsNameStaysPut)
{
    // The wanted name is taken here, but by the source itself, so it must not count as a collision
    // and lead to "Name (2).mp4".
    const QString plain = download(QStringLiteral("Name.mp4"), "first");
    EXPECT_EQ(file_names::finalize_download_path(plain, QStringLiteral("Name"), QStringLiteral("abc123")), plain);
    EXPECT_EQ(test::file_text(plain), QStringLiteral("first"));

    // The second item already carries its number; finalising it again must not renumber it.
    const QString numbered = download(QStringLiteral("Name (2).mp4"), "second");
    EXPECT_EQ(file_names::finalize_download_path(numbered, QStringLiteral("Name"), QStringLiteral("abc123")), numbered);
    // Exactly two entries means that neither call left a copy or a renumbered file behind.
    EXPECT_EQ(folder_entries(folder), QStringList({QStringLiteral("Name (2).mp4"), QStringLiteral("Name.mp4")}));
}

TEST_F(FileNamesFinalizeDownload, KeepsTheLastExtensionAndReturnsTheResolvedPath)
{
    // The files are reached through a folder link, while the expected paths lie in the real
    // folder; this shows that the link is resolved in the result.
    const QString links = test::make_temp_dir(QStringLiteral("links"));
    ASSERT_TRUE(QFile::link(folder, links + QStringLiteral("/dl")));
    // Only ".MKV" counts as the extension, with its case kept; "clip.final" is the part the title
    // replaces. A file without an extension gets the bare title.
    download(QStringLiteral("clip.final.MKV"), "x");
    download(QStringLiteral("noextension"), "y");

    EXPECT_EQ(file_names::finalize_download_path(links + QStringLiteral("/dl/clip.final.MKV"), QStringLiteral("Title")),
              in_folder(QStringLiteral("Title.MKV")));
    EXPECT_EQ(file_names::finalize_download_path(links + QStringLiteral("/dl/noextension"), QStringLiteral("Other")),
              in_folder(QStringLiteral("Other")));
}

TEST_F(FileNamesFinalizeDownload, FailedMoveThrows)
{
    EXPECT_THROW(file_names::finalize_download_path(in_folder(QStringLiteral("vanished.mp4")), QStringLiteral("Name")),
                 std::runtime_error);
    // A failed move must not leave a placeholder under the target name, which would push the next
    // download to a number.
    EXPECT_TRUE(folder_entries(folder).isEmpty());
}

} // namespace
} // namespace korvane
