#include "fixtures/test_environment.h"
#include "infrastructure/filesystem/delete_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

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

} // namespace
} // namespace korvane
