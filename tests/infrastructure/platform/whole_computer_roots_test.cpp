#include "infrastructure/platform/whole_computer_roots.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// A trimmed copy of a desktop's /proc/self/mounts: the user's disks (ext4, a USB stick
// with a space in its name, a tmpfs) beside the kernel's pseudo file systems, one of them
// mounted at a folder that is not a system one.
const QByteArray MOUNTS = R"(/dev/sda2 / ext4 rw,relatime 0 0
proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0
sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0
udev /dev devtmpfs rw,nosuid,relatime,size=8057124k 0 0
devpts /dev/pts devpts rw,nosuid,noexec,relatime 0 0
tmpfs /run tmpfs rw,nosuid,nodev,noexec,relatime 0 0
cgroup2 /sys/fs/cgroup cgroup2 rw,nosuid,nodev,noexec,relatime 0 0
/dev/sda3 /home ext4 rw,relatime 0 0
/dev/sdb1 /media/USB\040STICK vfat rw,relatime 0 0
tmpfs /tmp tmpfs rw,nosuid,nodev 0 0
systemd-1 /auto autofs rw,relatime 0 0
binfmt_misc /proc/sys/fs/binfmt_misc binfmt_misc rw,relatime 0 0
)";

TEST(WholeComputerRoots, LeavesOutSystemFoldersAndPseudoFileSystems)
{
    const QStringList top{
        QStringLiteral("auto"),  QStringLiteral("boot"), QStringLiteral("dev"),   QStringLiteral("etc"),
        QStringLiteral("home"),  QStringLiteral("lib"),  QStringLiteral("lib64"), QStringLiteral("libx32"),
        QStringLiteral("media"), QStringLiteral("mnt"),  QStringLiteral("opt"),   QStringLiteral("proc"),
        QStringLiteral("root"),  QStringLiteral("run"),  QStringLiteral("sbin"),  QStringLiteral("snap"),
        QStringLiteral("srv"),   QStringLiteral("sys"),  QStringLiteral("tmp"),   QStringLiteral("usr"),
        QStringLiteral("var"),   QStringLiteral("data"),
    };
    const QStringList expected{QStringLiteral("/home"), QStringLiteral("/media"), QStringLiteral("/mnt"),
                               QStringLiteral("/root"), QStringLiteral("/srv"),   QStringLiteral("/tmp"),
                               QStringLiteral("/data")};
    EXPECT_EQ(platform::linux_whole_computer_roots(MOUNTS, top), expected);
    // No mount table at all (no /proc): the fixed list of system folders still holds.
    EXPECT_EQ(platform::linux_whole_computer_roots(QByteArray(), {QStringLiteral("proc"), QStringLiteral("home")}),
              QStringList{QStringLiteral("/home")});
}

TEST(WholeComputerRoots, ReadsPseudoMountPointsWithEscapedNames)
{
    const QByteArray table = MOUNTS + "proc /srv/a\\040b proc rw 0 0\n";
    const QStringList expected{QStringLiteral("/proc"),
                               QStringLiteral("/sys"),
                               QStringLiteral("/dev"),
                               QStringLiteral("/dev/pts"),
                               QStringLiteral("/sys/fs/cgroup"),
                               QStringLiteral("/auto"),
                               QStringLiteral("/proc/sys/fs/binfmt_misc"),
                               QStringLiteral("/srv/a b")};
    EXPECT_EQ(platform::pseudo_file_system_mounts(table), expected);
}

} // namespace
} // namespace korvane
