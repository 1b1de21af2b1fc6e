#include "app/container.h"
#include "application/services/settings_service.h"
#include "fixtures/test_environment.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Two containers in one process (a test, a tool that opens a second library) each keep
// their own database: a setting saved through one never lands in the other's file.
TEST(AppContainerTest, TwoDataFoldersKeepTwoDatabases)
{
    const QString first_dir = test::make_temp_dir(QStringLiteral("first"));
    const QString second_dir = test::make_temp_dir(QStringLiteral("second"));
    AppContainer first(first_dir);
    AppContainer second(second_dir);

    AppSettings changed = first.settings();
    changed.download_concurrent_limit = 7;
    first.settings_service().save(changed);

    EXPECT_EQ(first.settings().download_concurrent_limit, 7);
    EXPECT_NE(second.settings().download_concurrent_limit, 7);
    EXPECT_EQ(first.database_path(), QDir(first_dir).filePath(AppContainer::database_file_name()));
    EXPECT_EQ(second.database_path(), QDir(second_dir).filePath(AppContainer::database_file_name()));
    EXPECT_TRUE(QFileInfo::exists(second.database_path()));

    // Closing one leaves the other usable.
    first.close();
    EXPECT_FALSE(first.is_open());
    EXPECT_TRUE(second.is_open());
    EXPECT_NO_THROW(second.settings());
}

} // namespace
} // namespace korvane
