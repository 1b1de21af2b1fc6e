/*
 * Checks that file names which are not valid UTF-8 survive the trip through QString and back. The
 * fixture installs the codec once for the suite, and the first two tests then use Qt's own name
 * and locale conversions rather than calling the codec directly. The last test sends one badly
 * named file through scanning, status, hashing, moving and trashing, in that order, since each
 * stage uses the path the one before it returned. The raw helpers list names by their bytes, so
 * Qt's decoding cannot hide a change.
 */
#include "domain/readable_text.h"
#include "fixtures/test_environment.h"
#include "infrastructure/filesystem/delete_service.h"
#include "infrastructure/filesystem/file_mover.h"
#include "infrastructure/filesystem/file_name_codec.h"
#include "infrastructure/filesystem/file_scanner.h"
#include "infrastructure/hashing/hash_service.h"
#include "infrastructure/platform/file_status.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextDecoder>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace korvane {
namespace {

class FileNameCodecTest : public ::testing::Test {
protected:
    // Runs before the first test of the suite, because QFile::encodeName and the locale's codec
    // give the expected results here only once the codec is in place.
    static void SetUpTestSuite() { file_name_codec::install(); }
};

TEST_F(FileNameCodecTest, EveryByteStringComesBackAsItWent)
{
    struct Case {
        const char* label;
        QByteArray bytes;
        QString shown;
    };
    const QChar bad = QChar::ReplacementCharacter;
    // Each undecodable byte shows as one replacement character, not one per broken sequence: the
    // three bytes ED A0 80 give three.
    const Case cases[] = {
        {"plain", "photo.jpg", QStringLiteral("photo.jpg")},
        {"UTF-8", "caf\xc3\xa9 \xf0\x9f\x93\xb7.jpg", QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x93\xb7.jpg")},
        {"Latin-1 byte", "caf\xe9.jpg", QStringLiteral("caf") + bad + QStringLiteral(".jpg")},
        {"lone continuation", "a\x80z", QStringLiteral("a") + bad + QStringLiteral("z")},
        {"overlong slash", "\xc0\xaf", QString(2, bad)},
        {"encoded surrogate", "\xed\xa0\x80", QString(3, bad)},
        {"cut short at the end", "ab\xe2\x82", QStringLiteral("ab") + QString(2, bad)},
        {"above U+10FFFF", "\xf4\x90\x80\x80", QString(4, bad)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString decoded = QFile::decodeName(c.bytes);
        // The decoded text has to carry the original bytes, while readable_text may lose them; the
        // two expectations keep these forms apart.
        EXPECT_EQ(QFile::encodeName(decoded), c.bytes);
        EXPECT_EQ(readable_text(decoded), c.shown);
    }
}

TEST_F(FileNameCodecTest, AStreamMaySplitASequenceBetweenChunks)
{
    // Text read in pieces through the locale's codec must not turn "é" into two bytes kept
    // apart because the read ended between them.
    QTextDecoder decoder(QTextCodec::codecForLocale());
    const QByteArray text = "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac";
    QString whole;
    // One byte per call splits every multi-byte sequence, so the decoder must hold E2 and 82 until
    // AC completes the euro sign.
    for (int i = 0; i < text.size(); ++i)
        whole += decoder.toUnicode(text.constData() + i, 1);
    EXPECT_EQ(whole, QString::fromUtf8(text));
}

// A file whose name is not UTF-8, made and listed by its bytes.
QString make_raw_file(const QString& folder, const QByteArray& name, const QByteArray& content)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    // A short write counts as a failure too. The failure is not fatal, so the descriptor is still
    // closed below and the path is returned.
    if (fd < 0 || ::write(fd, content.constData(), static_cast<size_t>(content.size())) != content.size())
        ADD_FAILURE() << "cannot make " << path.toStdString();
    if (fd >= 0)
        ::close(fd);
    return QFile::decodeName(path);
}

// Returns an empty list both for an empty folder and for one that cannot be opened.
QList<QByteArray> raw_names(const QString& folder)
{
    QList<QByteArray> names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        // Copied at once, since the next readdir may overwrite the entry.
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileNameCodecTest, TheFileToolsReachAFileByItsBytes)
{
    const QString folder = test::make_temp_dir(QStringLiteral("bytes"));
    const QByteArray name = "caf\xe9 \xff.jpg";
    const QString file = make_raw_file(folder, name, "pixels");

    const QStringList walked = FileScanner({}, QSet<QString>{QStringLiteral(".jpg")}).collect({folder});
    ASSERT_EQ(walked.size(), 1);
    EXPECT_EQ(QFile::encodeName(QFileInfo(walked.first()).fileName()), name);
    EXPECT_TRUE(QFileInfo::exists(walked.first()));
    ASSERT_TRUE(platform::file_status(walked.first()).has_value());
    EXPECT_EQ(platform::file_status(walked.first())->size, 6);
    EXPECT_EQ(compute_file_hash(walked.first()),
              QString::fromLatin1(QCryptographicHash::hash("pixels", QCryptographicHash::Sha256).toHex()));

    const QString elsewhere = test::make_temp_dir(QStringLiteral("moved"));
    const QString moved =
        file_mover::move_to_free_name(walked.first(), QDir(elsewhere).filePath(QFileInfo(file).fileName()));
    EXPECT_EQ(raw_names(elsewhere), QList<QByteArray>{name});
    EXPECT_TRUE(raw_names(folder).isEmpty());

    // Must be in place before the delete, because the trash is looked for below this home folder.
    const test::ScopedHome home;
    const RecycleResult trashed = delete_to_recycle_bin({moved});
    EXPECT_EQ(trashed.moved, 1) << trashed.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(raw_names(elsewhere).isEmpty());
    EXPECT_EQ(raw_names(home.path() + QStringLiteral("/.local/share/Trash/files")), QList<QByteArray>{name});
}

} // namespace
} // namespace korvane
