/*
 * Fills a download folder with staging folders in different states and checks that
 * remove_abandoned deletes the two that nobody uses and keeps the rest. A marker file named
 * .owner_ plus a process id tells who uses a folder; without a marker, its age decides. The test's
 * own claim is made before the clean-up, so it has to survive it, and is repeated afterwards to
 * show that a key leads back to the same folder.
 */
#include "fixtures/test_environment.h"
#include "infrastructure/ytdlp/download_staging.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <filesystem>

namespace korvane {
namespace {

// The id of a process that has ended.
qint64 ended_process_id()
{
    QProcess process;
    process.start(QStringLiteral("true"), QStringList());
    EXPECT_TRUE(process.waitForStarted());
    // Read while the process is still known to QProcess, which reports 0 once it has ended.
    const qint64 pid = process.processId();
    EXPECT_TRUE(process.waitForFinished());
    return pid;
}

// Call this after the folder is filled: creating a file in it would set its modification time back
// to now.
void make_old(const QString& path)
{
    std::filesystem::last_write_time(QFile::encodeName(path).toStdString(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
}

TEST(DownloadStaging, FoldersOfKilledDownloadsGoAndEveryOtherFolderStays)
{
    const QString target = test::make_temp_dir(QStringLiteral("downloads"));
    const QString staged = QStringLiteral("video.f137.mp4.part");
    const auto staging = [&](const QString& name) {
        const QString folder = target + QLatin1Char('/') + download_staging::PREFIX + name;
        test::write_file(folder + QLatin1Char('/') + staged, "partial");
        return folder;
    };
    // The marker is empty, as the process id is in its name.
    const auto mark = [](const QString& folder, qint64 pid) {
        test::write_file(folder + QStringLiteral("/.owner_") + QString::number(pid), QByteArray());
    };

    const QString ours = download_staging::claim(target, QStringLiteral("task-1"));
    ASSERT_FALSE(ours.isEmpty());
    EXPECT_EQ(QFileInfo(ours).dir().path(), target);
    const QString killed = staging(QStringLiteral("1111111111111111"));
    mark(killed, ended_process_id());
    const QString old_unmarked = staging(QStringLiteral("2222222222222222"));
    make_old(old_unmarked);
    // New and unmarked, like a folder whose owner has made it but not yet marked it, so it must
    // stay.
    const QString being_made = staging(QStringLiteral("3333333333333333"));
    const QString killed_and_live = staging(QStringLiteral("4444444444444444"));
    // One ended and one living owner: the living one is enough to keep the folder.
    mark(killed_and_live, ended_process_id());
    mark(killed_and_live, QCoreApplication::applicationPid());
    // Not ours: a user's folder of a similar name, and a link with our name.
    const QString users = test::write_file(target + QStringLiteral("/.korvane_downloads/keep.mp4"), "user");
    const QString elsewhere =
        test::write_file(test::make_temp_dir(QStringLiteral("elsewhere")) + QStringLiteral("/keep.mp4"), "user");
    const QString link = target + QLatin1Char('/') + download_staging::PREFIX + QStringLiteral("5555555555555555");
    ASSERT_TRUE(QFile::link(QFileInfo(elsewhere).path(), link));
    // Ages the folder behind the link, so that a recent date cannot be what saves it.
    make_old(QFileInfo(elsewhere).path());

    EXPECT_EQ(download_staging::remove_abandoned(target), 2);

    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_FALSE(QFileInfo::exists(old_unmarked));
    for (const QString& kept : {ours, being_made, killed_and_live, users, elsewhere})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The folder a claim makes is the one the same key finds again.
    EXPECT_EQ(download_staging::claim(target, QStringLiteral("task-1")), ours);
    EXPECT_EQ(ours, download_staging::folder_for(target, QStringLiteral("task-1")));
}

} // namespace
} // namespace korvane
