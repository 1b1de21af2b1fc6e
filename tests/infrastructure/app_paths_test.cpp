/*
 * Tests where the program keeps its data and where it looks for yt-dlp, using real folders under a
 * temporary home. The first tests each work in a ScopedHome and create or block folders to see how
 * the answer changes. The last two change process-wide state, the registered base folder and PATH,
 * so they set the base folder themselves and put PATH back at the end.
 */
#include "fake_tools.h"
#include "infrastructure/app_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane {
namespace {

using test::make_temp_dir;
using test::temp_home;

TEST(AppDataFolder, PrefersDocumentsAndCreatesTheFolders)
{
    const test::ScopedHome scoped;
    const QDir home(scoped.path());
    // No Documents folder yet: the data folder sits in the home folder itself.
    EXPECT_EQ(app_paths::get_app_data_folder(), home.filePath(QStringLiteral("Korvane Toolkit")));
    // Asking for the path also creates the folder, so callers can write into it straight away.
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("Korvane Toolkit"))).isDir());

    ASSERT_TRUE(home.mkpath(QStringLiteral("Documents")));
    const QString expected = home.filePath(QStringLiteral("Documents/Korvane Toolkit"));
    // The answer is worked out anew on this call, and the folder already made in the home folder
    // does not hold it there once Documents exists.
    EXPECT_EQ(app_paths::get_app_data_folder(), expected);
    EXPECT_EQ(app_paths::get_default_download_folder(), expected + QStringLiteral("/Downloads"));
    EXPECT_TRUE(QFileInfo(expected + QStringLiteral("/Downloads")).isDir());
}

TEST(AppDataFolder, FileInTheWayIsAnError)
{
    const test::ScopedHome scoped;
    const QDir home(scoped.path());
    ASSERT_TRUE(home.mkpath(QStringLiteral("Documents")));
    // A regular file under the folder's name makes it impossible to create the folder. The call
    // must throw and not return a path that cannot be used or fall back to the home folder.
    test::write_file(home.filePath(QStringLiteral("Documents/Korvane Toolkit")), "not a folder");
    EXPECT_THROW(app_paths::get_app_data_folder(), std::runtime_error);
}

TEST(EffectiveFolders, DownloadFolderFallsBackOnlyWhenUnset)
{
    const test::ScopedHome scoped;
    AppSettings settings;
    EXPECT_EQ(app_paths::effective_download_folder(settings), app_paths::get_default_download_folder());
    // A folder the user has set is returned as it is, even if it does not exist. Falling back here
    // would put downloads where the user did not ask for them.
    settings.default_download_folder = QStringLiteral("/nowhere/that/exists");
    EXPECT_EQ(app_paths::effective_download_folder(settings), QStringLiteral("/nowhere/that/exists"));
    // The output folder has no such choice: this setting is filled in, yet the result is still the
    // app data folder.
    settings.default_output_folder = QStringLiteral("/also/ignored");
    EXPECT_EQ(app_paths::effective_output_folder(settings), app_paths::get_app_data_folder());
}

TEST(BaseFolder, RegisteredFolderIsResolvedAndFindsTheLocalEngine)
{
    const QString real = make_temp_dir(QStringLiteral("install"));
    const QString link = temp_home() + QStringLiteral("/install-link");
    // The base folder is registered through a link, so that the comparison below can tell a
    // resolved path from one stored as given.
    ASSERT_TRUE(QFile::link(real, link));
    app_paths::set_base_dir(link);
    EXPECT_TRUE(app_paths::is_base_dir_set());
    // The expected side is made canonical too, since the temporary folder may itself lie behind a
    // link.
    EXPECT_EQ(app_paths::get_base_dir(), QFileInfo(real).canonicalFilePath());

    const QByteArray saved_path = qgetenv("PATH");
    // An empty folder as the whole PATH hides any yt-dlp installed on the machine, which would
    // otherwise make the availability check true.
    qputenv("PATH", QFile::encodeName(make_temp_dir(QStringLiteral("empty-path"))));
    EXPECT_FALSE(app_paths::get_ytdlp_module_path().has_value());
    EXPECT_FALSE(app_paths::is_ytdlp_available());

    // The script goes into a yt-dlp subfolder of the base folder. The same calls that found
    // nothing now find it, so the earlier miss was not remembered.
    const QString engine = test::write_script(real + QStringLiteral("/yt-dlp"), QStringLiteral("yt-dlp"), "exit 0\n");
    EXPECT_EQ(app_paths::get_ytdlp_module_path(), QFileInfo(engine).canonicalFilePath());
    EXPECT_TRUE(app_paths::is_ytdlp_available());
    // The environment belongs to the whole process, so later tests would otherwise run with the
    // empty PATH.
    qputenv("PATH", saved_path);
}

TEST(BaseFolder, EngineOnPathIsFoundWhenNoneShipsBesideTheProgram)
{
    // A fresh folder replaces the one an earlier test may have registered, which could still hold
    // an engine.
    app_paths::set_base_dir(make_temp_dir(QStringLiteral("install")));
    const QString path_dir = make_temp_dir(QStringLiteral("path"));
    const QByteArray saved_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(path_dir));
    const QString engine = test::write_script(path_dir, QStringLiteral("yt-dlp"), "exit 0\n");
    // The module path covers only the copy beside the program and does not look at PATH;
    // find_ytdlp_executable does.
    EXPECT_FALSE(app_paths::get_ytdlp_module_path().has_value());
    EXPECT_EQ(app_paths::find_ytdlp_executable(), engine);
    qputenv("PATH", saved_path);
}

} // namespace
} // namespace korvane
