#include "fixtures/test_environment.h"
#include "infrastructure/filesystem/delete_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace korvane {
namespace {

// Every case gets a HOME of its own, so its trash starts empty and the real one is never
// touched.
class RecycleBinTest : public ::testing::Test {
protected:
    QString trash_files() const { return home.path() + QStringLiteral("/.local/share/Trash/files"); }
    QString trash_info() const { return home.path() + QStringLiteral("/.local/share/Trash/info"); }

    test::ScopedHome home;
};

TEST_F(RecycleBinTest, MovesFilesIntoTheTrashWithTheirInfo)
{
    const QString folder = test::make_temp_dir(QStringLiteral("work"));
    const QString a = test::write_file(folder + QStringLiteral("/photo one.jpg"), QByteArray(1500, 'a'));
    const QString b = test::write_file(folder + QStringLiteral("/ünïcødé.txt"), QByteArray(500, 'b'));
    const QString missing = folder + QStringLiteral("/gone.txt");

    const RecycleResult result = delete_to_recycle_bin({a, missing, b});
    EXPECT_EQ(result.moved, 2);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.bytes_moved, 2000);

    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_EQ(QFileInfo(trash_files() + QStringLiteral("/photo one.jpg")).size(), 1500);
    EXPECT_EQ(QFileInfo(trash_files() + QStringLiteral("/ünïcødé.txt")).size(), 500);
    // The info file says where it came from, so the desktop can restore it.
    QFile info(trash_info() + QStringLiteral("/photo one.jpg.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray text = info.readAll();
    EXPECT_TRUE(text.contains("[Trash Info]"));
    EXPECT_TRUE(text.contains("Path=")) << text.toStdString();
}

TEST_F(RecycleBinTest, WorksWhenTheDataFolderDoesNotExistYet)
{
    // A fresh HOME has no ~/.local/share: the trash must still be the real trash, not
    // ./files in the current folder.
    ASSERT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/.local")));
    const QString cwd_files = QDir::currentPath() + QStringLiteral("/files");
    const bool had_cwd_files = QFileInfo::exists(cwd_files);
    const QString file = test::write_file(test::make_temp_dir() + QStringLiteral("/x.bin"), "data");
    const RecycleResult result = delete_to_recycle_bin({file});
    EXPECT_EQ(result.moved, 1);
    EXPECT_TRUE(QFileInfo::exists(trash_files() + QStringLiteral("/x.bin")));
    EXPECT_TRUE(QFileInfo::exists(trash_info() + QStringLiteral("/x.bin.trashinfo")));
    EXPECT_EQ(QFileInfo::exists(cwd_files), had_cwd_files);
    EXPECT_EQ(QFileInfo(home.path() + QStringLiteral("/.local/share/Trash")).permissions() & QFile::ReadOther,
              QFile::Permissions());
}

TEST_F(RecycleBinTest, SameNameTwiceKeepsBoth)
{
    const QString first = test::write_file(test::make_temp_dir() + QStringLiteral("/same.txt"), "one");
    const QString second = test::write_file(test::make_temp_dir() + QStringLiteral("/same.txt"), "two");
    EXPECT_EQ(delete_to_recycle_bin({first, second}).moved, 2);
    EXPECT_EQ(QDir(trash_files()).entryList(QDir::Files).size(), 2);
}

TEST_F(RecycleBinTest, InfoPathIsPercentEncoded)
{
    // A name with "%", a space and a line break: written raw, the entry would restore to
    // another name, or not be read at all.
    const QString folder = test::make_temp_dir(QStringLiteral("work"));
    const QString name = QStringLiteral("50% off\nb.txt");
    const QString file = test::write_file(folder + QLatin1Char('/') + name, "sale");
    ASSERT_EQ(delete_to_recycle_bin({file}).moved, 1);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(trash_files() + QLatin1Char('/') + name));

    QFile info(trash_info() + QLatin1Char('/') + name + QStringLiteral(".trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = info.readAll().split('\n');
    QByteArray path_line;
    for (const QByteArray& line : lines) {
        if (line.startsWith("Path="))
            path_line = line;
    }
    EXPECT_EQ(path_line,
              "Path=" + QUrl::toPercentEncoding(QFileInfo(folder).canonicalFilePath(), "/") + "/50%25%20off%0Ab.txt");
}

TEST_F(RecycleBinTest, LinksCountTheirOwnSizeAndDanglingOnesStillGo)
{
    const QString folder = test::make_temp_dir(QStringLiteral("work"));
    const QString target = test::write_file(folder + QStringLiteral("/big.bin"), QByteArray(100000, 'x'));
    const QString link = folder + QStringLiteral("/link.bin");
    const QString dangling = folder + QStringLiteral("/dangling.bin");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/nothing"), dangling));

    const RecycleResult result = delete_to_recycle_bin({link, dangling});
    EXPECT_EQ(result.moved, 2) << result.failures.join(QLatin1Char('\n')).toStdString();
    // A link's own size is the length of what it points to, never the target's bytes.
    EXPECT_EQ(result.bytes_moved, target.toUtf8().size() + QByteArray(folder.toUtf8() + "/nothing").size());
    EXPECT_EQ(QFileInfo(target).size(), 100000) << "the target stays";
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo(dangling).isSymLink());
}

TEST_F(RecycleBinTest, FailuresNameThePathAndTheReason)
{
    const QString folder = test::make_temp_dir(QStringLiteral("work"));
    const QString missing = folder + QStringLiteral("/gone.txt");
    const QString kept = test::write_file(folder + QStringLiteral("/kept.txt"), "data");
    // A data folder below a plain file: the home trash cannot be made, and the file is on
    // the home's volume, so no other trash may take it.
    const QString blocker = test::write_file(home.path() + QStringLiteral("/blocker"), "file");
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/data")));
    const RecycleResult result = delete_to_recycle_bin({missing, kept});
    qunsetenv("XDG_DATA_HOME");

    EXPECT_EQ(result.moved, 0);
    EXPECT_EQ(result.failed, 2);
    ASSERT_EQ(result.failures.size(), 2);
    EXPECT_TRUE(result.failures.at(0).startsWith(missing + QStringLiteral(": No such file")))
        << result.failures.at(0).toStdString();
    EXPECT_TRUE(result.failures.at(1).startsWith(kept + QStringLiteral(": "))) << result.failures.at(1).toStdString();
    EXPECT_GT(result.failures.at(1).size(), kept.size() + 2) << "a reason follows the path";
    EXPECT_TRUE(QFileInfo::exists(kept)) << "a file that could not go stays where it was";
}

} // namespace
} // namespace korvane
